/*
 * Keeps one catalogue row per message kind: its code, name, direction, length, whether that length
 * varies, how it is recorded, and which multi-byte fields sit where. Compile-time checks keep the
 * rows in ascending code order and every listed field inside its layout. A code-indexed array
 * built at compile time lets findKind, info and the per-kind queries reach a row by code. Payload
 * lengths are checked against the layout, which for Login, SendChat and Chat grows with their
 * count bytes. On big-endian hosts, records are byte-swapped field by field using the same rows,
 * with the channel's first byte naming the kind.
 */
#include "protocol/messages.h"

#include <array>
#include <stdexcept>

#include "base/byte_order.h"
#include "base/log.h"
#include "base/peer_log.h"

namespace msg {
namespace {

// Only multi-byte fields get entries: single bytes have no byte order, so u8 fields never appear
// in these lists.
constexpr Field f32(std::uint16_t offset) { return {offset, FieldType::F32}; }
constexpr Field i16(std::uint16_t offset) { return {offset, FieldType::I16}; }

constexpr Field ballStateFields[] = {f32(4), f32(8), f32(12), f32(16)};
// Login carries its BallState at offset 4, so the ball's float offsets 4, 8, 12 and 16 shift to 8,
// 12, 16 and 20.
constexpr Field loginFields[] = {f32(4 + 4), f32(4 + 8), f32(4 + 12), f32(4 + 16)};
constexpr Field angleFields[] = {f32(4)};
constexpr Field speedFields[] = {f32(0)};
constexpr Field angleSpeedFields[] = {f32(4), f32(8)};
constexpr Field livesFields[] = {i16(2)};
constexpr Field livesAngleSpeedFields[] = {i16(2), f32(4), f32(8)};
constexpr Field scoresFields[] = {i16(0), i16(2), i16(4), i16(6)};
constexpr Field mineExplosionFields[] = {i16(2), f32(4), f32(8), f32(12)};
// Used by kinds whose payload holds only single bytes, so swapping leaves them untouched.
constexpr std::span<const Field> none;

// Short aliases keep the table columns aligned, one row per line.
constexpr auto S = Direction::ToClient;
constexpr auto C = Direction::ToServer;
constexpr auto never = ServerRecording::Never;
constexpr auto broadcasts = ServerRecording::Broadcasts;
constexpr auto everySend = ServerRecording::EverySend;
constexpr bool fixed = false;
constexpr bool variable = true;
constexpr bool client = true;
constexpr bool notClient = false;

// clang-format off
constexpr KindInfo table[] = {
    {Kind::LoginRequest,           "LoginRequest",           C, 41, fixed,    notClient, never,      none},
    {Kind::Login,                  "Login",                  S, 32, variable, notClient, never,      loginFields},
    {Kind::ChangeTeam,             "ChangeTeam",             C, 1,  fixed,    notClient, never,      none},
    {Kind::SRChangeTeam,           "SRChangeTeam",           S, 1,  fixed,    notClient, never,      none},
    {Kind::SCChangeTeam,           "SCChangeTeam",           S, 2,  fixed,    client,    broadcasts, none},
    {Kind::NewPlayer,              "NewPlayer",              S, 33, fixed,    client,    broadcasts, none},
    {Kind::PlayerDead,             "PlayerDead",             S, 8,  fixed,    client,    broadcasts, angleFields},
    {Kind::PlayerQuit,             "PlayerQuit",             S, 1,  fixed,    client,    broadcasts, none},
    {Kind::SetSpeed,               "SetSpeed",               C, 4,  fixed,    notClient, never,      speedFields},
    {Kind::AddSpeed,               "AddSpeed",               C, 4,  fixed,    notClient, never,      speedFields},
    {Kind::PlayerPos,              "PlayerPos",              S, 12, fixed,    client,    broadcasts, angleSpeedFields},
    {Kind::Ball,                   "Ball",                   S, 24, fixed,    client,    broadcasts, ballStateFields},
    {Kind::RequestJump,            "RequestJump",            C, 1,  fixed,    notClient, never,      none},
    {Kind::Jump,                   "Jump",                   S, 12, fixed,    client,    broadcasts, angleSpeedFields},
    {Kind::PlayerStun,             "PlayerStun",             S, 12, fixed,    client,    broadcasts, angleSpeedFields},
    {Kind::BallHit,                "BallHit",                S, 6,  fixed,    client,    broadcasts, livesFields},
    {Kind::Lostball,               "Lostball",               S, 4,  fixed,    client,    broadcasts, livesFields},
    {Kind::GameOver,               "GameOver",               S, 2,  fixed,    client,    broadcasts, none},
    {Kind::NewRound,               "NewRound",               S, 1,  fixed,    client,    broadcasts, none},
    {Kind::StartGame,              "StartGame",              C, 1,  fixed,    notClient, never,      none},
    {Kind::Shutdown,               "Shutdown",               S, 1,  fixed,    notClient, never,      none},
    {Kind::Brake,                  "Brake",                  C, 1,  fixed,    notClient, never,      none},
    {Kind::PlayerState,            "PlayerState",            S, 12, fixed,    client,    broadcasts, angleSpeedFields},
    {Kind::RequestBall,            "RequestBall",            C, 1,  fixed,    notClient, never,      none},
    {Kind::PlayerJoin,             "PlayerJoin",             S, 12, fixed,    client,    broadcasts, livesAngleSpeedFields},
    {Kind::RemoveAI,               "RemoveAI",               C, 2,  fixed,    notClient, never,      none},
    {Kind::AddAI,                  "AddAI",                  C, 2,  fixed,    notClient, never,      none},
    {Kind::SendChat,               "SendChat",               C, 1,  variable, notClient, never,      none},
    {Kind::Chat,                   "Chat",                   S, 2,  variable, client,    broadcasts, none},
    {Kind::SCChangeTeamBeforeDead, "SCChangeTeamBeforeDead", S, 2,  fixed,    client,    broadcasts, none},
    {Kind::AdminPlayer,            "AdminPlayer",            S, 1,  fixed,    notClient, never,      none},
    {Kind::RequestScores,          "RequestScores",          C, 1,  fixed,    notClient, never,      none},
    {Kind::Scores,                 "Scores",                 S, 8,  fixed,    client,    broadcasts, scoresFields},
    {Kind::BounceDamage,           "BounceDamage",           S, 2,  fixed,    client,    broadcasts, none},
    {Kind::Ping,                   "Ping",                   S, 1,  fixed,    notClient, never,      none},
    {Kind::Pong,                   "Pong",                   C, 1,  fixed,    notClient, never,      none},
    {Kind::BuyPowerUp,             "BuyPowerUp",             C, 1,  fixed,    notClient, never,      none},
    {Kind::PowerUpBought,          "PowerUpBought",          S, 4,  fixed,    client,    broadcasts, none},
    {Kind::UsePowerUp,             "UsePowerUp",             C, 1,  fixed,    notClient, never,      none},
    {Kind::PowerUpUsed,            "PowerUpUsed",            S, 3,  fixed,    client,    broadcasts, none},
    {Kind::Flashbang,              "Flashbang",              S, 2,  fixed,    client,    everySend,  none},
    {Kind::Teleport,               "Teleport",               S, 8,  fixed,    client,    broadcasts, angleFields},
    {Kind::Mine,                   "Mine",                   S, 12, fixed,    client,    broadcasts, angleFields},
    {Kind::MineExplosion,          "MineExplosion",          S, 16, fixed,    client,    broadcasts, mineExplosionFields},
};
// clang-format on

constexpr bool fieldsFit(std::span<const Field> fields, std::size_t length)
{
    // Example: PlayerPos is 12 bytes and lists an f32 at 8, which ends at 12 and fits; an f32 at 9
    // would fail the static_assert below.
    for (const Field& f : fields)
        if (f.offset + widthOf(f.type) > length)
            return false;
    return true;
}

constexpr bool tableIsConsistent()
{
    for (std::size_t i = 0; i < std::size(table); ++i) {
        // Strictly ascending codes also rule out duplicates; a duplicate would let indexByCode
        // silently keep only the later row.
        if (i > 0 && table[i - 1].kind >= table[i].kind)
            return false;
        // Variable kinds are skipped because their table length is only the size encode starts
        // from, not the full layout.
        if (!table[i].variable && !fieldsFit(table[i].fields, table[i].length))
            return false;
    }
    // The nested records have no rows of their own, so their field lists are checked here
    // separately.
    return fieldsFit(playerEntryFields, playerEntrySize) && fieldsFit(ballStateFields, ballStateSize);
}
// Must match the 44 record types in AllRecords, one per kind.
static_assert(std::size(table) == 44);
static_assert(tableIsConsistent(), "codes ascend and every field lies inside its layout");

// Index into `table` by code; -1 where no kind has the code.
constexpr auto indexByCode = [] {
    // With 256 entries every possible code byte indexes the array, so findKind needs no range
    // check.
    std::array<int, 256> index{};
    index.fill(-1);
    for (std::size_t i = 0; i < std::size(table); ++i)
        index[static_cast<std::uint8_t>(table[i].kind)] = static_cast<int>(i);
    return index;
}();

// A field that would run past the record's end is skipped, so a short record is only partly
// converted and never overrun.
void swapFields(std::span<std::uint8_t> record, std::size_t base, std::span<const Field> fields)
{
    for (const Field& f : fields) {
        const std::size_t width = widthOf(f.type);
        if (base + f.offset + width <= record.size())
            base::swapBytes(record.data() + base + f.offset, width);
    }
}

std::size_t loginLength(std::span<const std::uint8_t> payload)
{
    // A payload too short to hold a count byte reads that count as 0, giving the smallest possible
    // layout, so checkLength then reports TooShort.
    const std::size_t n = payload.size() > loginPlayerCountOffset ? payload[loginPlayerCountOffset] : 0;
    const std::size_t mineCountOffset = loginPlayersOffset + n * playerEntrySize;
    const std::size_t m = payload.size() > mineCountOffset ? payload[mineCountOffset] : 0;
    // Mine records start 4 bytes after the mine count byte, matching Login::fields. Example: 2
    // players and 3 mines need loginPlayersOffset + 2 * playerEntrySize + 4 + 3 * mineEntrySize
    // bytes.
    return mineCountOffset + 4 + m * mineEntrySize;
}

} // namespace

std::span<const KindInfo> catalogue() { return table; }

const KindInfo* findKind(std::uint8_t code)
{
    // Codes that no row uses map to -1, giving nullptr.
    const int i = indexByCode[code];
    return i < 0 ? nullptr : &table[i];
}

const KindInfo& info(Kind kind)
{
    const KindInfo* entry = findKind(static_cast<std::uint8_t>(kind));
    // Throws instead of returning null, so callers such as encode can use the returned reference
    // without checking it.
    if (!entry)
        throw std::logic_error("message kind missing from the catalogue");
    return *entry;
}

const char* nameOf(Kind kind) { return info(kind).name; }

// A one-character string whose byte is the kind's code; swapByteOrder reads the kind back from the
// first character.
std::string channelOf(Kind kind) { return std::string(1, static_cast<char>(kind)); }

bool recordedByClient(Kind kind) { return info(kind).clientRecords; }

bool recordedByServer(Kind kind, Audience audience)
{
    switch (info(kind).serverRecords) {
    case ServerRecording::Never:
        return false;
    case ServerRecording::Broadcasts:
        // Broadcast-recorded kinds are recorded only when sent to everyone; a send to a single
        // peer is not recorded.
        return audience == Audience::Everyone;
    case ServerRecording::EverySend:
        return true;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

std::size_t layoutLength(Kind kind, std::span<const std::uint8_t> payload)
{
    switch (kind) {
    case Kind::Login:
        return loginLength(payload);
    case Kind::SendChat:
        // The first byte is the text length. Example: payload {5, ...} needs 6 bytes, and an empty
        // payload needs 1, so it is TooShort.
        return 1 + (payload.size() > 0 ? payload[0] : 0);
    case Kind::Chat:
        // Chat's length byte follows the sender byte. Example: {255, 3, ...} needs 5 bytes.
        return 2 + (payload.size() > 1 ? payload[1] : 0);
    default:
        return info(kind).length;
    }
}

Problem checkLength(Kind kind, std::span<const std::uint8_t> payload)
{
    // Only a shortfall is a problem; extra bytes beyond the layout pass and are ignored by
    // decoding.
    return payload.size() < layoutLength(kind, payload) ? Problem::TooShort : Problem::Ok;
}

std::string describe(Kind kind, Problem problem, std::span<const std::uint8_t> payload)
{
    switch (problem) {
    case Problem::Ok:
        return "accepted";
    case Problem::TooShort:
        // The needed length is worked out again from this payload's count bytes. Example: a
        // SendChat of 3 bytes claiming 5 characters prints "payload of 3 bytes, layout needs 6".
        return "payload of " + std::to_string(payload.size()) + " bytes, layout needs " +
               std::to_string(layoutLength(kind, payload));
    case Problem::NotFinite:
        return "a number in the payload is not finite";
    case Problem::CountTooLarge:
        return "a count in the payload is larger than allowed";
    }
    return "unknown problem";
}

void logDropped(Kind kind, Problem problem, std::span<const std::uint8_t> payload, std::string_view from)
{
    // The sender text goes through base::printable before it enters the log line.
    const std::string source = from.empty() ? std::string() : " from " + base::printable(from);
    const std::string line =
        std::string("Dropping ") + nameOf(kind) + source + ": " + describe(kind, problem, payload) + "\n";
    // With a sender, the line goes to that peer's log; without one, it goes to the general log.
    if (from.empty())
        base::logText(line);
    else
        base::logPeer(from, line);
}

void swapByteOrder(std::span<std::uint8_t> record, std::string_view channel)
{
    // An empty or unknown channel leaves the record unchanged.
    if (channel.empty())
        return;
    const KindInfo* entry = findKind(static_cast<std::uint8_t>(channel.front()));
    if (!entry)
        return;
    swapFields(record, 0, entry->fields);
    // Only Login nests player records whose fields need swapping one entry at a time.
    if (entry->kind != Kind::Login || record.size() <= loginPlayerCountOffset)
        return;
    const std::size_t n = record[loginPlayerCountOffset];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = loginPlayersOffset + i * playerEntrySize;
        // Stops at the first player entry that does not fit whole, so a truncated entry is not
        // swapped at all.
        if (at + playerEntrySize > record.size())
            break;
        swapFields(record, at, playerEntryFields);
    }
}

void convertByteOrder(std::span<std::uint8_t> record, std::string_view channel)
{
    // On little-endian hosts nothing is swapped; only big-endian hosts swap the listed fields.
    if constexpr (base::hostIsBigEndian)
        swapByteOrder(record, channel);
}

} // namespace msg
