// Replay playback in the game program: timing, speed, damaged files, pause.
#include "tests/client/replays/client_demo_support.h"

#include "base/peer_log.h"

namespace {

using namespace demotest;
using replay_test::cat;

class Playback : public DemoFixture {};

// Counts matches that may overlap, since each search starts one character past the previous match.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(Playback, AHeaderWithAnEndRecordPlaysAndStopsInTheFirstUpdate)
{
    // A header and a lone end record at time 0.
    write("end.fcd", replayOf({}, true, 0));
    testing::internal::CaptureStdout();
    demo.play("end.fcd");
    // play only opens the file; the records, the end record included, are read in update.
    EXPECT_TRUE(demo.playing());
    frame(0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(demo.playing());
    EXPECT_TRUE(handed.empty());
    EXPECT_NE(log.find("Playing demo from file: replays/end.fcd\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Stopped replaying demo!\n"), std::string::npos) << log;
}

// The game view's handlers print a line per message, naming the sender's
// address; a replay's records have none, and count against the replay as a
// server's count against its address: 5 lines a second, then one summary.
TEST_F(Playback, ARecordsConsoleLinesCountAgainstTheReplay)
{
    // Per-source console counts are program-wide state; resetting them keeps lines from earlier
    // tests from counting against this replay.
    base::resetPeerLog();
    std::vector<Rec> mines;
    for (int i = 0; i < 40; ++i)
        mines.push_back({0, msg::Kind::Mine, msg::encode(msg::Mine{1, static_cast<float>(i), 0})});
    mines.push_back({1500, msg::Kind::Mine, msg::encode(msg::Mine{1, 99.0f, 0})});
    write("mines.fcd", replayOf(mines));
    // The fixture's spy prints nothing, so this handler adds one console line per Mine under the
    // sender's address; the expected summary shows that these lines count against the replay.
    CL_Slot printing = network.sigPacket(msg::Kind::Mine).connect_functor(
        [](const net::Bytes&, const net::ConnectionHandle& from) { base::logPeerf(from.address(), "mine\n"); });

    testing::internal::CaptureStdout();
    demo.play("mines.fcd");
    frame(0);
    // This line has an empty address and still appears once, so the replay's hold on the console
    // ended with the update's pass.
    base::logPeer("", "a line of the program's own\n");
    const std::string first = testing::internal::GetCapturedStdout();
    // Five of the forty lines pass; the other 35 are held back.
    EXPECT_EQ(count(first, "mine\n"), 5u) << first;
    EXPECT_EQ(count(first, "a line of the program's own\n"), 1u) << "the replay's source ends with its pass";

    testing::internal::CaptureStdout();
    // At 1500 ms a new second has begun: the 35 held lines are summed up in one line, and the Mine
    // at 1500 prints its own.
    frame(1500);
    const std::string second = testing::internal::GetCapturedStdout();
    EXPECT_NE(second.find("... 35 more messages from replay replays/mines.fcd not shown\n"), std::string::npos)
        << second;
    EXPECT_EQ(count(second, "mine\n"), 1u) << second;
}

TEST_F(Playback, AFileWithoutAWholeRecordIsNotPlayed)
{
    // "FCE" puts a different seven-byte lead in front of a whole replay, "header only" has neither
    // a record nor an end record, and the third case lacks bytes of its only record.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"FCE", cat({{'F', 'C', 'E', 6, 0, 0, 0}, replayOf({marker(0, "m")})})},
        {"header only", replayOf({}, false)},
        {"cut first record", replay_test::drop(replayOf({marker(0, "m")}, false), 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("x.fcd", c.bytes);
        testing::internal::CaptureStdout();
        demo.play("x.fcd");
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(demo.playing());
        // Each attempt prints exactly one failure line.
        EXPECT_EQ(count(log, "Could not play replay replays/x.fcd: "), 1u) << log;
    }
    testing::internal::CaptureStdout();
    demo.play("missing.fcd");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Could not play replay replays/missing.fcd: cannot open"),
              std::string::npos);
    EXPECT_FALSE(demo.playing());
    // A failed play keeps no name.
    EXPECT_EQ(demo.playName(), "");
}

TEST_F(Playback, RecordsAreHandedAtTheirTimeScaledBySpeed)
{
    write("a.fcd", replayOf({marker(0, "m0"), marker(10000, "m10")}));
    // At speed 2, the record at 10000 falls due after 5000 ms of clock: at 4999 it still waits,
    // and the next millisecond hands it over.
    demo.speed = 2.0;
    demo.play("a.fcd");
    frame(0);
    EXPECT_EQ(markers(), std::vector<std::string>{"m0"});
    frame(4999);
    EXPECT_EQ(markers().size(), 1u);
    frame(1);
    EXPECT_EQ(markers(), (std::vector<std::string>{"m0", "m10"}));
    // Replay records reach the handlers with no sender handle.
    EXPECT_TRUE(handed.back().fromNobody);
}

TEST_F(Playback, RecordsOfOneTimeArriveInOneUpdateInFileOrder)
{
    write("a.fcd", replayOf({marker(0, "a"), marker(0, "b"), marker(0, "c"), marker(1, "late")}));
    demo.play("a.fcd");
    // No clock time passes, so the three records at 0 arrive together and the one at 1 is not yet
    // due.
    frame(0);
    EXPECT_EQ(markers(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Playback, AnUpdateReadsForOneSliceOfTimeAndTheNextGoOnInOrder)
{
    // Each handler takes a millisecond of the program's clock: an update
    // stops once a slice has passed, and the rest follow in later updates.
    std::vector<Rec> records;
    for (int i = 0; i < 10; ++i)
        records.push_back(marker(0, "m" + std::to_string(i)));
    write("a.fcd", replayOf(records));
    // Each NewPlayer handler moves the clock on by one millisecond, the only way time passes in
    // these updates.
    CL_Slot slow = network.sigPacket(msg::Kind::NewPlayer)
                       .connect_functor([this](const net::Bytes&, const net::ConnectionHandle&) { clock.advance(1); });
    demo.play("a.fcd");
    std::vector<std::size_t> perUpdate;
    for (int i = 0; i < 5 && demo.playing(); ++i) {
        const std::size_t before = handed.size();
        frame(0);
        perUpdate.push_back(handed.size() - before);
    }
    // Ten markers are handed in all, so 2 × sliceMs + 2 = 10 holds only where sliceMs is 4. The
    // end record stops playback in the third update, which ends the loop early.
    EXPECT_EQ(perUpdate, (std::vector<std::size_t>{cClientDemo::sliceMs, cClientDemo::sliceMs, 2}));
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back("m" + std::to_string(i));
    EXPECT_EQ(markers(), expected);
    EXPECT_FALSE(demo.playing());
}

TEST_F(Playback, KindsTheGameViewDoesNotTakeAreSkippedAndReadingGoesOn)
{
    // AdminPlayer, an unknown kind and an end record in the middle; an
    // 11-byte PlayerPos goes to its handler like a short wire message.
    const Bytes shortPos(11, 0);
    write("a.fcd", replayOf({{0, msg::Kind::AdminPlayer, {1}},
                             {0, static_cast<msg::Kind>(0x7F), {1, 2}},
                             {0, msg::Kind::Shutdown, {}},
                             {5, msg::Kind::PlayerPos, shortPos},
                             marker(6, "after")}));
    demo.play("a.fcd");
    frame(10);
    // Only the PlayerPos and the marker reach handlers; the three records before them are passed
    // over without ending playback.
    ASSERT_EQ(handed.size(), 2u);
    // 0x12 is the PlayerPos kind here, and its 11-byte payload arrives unchanged.
    EXPECT_EQ(handed[0].kind, 0x12);
    EXPECT_EQ(handed[0].payload, shortPos);
    EXPECT_TRUE(handed[0].fromNobody);
    EXPECT_EQ(markerName(handed[1]), "after");
}

TEST_F(Playback, ADamagedRecordEndsPlaybackAsTheEndOfTheFileDoes)
{
    // Two whole records and no end record. Each case appends a bad record after them, so the
    // damage is reported at good.size(), the offset where that record begins.
    const Bytes good = replayOf({marker(0, "one"), marker(1, "two")}, false);
    Bytes negative = good, huge = good;
    replay::encodeRecord(negative, 2, 0x06, Bytes(33, 0));
    // Overwrites the four bytes just before the 33-byte payload with 0xFFFFFFFF, the case named
    // length -1.
    base::writeU32le(negative.data() + negative.size() - 33 - 4, 0xFFFFFFFF);
    replay::encodeRecord(huge, 2, 0x06, Bytes(33, 0));
    base::writeU32le(huge.data() + huge.size() - 33 - 4, 0x7FFFFFFF);
    Bytes cutPayload = good;
    replay::encodeRecord(cutPayload, 2, 0x06, Bytes(33, 0));
    // The last ten bytes of the appended payload are lost.
    cutPayload.resize(cutPayload.size() - 10);
    Bytes cutHead = good;
    // Five bytes of a record head with nothing after them.
    cutHead.insert(cutHead.end(), {2, 0, 0, 0, 6});
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"length -1", negative}, {"length 0x7FFFFFFF", huge}, {"cut payload", cutPayload}, {"cut head", cutHead}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        write("d.fcd", c.bytes);
        demo.play("d.fcd");
        // These are set after play and before the damaging update, so the checks show that a stop
        // on damage clears paddle speed, stun, jump and ball velocity, unlike stopPlayback.
        game.players[3].speed = 5;
        game.players[3].stunned = true;
        game.players[3].jumping = true;
        game.ball.vx = 1;
        game.ball.vy = 2;
        testing::internal::CaptureStdout();
        frame(100);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(markers(), (std::vector<std::string>{"one", "two"}));
        EXPECT_FALSE(demo.playing());
        EXPECT_EQ(count(log, "Replay replays/d.fcd damaged at byte " + std::to_string(good.size())), 1u) << log;
        EXPECT_EQ(count(log, "Stopped replaying demo!\n"), 1u);
        EXPECT_EQ(game.players[3].speed, 0);
        EXPECT_FALSE(game.players[3].stunned || game.players[3].jumping);
        EXPECT_EQ(game.ball.vx, 0);
        EXPECT_EQ(game.ball.vy, 0);
    }
}

TEST_F(Playback, SlowPlaybackLateInALongReplayKeepsItsPace)
{
    // 2^23 = 8388608. From this size up, a single-precision float steps by whole units, so a 0.25
    // ms step added to a float time would be lost.
    constexpr std::int32_t late = 1 << 23;
    write("long.fcd", replayOf({marker(0, "start"), marker(late + 1, "next")}));
    demo.play("long.fcd");
    frame(0);
    demo.playTime = late;
    // At quarter speed each 1 ms frame moves replay time 0.25 ms: three frames reach late + 0.75,
    // and the fourth reaches late + 1, where "next" is due.
    demo.speed = 0.25;
    for (int i = 0; i < 3; ++i)
        frame(1);
    EXPECT_EQ(markers().size(), 1u);
    frame(1);
    EXPECT_EQ(markers().back(), "next");
}

TEST_F(Playback, PauseStopsPaddlesBallAndTimeAndResumingGivesThemBack)
{
    write("a.fcd", replayOf({marker(0, "m0"), marker(1000, "m1")}));
    demo.play("a.fcd");
    frame(0);
    game.players[7].speed = 3.0f;
    game.ball.vx = 4;
    game.ball.vy = -2;
    // Pausing stores the paddle and ball speeds and zeroes them; resuming gives them back.
    demo.togglePause();
    EXPECT_EQ(game.players[7].speed, 0);
    EXPECT_EQ(game.ball.vx, 0);
    EXPECT_EQ(game.ball.vy, 0);
    frame(60000);
    EXPECT_EQ(markers().size(), 1u);
    // Through 60 s of clock while paused, playTime stays at 0.
    EXPECT_EQ(demo.playTime, 0);
    demo.togglePause();
    EXPECT_EQ(game.players[7].speed, 3.0f);
    EXPECT_EQ(game.ball.vx, 4);
    EXPECT_EQ(game.ball.vy, -2);
    // m1 at 1000 falls due only after 1000 ms of unpaused clock; the paused minute does not count.
    frame(999);
    EXPECT_EQ(markers().size(), 1u);
    frame(1);
    EXPECT_EQ(markers().size(), 2u);
}

TEST_F(Playback, StoppingLeavesPaddlesMovingAndNothingIsHandedAfterwards)
{
    write("a.fcd", replayOf({marker(0, "m0"), marker(1000, "m1")}));
    demo.play("a.fcd");
    frame(0);
    game.players[1].speed = 2;
    // Unlike a pause or a damaged record, stopping leaves player 1's speed at 2.
    demo.stopPlayback();
    frame(5000);
    EXPECT_FALSE(demo.playing());
    EXPECT_EQ(markers().size(), 1u);
    EXPECT_EQ(game.players[1].speed, 2);
}

TEST_F(Playback, NothingNewPlaysWhileAReplayPlaysOrARecordingRuns)
{
    write("a.fcd", replayOf({marker(0, "a")}));
    write("b.fcd", replayOf({marker(0, "b")}));
    demo.play("a.fcd");
    // Ignored while a.fcd plays, so a.fcd stays the one playing.
    demo.play("b.fcd");
    EXPECT_EQ(demo.playName(), "replays/a.fcd");
    demo.stopPlayback();
    demo.startRecording("rec.fcd");
    // Refused while a recording runs.
    demo.play("b.fcd");
    EXPECT_FALSE(demo.playing());
    demo.stopRecording(true);
}

TEST_F(Playback, TheSpeedKeysStepWithinTheirBounds)
{
    demo.speed = 1.0;
    // The values the checks show: 1.0 rises to 1.5 and the top is 10, while 1.25 falls to 1.0,
    // then to 0.75, down to a floor of 0.25, from which one rise gives 0.5.
    demo.raiseSpeed();
    EXPECT_EQ(demo.speed, 1.5);
    for (int i = 0; i < 30; ++i)
        demo.raiseSpeed();
    EXPECT_EQ(demo.speed, 10.0);
    demo.speed = 1.25;
    demo.lowerSpeed();
    EXPECT_EQ(demo.speed, 1.0);
    demo.lowerSpeed();
    EXPECT_EQ(demo.speed, 0.75);
    for (int i = 0; i < 10; ++i)
        demo.lowerSpeed();
    EXPECT_EQ(demo.speed, 0.25);
    demo.raiseSpeed();
    EXPECT_EQ(demo.speed, 0.5);
}

} // namespace
