/*
 * Pins the wire format of every message kind against hand-written little-endian byte layouts, and
 * checks the catalogue that describes those kinds. One golden row per kind supplies a value, its
 * exact bytes, and closures that encode and decode it. A parameterised suite runs encoding,
 * decoding, truncation, length and byte-order checks over all rows. Catalogue tests require the
 * catalogue, the golden rows and the AllRecords tuple to list the same kinds in the same order.
 * They also compare each record's multi-byte fields, gathered by a visitor over its fields()
 * description, with the field offsets the catalogue stores. Further tests cover forced byte swaps
 * of a Login, string truncation, lengths that follow from counts, and the Problem reported for
 * each kind of bad payload.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "protocol/message_records.h"
#include "protocol/messages.h"

namespace {

using net::Bytes;
using namespace msg;

// Joins the pieces in order, so each golden layout below can be written field by field.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// `text` in a field of `size` bytes, NUL-padded.
Bytes padded(const std::string& text, std::size_t size)
{
    Bytes out(text.begin(), text.end());
    out.resize(size, 0);
    return out;
}

Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// Little-endian IEEE single-precision bytes, written out by hand.
const Bytes f0_5 = {0x00, 0x00, 0x00, 0x3F};
const Bytes f0_75 = {0x00, 0x00, 0x40, 0x3F};
const Bytes f1_25 = {0x00, 0x00, 0xA0, 0x3F};
const Bytes f3 = {0x00, 0x00, 0x40, 0x40};
const Bytes f10 = {0x00, 0x00, 0x20, 0x41};
const Bytes f12_5 = {0x00, 0x00, 0x48, 0x41};
const Bytes f45 = {0x00, 0x00, 0x34, 0x42};
const Bytes f90 = {0x00, 0x00, 0xB4, 0x42};
const Bytes f100 = {0x00, 0x00, 0xC8, 0x42};
const Bytes f135 = {0x00, 0x00, 0x07, 0x43};
const Bytes f180 = {0x00, 0x00, 0x34, 0x43};
const Bytes f200 = {0x00, 0x00, 0x48, 0x43};
const Bytes f270 = {0x00, 0x00, 0x87, 0x43};
const Bytes f315 = {0x00, 0x80, 0x9D, 0x43};
const Bytes f384 = {0x00, 0x00, 0xC0, 0x43};
const Bytes f512 = {0x00, 0x00, 0x00, 0x44};
const Bytes fm0_25 = {0x00, 0x00, 0x80, 0xBE};
const Bytes fm1_5 = {0x00, 0x00, 0xC0, 0xBF};
const Bytes fm2_5 = {0x00, 0x00, 0x20, 0xC0};
const Bytes fm4 = {0x00, 0x00, 0x80, 0xC0};

// A message kind's value and its exact bytes. Closures that capture the value let rows of
// different record types share one parameter type.
struct GoldenRow {
    Kind kind;
    Bytes bytes;
    std::function<Bytes()> encode;
    // Decodes a payload and tells whether it gave back the row's value.
    std::function<bool(const Bytes&)> decodesToValue;
    // Returns the Problem that decode reported, or Ok if decode left it unchanged.
    std::function<Problem(const Bytes&)> problemOf;
};

// The kind comes from R::kind, so a row cannot disagree with its record type. The value is copied
// into both value closures.
template <class R> GoldenRow row(R value, Bytes bytes)
{
    return {R::kind, std::move(bytes), [value] { return msg::encode(value); },
            [value](const Bytes& payload) {
                const std::optional<R> decoded = decode<R>(payload);
                // A failed decode and a decode to a different value both count as false.
                return decoded && *decoded == value;
            },
            [](const Bytes& payload) {
                Problem problem = Problem::Ok;
                decode<R>(payload, &problem);
                return problem;
            }};
}

const BallState goldenBall{2, 512, 384, 0.5f, -1.5f};
// Reused inside Login's golden bytes, where a ball state follows the head's first four bytes.
const Bytes goldenBallBytes = cat({{0x02, 0x00, 0x00, 0x00}, f512, f384, f0_5, fm1_5});

std::vector<GoldenRow> goldenRows()
{
    // Rows follow catalogue order, which a Catalogue test checks. The Login row has a head with
    // the ball at offset 4, then one 48-byte player entry, a 4-byte mine count and one 12-byte
    // mine.
    return {
        row(LoginRequest{"Ann", 6, "pw"}, cat({padded("Ann", 20), {0x06}, padded("pw", 20)})),
        row(Login{0, 1, goldenBall, 6, 0, 1, {{1, "Bo", 3, 3, 10, 90, -2.5f}}, {{4, 180, 1}}},
            cat({{0x00, 0x01, 0x00, 0x00}, goldenBallBytes, {0x06, 0x00, 0x01, 0x01},
                 {0x01}, padded("Bo", 32), {0x03, 0x03, 0x00, 0x0A, 0x00, 0x00, 0x00}, f90, fm2_5,
                 {0x01, 0x00, 0x00, 0x00},
                 {0x04, 0x00, 0x00, 0x00}, f180, {0x01, 0x00, 0x00, 0x00}})),
        row(ChangeTeam{2}, {0x02}),
        row(SRChangeTeam{3}, {0x03}),
        row(SCChangeTeam{5, 4}, {0x05, 0x04}),
        row(NewPlayer{7, "Eve"}, cat({{0x07}, padded("Eve", 32)})),
        row(PlayerDead{3, 270}, cat({{0x03, 0x00, 0x00, 0x00}, f270})),
        row(PlayerQuit{9}, {0x09}),
        row(SetSpeed{-0.25f}, fm0_25),
        row(AddSpeed{1.25f}, f1_25),
        row(PlayerPos{4, 45, 3}, cat({{0x04, 0x00, 0x00, 0x00}, f45, f3})),
        row(Ball{{1, 100, 200, -4, 0.75f}, 1}, cat({{0x01, 0x00, 0x00, 0x00}, f100, f200, fm4, f0_75, {0x01, 0x00, 0x00, 0x00}})),
        row(RequestJump{}, {0x00}),
        row(Jump{2, 1, 135, 12.5f}, cat({{0x02, 0x01, 0x00, 0x00}, f135, f12_5})),
        row(PlayerStun{6, 1, 315, -1.5f}, cat({{0x06, 0x01, 0x00, 0x00}, f315, fm1_5})),
        row(BallHit{8, -3, 2, 25}, {0x08, 0x00, 0xFD, 0xFF, 0x02, 0x19}),
        row(Lostball{3, 300}, {0x03, 0x00, 0x2C, 0x01}),
        row(GameOver{4, 11}, {0x04, 0x0B}),
        row(NewRound{10}, {0x0A}),
        row(StartGame{}, {0x01}),
        row(Shutdown{}, {0x01}),
        row(Brake{1}, {0x01}),
        row(PlayerState{12, 1, 10, -2.5f}, cat({{0x0C, 0x01, 0x00, 0x00}, f10, fm2_5})),
        row(RequestBall{}, {0x01}),
        row(PlayerJoin{13, 2, 7, 90, 0.5f}, cat({{0x0D, 0x02, 0x07, 0x00}, f90, f0_5})),
        row(RemoveAI{3, 255}, {0x03, 0xFF}),
        row(AddAI{1, 2}, {0x01, 0x02}),
        row(SendChat{"hi"}, {0x02, 'h', 'i'}),
        row(Chat{255, "gg"}, {0xFF, 0x02, 'g', 'g'}),
        row(SCChangeTeamBeforeDead{14, 0}, {0x0E, 0x00}),
        row(AdminPlayer{15}, {0x0F}),
        row(RequestScores{}, {0x01}),
        row(Scores{{1, -1, 300, 0}}, {0x01, 0x00, 0xFF, 0xFF, 0x2C, 0x01, 0x00, 0x00}),
        row(BounceDamage{16, 17}, {0x10, 0x11}),
        row(Ping{}, {0x01}),
        row(Pong{}, {0x01}),
        row(BuyPowerUp{}, {0x01}),
        row(PowerUpBought{18, 2, 5}, {0x12, 0x02, 0x00, 0x05}),
        row(UsePowerUp{}, {0x01}),
        row(PowerUpUsed{19, 3, 2}, {0x13, 0x03, 0x02}),
        row(Flashbang{20, 1}, {0x14, 0x01}),
        row(Teleport{21, 2, 180}, cat({{0x15, 0x02, 0x00, 0x00}, f180})),
        row(Mine{3, 45, 1}, cat({{0x03, 0x00, 0x00, 0x00}, f45, {0x01, 0x00, 0x00, 0x00}})),
        row(MineExplosion{22, 2, 90, -4, 270}, cat({{0x16, 0x00, 0x02, 0x00}, f90, fm4, f270})),
    };
}

// Parameterised over goldenRows(), so each test below runs once per kind.
class GoldenBytes : public testing::TestWithParam<GoldenRow> {};

TEST_P(GoldenBytes, EncodesToTheLayout)
{
    EXPECT_EQ(GetParam().encode(), GetParam().bytes);
}

// Appending three unrelated bytes must not change the decoded value, so a decoder may read only
// its own layout.
TEST_P(GoldenBytes, DecodesTheLayoutAndIgnoresBytesBeyondIt)
{
    const GoldenRow& r = GetParam();
    EXPECT_TRUE(r.decodesToValue(r.bytes));
    EXPECT_TRUE(r.decodesToValue(cat({r.bytes, {0xAA, 0xBB, 0xCC}})));
}

// Cutting the last byte must fail with TooShort for every row, including one-byte rows that become
// empty.
TEST_P(GoldenBytes, DropsAPayloadOneByteShort)
{
    const GoldenRow& r = GetParam();
    const Bytes shortPayload(r.bytes.begin(), r.bytes.end() - 1);
    EXPECT_FALSE(r.decodesToValue(shortPayload));
    EXPECT_EQ(r.problemOf(shortPayload), Problem::TooShort);
}

// For kinds whose length does not vary, the length worked out from the bytes must also equal the
// catalogue's fixed length.
TEST_P(GoldenBytes, LengthIsTheCataloguesLength)
{
    const GoldenRow& r = GetParam();
    EXPECT_EQ(layoutLength(r.kind, r.bytes), r.bytes.size());
    if (!info(r.kind).variable) {
        EXPECT_EQ(info(r.kind).length, r.bytes.size());
    }
}

// The expectation is swapped only when base::hostIsBigEndian is set. This way the test holds on
// either host: no change on little-endian, a full swap on big-endian.
TEST_P(GoldenBytes, ConvertByteOrderChangesNothingOnALittleEndianHost)
{
    const GoldenRow& r = GetParam();
    Bytes converted = r.bytes;
    convertByteOrder(converted, channelOf(r.kind));
    Bytes expected = r.bytes;
    if (base::hostIsBigEndian)
        swapByteOrder(expected, channelOf(r.kind));
    EXPECT_EQ(converted, expected);
}

// Names each instance after its kind, so a failure is reported by kind name.
INSTANTIATE_TEST_SUITE_P(EveryKind, GoldenBytes, testing::ValuesIn(goldenRows()),
                         [](const testing::TestParamInfo<GoldenRow>& info) { return nameOf(info.param.kind); });

// The fold expression pushes R::kind for each default-constructed element of AllRecords, giving
// the typed order to compare.
TEST(Catalogue, HasOneGoldenRowAndOneRecordTypePerKind)
{
    std::vector<Kind> catalogued;
    for (const KindInfo& k : catalogue())
        catalogued.push_back(k.kind);

    std::vector<Kind> golden;
    for (const GoldenRow& r : goldenRows())
        golden.push_back(r.kind);
    EXPECT_EQ(golden, catalogued);

    std::vector<Kind> typed;
    std::apply([&](auto... records) { (typed.push_back(decltype(records)::kind), ...); }, AllRecords{});
    EXPECT_EQ(typed, catalogued);
}

// Each kind's channel is the single character equal to its code, so NewRound, StartGame and
// Shutdown map to a space, '!' and '"'. Codes 0x00, 0x27 and 0xFF belong to no kind.
TEST(Catalogue, LooksKindsUpByCodeAndNamesChannelsAfterThem)
{
    for (const KindInfo& k : catalogue()) {
        EXPECT_EQ(findKind(static_cast<std::uint8_t>(k.kind)), &k);
        EXPECT_EQ(&info(k.kind), &k);
        EXPECT_EQ(channelOf(k.kind), std::string(1, static_cast<char>(k.kind)));
    }
    EXPECT_EQ(channelOf(Kind::NewRound), " ");
    EXPECT_EQ(channelOf(Kind::StartGame), "!");
    EXPECT_EQ(channelOf(Kind::Shutdown), "\"");
    EXPECT_EQ(channelOf(Kind::LoginRequest), "\x01");
    EXPECT_EQ(findKind(0x00), nullptr);
    EXPECT_EQ(findKind(0x27), nullptr);
    EXPECT_EQ(findKind(0xFF), nullptr);
}

TEST(Catalogue, ReplayFlagsFollowTheRecordingRules)
{
    // The game program records what its game scene receives, except these;
    // the dedicated server records the same kinds when it sends them.
    const std::set<Kind> notRecorded = {Kind::Login, Kind::SRChangeTeam, Kind::AdminPlayer, Kind::Shutdown, Kind::Ping};
    for (const KindInfo& k : catalogue()) {
        SCOPED_TRACE(k.name);
        // A kind is recorded only when it goes to clients and is not in notRecorded. The client
        // and the server, sending to everyone, must agree on this.
        const bool recorded = k.direction == Direction::ToClient && !notRecorded.count(k.kind);
        EXPECT_EQ(recordedByClient(k.kind), recorded);
        EXPECT_EQ(recordedByServer(k.kind, Audience::Everyone), recorded);
    }
    // Answers to one asker are not recorded; the flash-off to the thrower is.
    EXPECT_FALSE(recordedByServer(Kind::Ball, Audience::OnePlayer));
    EXPECT_FALSE(recordedByServer(Kind::Chat, Audience::OnePlayer));
    EXPECT_FALSE(recordedByServer(Kind::Scores, Audience::OnePlayer));
    EXPECT_TRUE(recordedByServer(Kind::Flashbang, Audience::OnePlayer));
}

// Lists the multi-byte fields a record's layout writes, at their offsets in
// the payload.
class MultiByteFields {
public:
    // Appends an absolute offset and type for each i16 and f32 field; one-byte fields, constants
    // and text add nothing. base_ is where the record being walked starts in the payload.
    explicit MultiByteFields(std::vector<std::pair<std::size_t, FieldType>>& out, std::size_t base = 0)
        : out_(out), base_(base)
    {
    }
    void u8(std::size_t, std::uint8_t) {}
    void constant(std::size_t, std::uint8_t) {}
    void i16(std::size_t offset, std::int16_t) { out_.emplace_back(base_ + offset, FieldType::I16); }
    void f32(std::size_t offset, float) { out_.emplace_back(base_ + offset, FieldType::F32); }
    void chars(std::size_t, std::size_t, const std::string&) {}
    void text(std::size_t, const std::string&) {}
    // A nested record is walked by a second lister over the same output, shifted by the record's
    // start.
    template <class R> void record(std::size_t offset, const R& r)
    {
        MultiByteFields inner(out_, base_ + offset);
        R::fields(inner, r);
    }
    // Visits element i at first + i × R::size and returns the offset just past the last element.
    // The remaining arguments are not needed to find offsets.
    template <class R> std::size_t list(std::size_t, std::size_t first, const std::vector<R>& values, std::size_t)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            record(first + i * R::size, values[i]);
        return first + values.size() * R::size;
    }

private:
    std::vector<std::pair<std::size_t, FieldType>>& out_;
    std::size_t base_;
};

// Walks R::fields from offset 0, so the result lists fields in the order fields() visits them.
template <class R> std::vector<std::pair<std::size_t, FieldType>> multiByteFieldsOf(const R& value)
{
    std::vector<std::pair<std::size_t, FieldType>> found;
    MultiByteFields lister(found);
    R::fields(lister, value);
    return found;
}

std::vector<std::pair<std::size_t, FieldType>> asPairs(std::span<const Field> fields)
{
    std::vector<std::pair<std::size_t, FieldType>> out;
    for (const Field& f : fields)
        out.emplace_back(f.offset, f.type);
    return out;
}

// Compares the multi-byte fields the encoder's layout visits for this value with the fields the
// catalogue lists for its kind.
template <class R> void expectCataloguedFields(const R& record)
{
    EXPECT_EQ(multiByteFieldsOf(record), asPairs(info(R::kind).fields)) << nameOf(R::kind);
}

TEST(Catalogue, ListsExactlyTheMultiByteFieldsTheEncoderWrites)
{
    // Checks every type in AllRecords, then the player entry table that Login's entries use.
    std::apply([](auto... records) { (expectCataloguedFields(records), ...); }, AllRecords{});
    EXPECT_EQ(multiByteFieldsOf(PlayerEntry{}), asPairs(playerEntryFields));
}

// Reversing the bytes in place is a byte swap of one field.
void reverseField(Bytes& bytes, std::size_t offset, std::size_t width)
{
    std::reverse(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + width));
}

TEST(ByteOrder, ForcedSwapOfALoginConvertsEachFieldOnce)
{
    // Layout: the ball floats are at 8 to 20, and 48-byte entries start at 28, with lives at +36,
    // angle at +40 and speed at +44. After the entries come a 4-byte mine count and 12-byte mines,
    // so 32 + 2·48 + 12 = 140 bytes.
    const Login login{0, 7, {1, 315, 135, -1.5f, 0.75f}, 6, 0, 7,
                      {{7, "Ann", 1, 1, 300, 315, 12.5f}, {9, "Bo", 2, 3, -3, 135, -0.25f}},
                      {{2, 315, 1}}};
    const Bytes wire = encode(login);
    ASSERT_EQ(wire.size(), 32u + 2 * 48 + 12);

    Bytes expected = wire;
    for (std::size_t offset : {8, 12, 16, 20})
        reverseField(expected, offset, 4); // the ball's floats
    for (std::size_t entry : {28, 76}) {
        reverseField(expected, entry + 36, 2); // lives
        reverseField(expected, entry + 40, 4); // angle
        reverseField(expected, entry + 44, 4); // speed
    }
    Bytes swapped = wire;
    swapByteOrder(swapped, channelOf(Kind::Login));
    EXPECT_EQ(swapped, expected) << "counts, one-byte fields and the mine stay as they are";

    // The mine is converted on its own, as a Mine record.
    swapByteOrder(std::span(swapped).subspan(128, 12), channelOf(Kind::Mine));
    reverseField(expected, 128 + 4, 4);
    EXPECT_EQ(swapped, expected);
}

TEST(ByteOrder, SwapStaysInsideARecordThatClaimsMorePlayersThanItHolds)
{
    // The count claims 3 entries, but the payload holds one whole entry and 20 bytes of the next.
    // Only the whole entry is swapped; the partial one, whose first multi-byte field would be at
    // +36, is left as it is.
    Bytes login = encode(Login{0, 0, {}, 6, 0, 0, {{1, "Ann", 1, 1, 10, 90, 1.25f}}, {}});
    login[loginPlayerCountOffset] = 3;
    login.resize(loginPlayersOffset + playerEntrySize + 20); // one whole entry and part of another
    Bytes expected = login;
    for (std::size_t offset : {8, 12, 16, 20})
        reverseField(expected, offset, 4);
    reverseField(expected, 28 + 36, 2);
    reverseField(expected, 28 + 40, 4);
    reverseField(expected, 28 + 44, 4);

    swapByteOrder(login, channelOf(Kind::Login));
    EXPECT_EQ(login, expected);
}

TEST(ByteOrder, UnknownOrEmptyChannelsAreLeftAlone)
{
    Bytes record = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes original = record;
    // Neither an empty channel name nor a code that matches no kind may touch the bytes.
    swapByteOrder(record, "");
    swapByteOrder(record, "'"); // code 0x27 belongs to no kind
    EXPECT_EQ(record, original);
}

TEST(Lengths, FollowFromTheCounts)
{
    // With no mines, Login is 32 bytes plus 48 per player, so one player gives 80. A refusal
    // carries neither players nor mines, and byte 28 is then the mine count, 0.
    Login first;
    first.players.push_back({0, "Ann", 0, 0, 10, 0, 0});
    EXPECT_EQ(encode(first).size(), 80u);

    Login refusal;
    refusal.result = 1;
    const Bytes refused = encode(refusal);
    EXPECT_EQ(refused.size(), 32u);
    EXPECT_EQ(refused[loginPlayerCountOffset], 0);
    EXPECT_EQ(refused[28], 0) << "m";

    // Chat text carries a one-byte length before its characters, so empty text is just that length
    // byte.
    EXPECT_EQ(encode(SendChat{""}), Bytes{0x00});
    EXPECT_EQ(encode(Chat{5, ""}), (Bytes{0x05, 0x00}));
}

TEST(Strings, AreCutToTheirFields)
{
    // Fixed text fields keep room for a terminating NUL: the 20-byte LoginRequest fields hold 19
    // characters and the 32-byte name holds 31. This applies on encode and when decoding a field
    // filled to its end. Decoding also stops at an embedded NUL, and chat text is cut to 255
    // characters to fit its length byte.
    const Bytes request = encode(LoginRequest{std::string(25, 'n'), 6, std::string(30, 'p')});
    EXPECT_EQ(request, cat({Bytes(19, 'n'), {0x00, 0x06}, Bytes(19, 'p'), {0x00}}));

    // A sender that fills the whole field still gets only 19 characters in.
    Bytes full = cat({Bytes(20, 'n'), {0x06}, Bytes(20, 'p')});
    const std::optional<LoginRequest> decoded = decode<LoginRequest>(full);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->nickname, std::string(19, 'n'));
    EXPECT_EQ(decoded->password, std::string(19, 'p'));

    EXPECT_EQ(decode<NewPlayer>(cat({{0x01}, Bytes(32, 'x')}))->name, std::string(31, 'x'));
    EXPECT_EQ(decode<NewPlayer>(cat({{0x01}, padded(std::string("Al\0zz", 5), 32)}))->name, "Al");
    EXPECT_EQ(encode(NewPlayer{1, std::string(40, 'x')}), cat({{0x01}, Bytes(31, 'x'), {0x00}}));

    const Bytes longChat = encode(Chat{1, std::string(300, 'c')});
    EXPECT_EQ(longChat.size(), 2u + 255);
    EXPECT_EQ(longChat[1], 255);
}

// One rejected payload: a trace label, the kind to decode as, the bytes and the Problem expected.
struct BadPayload {
    const char* what;
    Kind kind;
    Bytes bytes;
    Problem problem;
};

// Plants a float at the given offset of an otherwise valid payload.
Bytes withFloatAt(Bytes bytes, std::size_t offset, float value)
{
    base::writeF32le(bytes.data() + offset, value);
    return bytes;
}

TEST(Decoding, RejectsBadPayloads)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Float offsets follow the golden layouts: PlayerPos angle at 4 and speed at 8, Ball velocity
    // from 12, MineExplosion's last float at 12. In a two-player Login, the second entry's speed
    // is at 28 + 48 + 44, the mine angle at 128 + 4 and the ball position at 8.
    const Bytes pos = encode(PlayerPos{1, 90, 1});
    const Bytes ball = encode(Ball{});
    const Bytes explosion = encode(MineExplosion{});
    const Bytes twoPlayers = encode(Login{0, 0, {}, 6, 0, 0, {{}, {}}, {{1, 90, 0}}});
    // All 33 entries are present, so only the count is at fault, and the result must be
    // CountTooLarge rather than TooShort.
    Bytes tooMany = encode(Login{0, 0, {}, 6, 0, 0, std::vector<PlayerEntry>(32), {}});
    tooMany.insert(tooMany.begin() + loginPlayersOffset, playerEntrySize, 0);
    tooMany[loginPlayerCountOffset] = 33;

    // claimsTwo counts past the entries present. claimsMine sets the mine count after its one
    // entry to 1 with no mine bytes. Both must give TooShort.
    Bytes claimsTwo = encode(Login{0, 0, {}, 6, 0, 0, {{}}, {}});
    claimsTwo[loginPlayerCountOffset] = 2;
    Bytes claimsMine = encode(Login{0, 0, {}, 6, 0, 0, {{}}, {}});
    claimsMine[loginPlayersOffset + playerEntrySize] = 1;

    const std::vector<BadPayload> cases = {
        {"NaN angle", Kind::PlayerPos, withFloatAt(pos, 4, nan), Problem::NotFinite},
        {"infinite speed", Kind::PlayerPos, withFloatAt(pos, 8, -inf), Problem::NotFinite},
        {"infinite ball velocity", Kind::Ball, withFloatAt(ball, 12, inf), Problem::NotFinite},
        {"NaN mine angle in an explosion", Kind::MineExplosion, withFloatAt(explosion, 12, nan), Problem::NotFinite},
        {"NaN paddle speed in a Login", Kind::Login, withFloatAt(twoPlayers, 28 + 48 + 44, nan), Problem::NotFinite},
        {"NaN mine angle in a Login", Kind::Login, withFloatAt(twoPlayers, 128 + 4, nan), Problem::NotFinite},
        {"NaN ball position in a Login", Kind::Login, withFloatAt(twoPlayers, 4 + 4, nan), Problem::NotFinite},
        {"Login with 33 players", Kind::Login, tooMany, Problem::CountTooLarge},
        {"Login claiming two players, holding one", Kind::Login, claimsTwo, Problem::TooShort},
        {"Login claiming a mine it does not hold", Kind::Login, claimsMine, Problem::TooShort},
        {"Login head only", Kind::Login, zeros(20), Problem::TooShort},
        {"SendChat missing characters", Kind::SendChat, {0x05, 'a', 'b', 'c'}, Problem::TooShort},
        {"Chat missing its character", Kind::Chat, {0x01, 0x01}, Problem::TooShort},
        {"empty Pong", Kind::Pong, {}, Problem::TooShort},
        {"empty SendChat", Kind::SendChat, {}, Problem::TooShort},
    };
    for (const BadPayload& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs the generic lambda with R set to the record type of c.kind, so one table covers
        // every type.
        withRecordType(c.kind, [&]<class R>() {
            Problem problem = Problem::Ok;
            EXPECT_FALSE(decode<R>(c.bytes, &problem));
            EXPECT_EQ(problem, c.problem);
        });
    }
}

TEST(Decoding, LogsADroppedPayloadWithItsSender)
{
    // Each dropped payload prints one line naming the kind and, when given, the sender. It then
    // gives either the payload size against the layout length or the non-finite number. A
    // successful decode prints nothing.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(decodeOrLog<PlayerPos>(Bytes(5, 0), "127.0.0.1"));
    EXPECT_FALSE(decodeOrLog<AddSpeed>(withFloatAt(Bytes(4, 0), 0, std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(decodeOrLog<NewRound>(Bytes{10}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Dropping PlayerPos from 127.0.0.1: payload of 5 bytes, layout needs 12\n"
              "Dropping AddSpeed: a number in the payload is not finite\n");
}

} // namespace
