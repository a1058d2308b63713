// Power-ups in the game program end to end: the real dedicated server with
// power-ups on, the real game program G under Xvfb in team 2, and two
// scripted team-mates M1 and M2 that win the points by really hitting the
// ball. G buys and uses a teleport, two mines (one goes off under G) and a
// flashbang; M1 throws one too. Checked by G's screen and by what
// the server broadcasts, read through M1.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/message_records.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/lone_key.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/x_session.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::Received;
using testing_support::ScriptClient;
using testing_support::ServerProcess;

constexpr double pi = 3.14159265358979323846;
constexpr std::uint32_t labelColour = 0xad6117;
constexpr double faceRadius = 330;  // where a paddle meets the ball
constexpr double keepAway = 25;     // degrees the team-mates keep from G, each other and mines
constexpr double stopShort = 12;    // degrees short of an obstacle a team-mate can always stop
constexpr std::uint8_t teamTwo = 2;

e2e::Image archiveImage(int texture)
{
    return e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, "textures/" + std::to_string(texture) + ".png"));
}

double wrap(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}
// From `from` to `to` the short way round, in (-180, 180].
double towards(double from, double to)
{
    const double d = wrap(to - from);
    return d > 180 ? d - 360 : d;
}
// The screen point of an angle on a radius, as the game view truncates it.
std::pair<int, int> ringPoint(double angle, double radius)
{
    const double a = angle * pi / 180;
    return {static_cast<int>(std::cos(a) * radius + 512), static_cast<int>(std::sin(a) * radius + 384)};
}

// A paddle as the broadcasts tell it, moved on as the server moves it: 10
// degrees a second per unit of speed, slowed by 5 units a second.
struct Paddle {
    double angle = 0;
    double speed = 0;
    Clock::time_point at;
    bool inTeam = false;

    void set(double a, double s)
    {
        angle = a;
        speed = s;
        at = Clock::now();
    }
    double now() const
    {
        const double t = std::min(std::chrono::duration<double>(Clock::now() - at).count(), std::fabs(speed) / 5);
        const double sign = speed > 0 ? 1 : -1;
        return wrap(angle + 10 * (speed * t - sign * 2.5 * t * t));
    }
};

// The game as M1 hears it, and the team-mates' play.
class Game {
public:
    Game(ScriptClient& m1, ScriptClient& m2, std::uint8_t g, std::uint8_t id1, std::uint8_t id2)
        : m1_(m1), m2_(m2), g_(g), ids_{id1, id2}
    {
    }

    // Plays until `done` holds for the messages heard since `from` (an index
    // into heard()), or the limit passes.
    bool play(std::size_t from, const std::function<bool(const std::vector<Received>&, std::size_t)>& done,
              std::chrono::milliseconds limit = 90s)
    {
        return testing_support::pumpUntil([&] {
            playOn();
            return done(heard_, from);
        }, limit);
    }
    // One step of play: takes in what arrived and steers the team-mates.
    void playOn()
    {
        listen();
        steer();
    }
    // Takes in what arrived without steering.
    void listen()
    {
        for (; !m1_.received().empty(); m1_.received().pop_front())
            take(m1_.received().front());
        m2_.received().clear();
    }
    const std::vector<Received>& heard() const { return heard_; }
    // Where the messages from now on begin, once what has arrived is taken in.
    std::size_t mark()
    {
        listen();
        return heard_.size();
    }
    double angleOf(std::uint8_t id) { return paddles_[id].now(); }
    const std::vector<float>& mines() const { return mines_; }
    // From now on the team-mate nearest to a mine drives over it, so that
    // no mine walls off a stretch of the ring that nobody then covers.
    void sweepMines() { sweep_ = true; }
    // The team-mates hit the ball only while team 2 holds fewer points than
    // this, and let it pass otherwise: a lost ball starts the count anew.
    void aimFor(int points) { aim_ = points; }

    template <class R> static std::vector<R> all(const std::vector<Received>& heard, std::size_t from)
    {
        std::vector<R> out;
        for (std::size_t i = from; i < heard.size(); ++i)
            if (heard[i].kind == R::kind)
                if (const auto r = msg::decode<R>(heard[i].payload))
                    out.push_back(*r);
        return out;
    }

private:
    void take(const Received& r)
    {
        heard_.push_back(r);
        using K = msg::Kind;
        switch (r.kind) {
        case K::PlayerJoin:
            if (const auto m = msg::decode<msg::PlayerJoin>(r.payload)) {
                paddles_[m->id].set(m->angle, m->speed);
                paddles_[m->id].inTeam = m->team != 0;
            }
            break;
        case K::PlayerPos:
            if (const auto m = msg::decode<msg::PlayerPos>(r.payload))
                paddles_[m->id].set(m->angle, m->speed);
            break;
        case K::PlayerState:
            if (const auto m = msg::decode<msg::PlayerState>(r.payload))
                paddles_[m->id].set(m->angle, m->speed);
            break;
        case K::PlayerStun:
            if (const auto m = msg::decode<msg::PlayerStun>(r.payload))
                paddles_[m->id].set(m->angle, m->speed);
            break;
        case K::Jump:
            if (const auto m = msg::decode<msg::Jump>(r.payload))
                paddles_[m->id].set(m->angle, m->speed);
            break;
        case K::Teleport:
            if (const auto m = msg::decode<msg::Teleport>(r.payload); m && m->phase == 2)
                paddles_[m->id].set(m->angle, 0);
            break;
        case K::MineExplosion:
            if (const auto m = msg::decode<msg::MineExplosion>(r.payload)) {
                paddles_[m->id].set(m->angle, m->speed);
                mines_.erase(std::remove(mines_.begin(), mines_.end(), m->mineAngle), mines_.end());
            }
            break;
        case K::Mine:
            if (const auto m = msg::decode<msg::Mine>(r.payload); m && m->armed == 0)
                mines_.push_back(m->angle);
            break;
        case K::BallHit:
            if (const auto m = msg::decode<msg::BallHit>(r.payload))
                points_ = m->team == teamTwo ? m->points : 0;
            break;
        case K::Lostball:
        case K::NewRound:
            points_ = 0;
            break;
        case K::PowerUpBought:
            if (const auto m = msg::decode<msg::PowerUpBought>(r.payload))
                points_ = m->points;
            break;
        case K::Ball:
            if (const auto m = msg::decode<msg::Ball>(r.payload)) {
                ball_ = m->state;
                ballAt_ = Clock::now();
            }
            break;
        default:
            break;
        }
    }

    // Where the ball will next cross the paddles' faces outward, if it moves.
    std::optional<double> crossing() const
    {
        const double t0 = std::chrono::duration<double>(Clock::now() - ballAt_).count();
        const double vx = ball_.vx * 200, vy = ball_.vy * 200;
        const double px = ball_.x - 512 + vx * t0, py = ball_.y - 384 + vy * t0;
        const double a = vx * vx + vy * vy, b = 2 * (px * vx + py * vy), c = px * px + py * py - faceRadius * faceRadius;
        const double d = b * b - 4 * a * c;
        if (a < 1e-6 || d < 0)
            return std::nullopt;
        const double t = (-b + std::sqrt(d)) / (2 * a);
        if (t < 0)
            return std::nullopt;
        return wrap(std::atan2(py + vy * t, px + vx * t) * 180 / pi);
    }

    // Every 50 ms each team-mate turns toward its goal, within the gap that
    // G, the other team-mate and the mines leave it. They never pass G or
    // each other, so the ring beside G splits in two: the team-mate nearer
    // clockwise from G takes the balls on the first half, the other those on
    // the second; one without a ball waits a third of the ring from G, out
    // of the ball's way while enough points are won.
    // Angles are reckoned clockwise from G, so that no path crosses it.
    void steer()
    {
        if (Clock::now() < nextSteer_)
            return;
        nextSteer_ = Clock::now() + 50ms;
        if (!paddles_[ids_[0]].inTeam || !paddles_[ids_[1]].inTeam)
            return;
        const double g = paddles_[g_].now();
        const std::optional<double> target = crossing();
        const double ball = target ? wrap(*target - g) : -1;
        const double offsets[2] = {wrap(paddles_[ids_[0]].now() - g), wrap(paddles_[ids_[1]].now() - g)};
        const int first = offsets[0] <= offsets[1] ? 0 : 1;
        int sweeper = -1;
        double swept = 0;
        if (sweep_ && !mines_.empty()) {
            swept = wrap(mines_.front() - g);
            sweeper = std::fabs(offsets[0] - swept) <= std::fabs(offsets[1] - swept) ? 0 : 1;
        }
        for (int i = 0; i < 2; ++i) {
            const std::uint8_t me = ids_[i];
            const bool isFirst = i == first;
            const bool ours = ball >= 0 && (isFirst ? ball <= 180 : ball > 180);
            const double home = isFirst ? 120.0 : 240.0;
            double goal = home;
            if (points_ < aim_ && ours)
                goal = ball;
            else if (points_ >= aim_ && ball >= 0 && std::fabs(ball - home) < 40)
                goal = ball + (home > ball ? 40 : -40);
            goal = i == sweeper ? swept : std::clamp(goal, keepAway, 360 - keepAway);
            const double m = paddles_[me].now();
            std::vector<double> obstacles;
            if (i != sweeper)
                obstacles.assign(mines_.begin(), mines_.end());
            for (auto& [id, p] : paddles_)
                if (id != me && p.inTeam)
                    obstacles.push_back(p.now());
            double ahead = 360, behind = 360; // free degrees clockwise and back
            for (double o : obstacles) {
                ahead = std::min(ahead, wrap(o - m));
                behind = std::min(behind, wrap(m - o));
            }
            const double low = -(behind - keepAway), high = ahead - keepAway;
            double delta = goal - wrap(m - g);
            delta = low > high ? (low + high) / 2 : std::clamp(delta, low, high);
            // No faster than it can stop (speed s coasts s * s degrees) short
            // of what lies ahead: a steer delayed by a busy machine must not
            // carry it onto a mine or into a paddle.
            const double canStop = std::sqrt(std::max(ahead - stopShort, 0.0)),
                         canStopBack = std::sqrt(std::max(behind - stopShort, 0.0));
            const float speed = static_cast<float>(
                std::clamp(delta * 0.4, -std::min(10.0, canStopBack), std::min(10.0, canStop)));
            (i == 0 ? m1_ : m2_).send(msg::SetSpeed{speed});
        }
    }

    ScriptClient& m1_;
    ScriptClient& m2_;
    std::uint8_t g_;
    std::uint8_t ids_[2];
    bool sweep_ = false;
    int aim_ = 1;
    int points_ = 0;
    std::vector<Received> heard_;
    std::map<std::uint8_t, Paddle> paddles_;
    std::vector<float> mines_;
    msg::BallState ball_;
    Clock::time_point ballAt_ = Clock::now();
    Clock::time_point nextSteer_ = Clock::now();
};

using Done = std::function<bool(const std::vector<Received>&, std::size_t)>;
const Done never = [](const std::vector<Received>&, std::size_t) { return false; };

// The last BallHit since `from` left team 2 in play with points that `ok` takes.
Done teamTwoHolds(std::function<bool(int)> ok)
{
    return [ok](const std::vector<Received>& heard, std::size_t from) {
        const auto hits = Game::all<msg::BallHit>(heard, from);
        return !hits.empty() && hits.back().team == teamTwo && ok(hits.back().points);
    };
}
template <class R> Done heardA(std::function<bool(const R&)> ok)
{
    return [ok](const std::vector<Received>& heard, std::size_t from) {
        for (const R& r : Game::all<R>(heard, from))
            if (ok(r))
                return true;
        return false;
    };
}

int whitePercent(const e2e::Image& s, int level)
{
    const int n = e2e::countWithin(s, 0, 0, 1024, 768, {level, 255, level, 255, level, 255});
    return n * 100 / (1024 * 768);
}

// Of the screenshots taken while a short-lived effect may show (a few
// frames under load), the one that shows most of it.
class BestShot {
public:
    explicit BestShot(std::function<int(const e2e::Image&)> score) : score_(std::move(score)) {}
    void take(const std::string& display)
    {
        e2e::Image s = e2e::screenshot(display);
        ++shots_;
        const int v = score_(s);
        if (v > best_) {
            best_ = v;
            image_ = std::move(s);
        }
    }
    int best() const { return best_; }
    int shots() const { return shots_; }
    void keep(const std::filesystem::path& file) const
    {
        if (shots_ > 0)
            e2e::writePng(image_, file.string());
    }

private:
    std::function<int(const e2e::Image&)> score_;
    int best_ = -1;
    int shots_ = 0;
    e2e::Image image_;
};

class PowerUpsRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        port = testing_support::freePort();
        server.writeFile("Floeclash.xml",
                         "<server port=\"" + std::to_string(port) + "\" mode=\"1\" maxplayers=\"8\"/>");
        server.start();
        ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();
    }
    void TearDown() override
    {
        if (HasFailure() && run) {
            run->keepFiles();
            std::ofstream(run->root() / "out/server.txt") << server.output();
        }
    }

    bool iconShown(const e2e::Image& s, int texture)
    {
        const e2e::Image icon = archiveImage(texture);
        return e2e::comparePoints(s, icon, 992, 37, e2e::opaquePoints(icon, 0, 0, icon.width, icon.height)).empty();
    }
    bool arenaAt(const e2e::Image& s, std::pair<int, int> p)
    {
        return e2e::comparePoints(s, arena, 0, 0, {{p.first, p.second}}).empty();
    }
    bool arenaRingBack(const e2e::Image& s)
    {
        for (int a = 0; a < 360; a += 45)
            if (!arenaAt(s, ringPoint(a, 200)))
                return false;
        return true;
    }
    // Sends one request with `press` and plays until `taken` holds for what
    // was heard since `from`, the server says it ignored a request, or the
    // limit passes.
    enum class Answer { taken, refused, none };
    Answer request(Game& game, std::size_t from, const std::function<bool()>& press, const Done& taken,
                   std::chrono::milliseconds limit = 10s)
    {
        const std::size_t refusals = refusalCount();
        if (!press())
            return Answer::none;
        bool refused = false;
        const bool answered = game.play(from, [&](const auto& heard, std::size_t since) {
            if (taken(heard, since))
                return true;
            refused = refusalCount() > refusals;
            return refused;
        }, limit);
        return !answered ? Answer::none : refused ? Answer::refused : Answer::taken;
    }
    // Uses a power-up: the server ignores a stunned paddle (paddles that
    // bump are stunned for up to a second), so a refused request is sent
    // again once the stun has passed.
    bool use(Game& game, std::size_t from, const std::function<bool()>& press, const Done& taken)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const Answer a = request(game, from, press, taken);
            if (a != Answer::refused)
                return a == Answer::taken;
            game.play(game.mark(), never, 1500ms);
        }
        return false;
    }
    // Plays rallies until the last hit leaves team 2 with points `ok` takes,
    // then buys with `press`. A purchase that comes too late (the ball was
    // lost meanwhile) waits for the next such rally. Returns where the
    // messages of the purchase begin.
    std::optional<std::size_t> rallyAndBuy(Game& game, int points, std::function<bool(int)> ok,
                                           const std::function<bool()>& press, const Done& bought)
    {
        game.aimFor(points);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!game.play(game.mark(), teamTwoHolds(ok)))
                return std::nullopt;
            const std::size_t from = game.mark();
            if (request(game, from, press, bought) == Answer::taken)
                return from;
        }
        return std::nullopt;
    }
    std::size_t refusalCount() const
    {
        const std::string out = server.output();
        std::size_t n = 0;
        for (const char* line : {"PowerUp use ignored\n", "PowerUp buy ignored\n"})
            for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
                ++n;
        return n;
    }

    // Holds an arrow key until `done`, playing meanwhile.
    bool holdUntil(Game& game, const char* key, const std::function<bool()>& done)
    {
        run->xdo({"keydown", key});
        const bool ok = game.play(game.mark(), [&](const auto&, std::size_t) { return done(); }, 20s);
        run->xdo({"keyup", key});
        return ok;
    }
    // Brakes for a moment, so that the paddle does not slide on.
    void brake(Game& game)
    {
        run->xdo({"keydown", "Down"});
        game.play(game.mark(), [](const auto&, std::size_t) { return false; }, 400ms);
        run->xdo({"keyup", "Down"});
    }

    std::uint16_t port = 0;
    ServerProcess server;
    std::unique_ptr<e2e::GameRun> run;
    const e2e::Image arena = archiveImage(1);
};

TEST_F(PowerUpsRun, BuyTeleportMinesAndFlashbangs)
{
    // 1. G joins team 2 and is id 0; M1 and M2 follow it into the team.
    run = std::make_unique<e2e::GameRun>("floeclash_power_ups", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
    run->writeConfig("<client nick=\"e2e\" server=\"127.0.0.1:" + std::to_string(port) + "\"/>");
    ASSERT_TRUE(run->start());
    run->pastIntro("login", [](const e2e::Image& s) { return e2e::countColour(s, 38, 404, 292, 66, labelColour, 10) > 100; });
    run->key("Return");
    ASSERT_TRUE(server.waitForOutput("Client JoinGame - Nickname: e2e"));
    ScriptClient m1, m2;
    m1.answerPings = m2.answerPings = true;
    ASSERT_TRUE(m1.connect(port) && m2.connect(port));
    const auto login1 = m1.login("M1");
    const auto login2 = m2.login("M2");
    ASSERT_TRUE(login1 && login1->result == 0 && login2 && login2->result == 0);
    std::uint8_t g = 0;
    for (const auto& p : login1->players)
        if (p.name == "e2e")
            g = p.id;
    EXPECT_EQ(g, 0);
    Game game(m1, m2, g, login1->playerId, login2->playerId);
    run->waitScreen("panel", [](const e2e::Image& s) { return e2e::countColour(s, 330, 600, 140, 40, labelColour, 10) >= 30; });
    run->key("2");
    ASSERT_TRUE(game.play(0, [&](const auto& heard, std::size_t from) {
        for (const auto& j : Game::all<msg::PlayerJoin>(heard, from))
            if (j.id == g && j.team == teamTwo)
                return !Game::all<msg::NewRound>(heard, from).empty();
        return false;
    }, 15s));
    m1.send(msg::ChangeTeam{teamTwo});
    m2.send(msg::ChangeTeam{teamTwo});
    ASSERT_TRUE(game.play(game.mark(), [&](const auto& heard, std::size_t from) {
        return Game::all<msg::PlayerJoin>(heard, from).size() >= 2;
    }, 15s));

    // The game's console lines of what the server sends share a limit of
    // lines per second from the server with the game's own events of a
    // rally (lost balls, jumps): the steps watch the messages the team-mates
    // hear and the screen, never those lines.

    // 2. One point for team 2: Ctrl buys a teleport.
    const auto ctrl = [&] { return run->key("ctrl"); };
    const Done bought = heardA<msg::PowerUpBought>([](const auto&) { return true; });
    const auto boughtAt = rallyAndBuy(game, 1, [](int p) { return p == 1; }, ctrl, bought);
    ASSERT_TRUE(boughtAt) << "no rally";
    std::size_t from = *boughtAt;
    EXPECT_EQ(Game::all<msg::PowerUpBought>(game.heard(), from).front(), (msg::PowerUpBought{g, 1, 0}));
    run->waitScreen("teleport_icon", [&](const e2e::Image& s) { return iconShown(s, 36); });

    // 3. Ctrl again: the teleport in its four phases; G's paddle moves over.
    const auto before = ringPoint(game.angleOf(g), 356);
    from = game.mark();
    ASSERT_TRUE(use(game, from, ctrl, heardA<msg::Teleport>([&](const msg::Teleport& t) { return t.id == g && t.phase == 3; })));
    std::vector<int> phases;
    double landed = 0;
    for (const auto& t : Game::all<msg::Teleport>(game.heard(), from)) {
        phases.push_back(t.phase);
        if (t.phase == 2)
            landed = t.angle;
    }
    EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3}));
    const auto used = Game::all<msg::PowerUpUsed>(game.heard(), from);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], (msg::PowerUpUsed{g, 1, 0}));
    const auto after = ringPoint(landed, 356);
    run->waitScreen("teleported", [&](const e2e::Image& s) {
        const std::uint32_t c = s.rgbAt(after.first, after.second);
        return (c >> 16 & 0xFF) >= 100 && (c >> 8 & 0xFF) <= 60 && (c & 0xFF) <= 60 && arenaAt(s, before) &&
               !iconShown(s, 36);
    });

    // 4. Two points: a mine.
    const auto mineBought = rallyAndBuy(game, 2, [](int p) { return p == 2; }, ctrl, bought);
    ASSERT_TRUE(mineBought) << "no rally of two";
    from = *mineBought;
    EXPECT_EQ(Game::all<msg::PowerUpBought>(game.heard(), from).front(), (msg::PowerUpBought{g, 2, 0}));
    run->waitScreen("mine_icon", [&](const e2e::Image& s) { return iconShown(s, 38); });
    game.listen();
    EXPECT_TRUE(Game::all<msg::PowerUpUsed>(game.heard(), from).empty()) << "one press, one request";

    // 5. The right Ctrl lays it under G; G drives 40 degrees away.
    from = game.mark();
    ASSERT_TRUE(use(game, from, [&] { return e2e::pressLoneKey(run->display(), "Control_R"); },
                    heardA<msg::Mine>([](const auto&) { return true; })));
    // The test's waits keep the team-mates playing: one left at its last
    // speed would coast on, over a mine as like as not.
    const auto playOn = [&] { game.playOn(); };
    const float mineAngle = Game::all<msg::Mine>(game.heard(), from).front().angle;
    const double mineA = mineAngle;
    game.play(from, [](const auto&, std::size_t) { return false; }, 500ms);
    ASSERT_EQ(Game::all<msg::Mine>(game.heard(), from).size(), 1u) << "one press, one request";
    // Away from the mine on the side with more room: Left turns the paddle
    // to larger angles (clockwise), Right to smaller ones.
    const double gAngle = game.angleOf(g);
    double clockwise = 360, counter = 360;
    for (std::uint8_t id : {login1->playerId, login2->playerId}) {
        clockwise = std::min(clockwise, wrap(game.angleOf(id) - gAngle));
        counter = std::min(counter, wrap(gAngle - game.angleOf(id)));
    }
    const char* away = clockwise >= counter ? "Left" : "Right";
    const char* back = clockwise >= counter ? "Right" : "Left";
    ASSERT_TRUE(holdUntil(game, away, [&] { return std::fabs(towards(game.angleOf(g), mineAngle)) >= 40; }));
    const e2e::Image mine39 = archiveImage(39);
    const auto minePoints = e2e::opaquePoints(mine39, 0, 0, mine39.width, mine39.height);
    const auto a = ringPoint(mineA, 356);
    run->waitScreen("mine_laid", [&](const e2e::Image& s) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (e2e::comparePoints(s, mine39, a.first - 12 + dx, a.second - 12 + dy, minePoints).empty())
                    return true;
        return false;
    }, 1500ms, playOn); // before it arms, 2 s after it was laid
    brake(game);

    // 6. Armed: drawn red for G's team.
    const e2e::ChannelLimits red{150, 255, 0, 50, 0, 50};
    ASSERT_TRUE(game.play(from, heardA<msg::Mine>([](const msg::Mine& m) { return m.armed == 1; }), 15s));
    const e2e::Image armedShot = run->waitScreen("mine_armed", [&](const e2e::Image& s) {
        return e2e::countWithin(s, a.first - 16, a.second - 16, 32, 32, red) >= 40;
    }, 15s, playOn);

    // 7. The middle button lays the second mine where G is now.
    from = game.mark();
    ASSERT_TRUE(use(game, from, [&] { return run->xdo({"click", "2"}); },
                    heardA<msg::PowerUpUsed>([](const auto&) { return true; })));
    // The first mine's arming notice may be read only now: new mines only.
    std::vector<msg::Mine> second;
    for (const msg::Mine& m : Game::all<msg::Mine>(game.heard(), from))
        if (m.armed == 0)
            second.push_back(m);
    ASSERT_EQ(second.size(), 1u) << "one click, one mine";
    EXPECT_EQ(second[0].team, teamTwo);
    EXPECT_EQ(Game::all<msg::PowerUpUsed>(game.heard(), from).front(), (msg::PowerUpUsed{g, 2, 0}));

    // 8. At once back over the armed mine: it goes off under G. The blast's
    // fire lives a second: screenshots from when G comes near until a
    // second after the blast, the fieriest against step 6's.
    const e2e::ChannelLimits fiery{180, 255, 120, 255, 0, 120};
    const auto fireNearA = [&](const e2e::Image& s) {
        return e2e::countWithin(s, a.first - 120, a.second - 120, 240, 240, fiery);
    };
    // A team-mate may run over the second mine meanwhile: G's blast only.
    const auto gBlast = [&](std::size_t since) -> std::optional<msg::MineExplosion> {
        for (const msg::MineExplosion& m : Game::all<msg::MineExplosion>(game.heard(), since))
            if (m.id == g)
                return m;
        return std::nullopt;
    };
    BestShot blastShot(fireNearA);
    from = game.mark();
    ASSERT_TRUE(holdUntil(game, back, [&] {
        if (std::fabs(towards(game.angleOf(g), mineAngle)) < 25)
            blastShot.take(run->display());
        return gBlast(from).has_value();
    }));
    const auto blasted = Clock::now();
    game.play(game.mark(), [&](const auto&, std::size_t) {
        blastShot.take(run->display());
        return Clock::now() - blasted >= 1s;
    }, 3s);
    blastShot.keep(run->root() / "out/blast.png");
    EXPECT_GE(blastShot.best(), fireNearA(armedShot) + 300)
        << "before the blast " << fireNearA(armedShot) << ", " << blastShot.shots() << " screenshots";
    const msg::MineExplosion blast = *gBlast(from);
    EXPECT_EQ(blast.lives, 9);
    EXPECT_EQ(blast.mineAngle, mineAngle);
    game.sweepMines();

    // 9. Three points or more: a flashbang, G's own flash for a second.
    const auto flashBought = rallyAndBuy(game, 3, [](int p) { return p >= 3; }, ctrl, bought);
    ASSERT_TRUE(flashBought) << "no rally of three";
    from = *flashBought;
    const std::vector<Received> beforePurchase(game.heard().begin(), game.heard().begin() + static_cast<std::ptrdiff_t>(from));
    const int points = Game::all<msg::BallHit>(beforePurchase, 0).back().points;
    EXPECT_EQ(Game::all<msg::PowerUpBought>(game.heard(), from).front(),
              (msg::PowerUpBought{g, 3, static_cast<std::uint8_t>(points - 3)}));
    // Ctrl uses what the game knows it holds: only once its icon shows.
    run->waitScreen("flashbang_icon", [&](const e2e::Image& s) { return iconShown(s, 37); });
    // The own flash: white fading to nothing within its second, so
    // screenshots from the press until a second after it was thrown. About
    // half the arena is light ice; its dark half reaches 60 in every
    // channel for the flash's first 700 ms (120 only for 400 ms, which a
    // busy machine's screenshots may miss).
    BestShot ownFlash([](const e2e::Image& s) { return whitePercent(s, 60); });
    from = game.mark();
    std::optional<Clock::time_point> thrownAt;
    ASSERT_TRUE(use(game, from, ctrl, [&](const auto& heard, std::size_t since) {
        ownFlash.take(run->display());
        if (!thrownAt && heardA<msg::Flashbang>([&](const msg::Flashbang& f) { return f.thrower == g && f.on == 1; })(heard, since))
            thrownAt = Clock::now();
        return thrownAt && Clock::now() - *thrownAt >= 1s;
    }));
    ownFlash.keep(run->root() / "out/own_flash.png");
    EXPECT_GE(ownFlash.best(), 90) << ownFlash.shots() << " screenshots";
    // The end of the flash goes early to G alone (a console line, which the
    // limit may hold back): the screen shows the arena again.
    game.listen();
    EXPECT_FALSE(heardA<msg::Flashbang>([&](const msg::Flashbang& f) { return f.on == 0; })(game.heard(), from));
    run->waitScreen("own_flash_gone", [&](const e2e::Image& s) { return arenaRingBack(s); });

    // 10. M1 throws one: a team-mate's flash stays fully white, then fades.
    const std::uint8_t m1Id = login1->playerId;
    const auto mateBought = rallyAndBuy(game, 3, [](int p) { return p >= 3; }, [&] { m1.send(msg::BuyPowerUp{}); return true; },
                                        heardA<msg::PowerUpBought>([&](const auto& b) { return b.id == m1Id; }));
    ASSERT_TRUE(mateBought) << "no second rally of three";
    ASSERT_TRUE(use(game, *mateBought, [&] { m1.send(msg::UsePowerUp{}); return true; },
                    heardA<msg::Flashbang>([&](const msg::Flashbang& f) { return f.thrower == m1Id && f.on == 1; })));
    // 7500 ms for a team-mate, white at full strength until 1275 ms are left
    // (unclamped, its low byte would flicker): every screenshot of the next
    // four seconds, once the flash is drawn, is white.
    const auto thrown = Clock::now();
    const auto white = [](const e2e::Image& s) { return whitePercent(s, 255) >= 97; };
    run->waitScreen("mate_flash", white, 2s);
    int shots = 0;
    while (Clock::now() - thrown < 4s) {
        game.listen();
        const e2e::Image s = run->shot("mate_flash_" + std::to_string(shots++));
        ASSERT_TRUE(white(s)) << "screenshot " << shots << " after "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - thrown).count()
                              << " ms";
    }
    EXPECT_GE(shots, 2);
    run->waitScreen("mate_flash_gone", [&](const e2e::Image& s) { return arenaRingBack(s); });

    // 11. Both programs end cleanly.
    EXPECT_TRUE(run->requestClose());
    EXPECT_EQ(run->game().waitForExit(30s), 0);
    server.signal(SIGINT);
    EXPECT_EQ(server.waitForExit(), 0);
}

} // namespace
