#pragma once
// The catalogue of the game protocol: every message kind once, with its code,
// direction, length, the replay recorders that store it and the multi-byte
// fields of its payload. Channel names, payload lengths, byte-order
// conversion and the replay flags are all derived from this one table;
// docs/protocol.md describes the same format for people.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace msg {

// A message kind is its one-byte code. It also names the kind's channel (the
// one-character string made of the code) and the record kind in replay files.
enum class Kind : std::uint8_t {
    LoginRequest = 0x01,
    Login = 0x02,
    ChangeTeam = 0x03,
    SRChangeTeam = 0x04,
    SCChangeTeam = 0x05,
    NewPlayer = 0x06,
    PlayerDead = 0x07,
    PlayerQuit = 0x08,
    SetSpeed = 0x10,
    AddSpeed = 0x11,
    PlayerPos = 0x12,
    Ball = 0x13,
    RequestJump = 0x14,
    Jump = 0x15,
    PlayerStun = 0x16,
    BallHit = 0x17,
    Lostball = 0x18,
    GameOver = 0x19,
    NewRound = 0x20,
    StartGame = 0x21,
    Shutdown = 0x22,
    Brake = 0x23,
    PlayerState = 0x24,
    RequestBall = 0x25,
    PlayerJoin = 0x26,
    RemoveAI = 0x28,
    AddAI = 0x29,
    SendChat = 0x30,
    Chat = 0x31,
    SCChangeTeamBeforeDead = 0x32,
    AdminPlayer = 0x33,
    RequestScores = 0x34,
    Scores = 0x35,
    BounceDamage = 0x36,
    Ping = 0x40,
    Pong = 0x41,
    BuyPowerUp = 0x60,
    PowerUpBought = 0x61,
    UsePowerUp = 0x62,
    PowerUpUsed = 0x63,
    Flashbang = 0x70,
    Teleport = 0x71,
    Mine = 0x72,
    MineExplosion = 0x73,
};

enum class Direction : std::uint8_t { ToServer, ToClient };

// What the dedicated server's recorder stores of a kind: nothing, the sends
// to every player, or every send (also those to one player).
enum class ServerRecording : std::uint8_t { Never, Broadcasts, EverySend };

// Who a server send goes to.
enum class Audience : std::uint8_t { Everyone, OnePlayer };

enum class FieldType : std::uint8_t { I16, F32 };
constexpr std::size_t widthOf(FieldType type) { return type == FieldType::I16 ? 2 : 4; }

// A multi-byte field of a payload; every multi-byte field is little-endian.
struct Field {
    std::uint16_t offset;
    FieldType type;
};

struct KindInfo {
    Kind kind;
    const char* name;
    Direction direction;
    // The fixed payload length, or for variable kinds the shortest payload.
    std::uint16_t length;
    bool variable;
    // The game program's recorder stores the kind when its game scene gets it.
    bool clientRecords;
    ServerRecording serverRecords;
    // Multi-byte fields at fixed offsets. Login's player records come after
    // these and are described by playerEntryFields.
    std::span<const Field> fields;
};

inline constexpr std::uint8_t protocolVersion = 6;

// The records inside payloads.
inline constexpr std::size_t ballStateSize = 20;
inline constexpr std::size_t playerEntrySize = 48;
inline constexpr std::size_t mineEntrySize = 12;
inline constexpr Field playerEntryFields[] = {{36, FieldType::I16}, {40, FieldType::F32}, {44, FieldType::F32}};

// Login: a 28-byte head (result, id, ball, version, game over, admin, n), n
// player records, the mine count m with 3 reserved bytes, m mine records.
inline constexpr std::size_t loginPlayerCountOffset = 27;
inline constexpr std::size_t loginPlayersOffset = 28;
inline constexpr std::size_t maxLoginPlayers = 32;
inline constexpr std::size_t maxLoginMines = 255;

// Every kind, in ascending order of code.
std::span<const KindInfo> catalogue();
// The kind of a code read from outside; null when no kind has that code.
const KindInfo* findKind(std::uint8_t code);
// The entry of a kind; `kind` must be one of the enumerators.
const KindInfo& info(Kind kind);
const char* nameOf(Kind kind);
std::string channelOf(Kind kind);

bool recordedByClient(Kind kind);
bool recordedByServer(Kind kind, Audience audience = Audience::Everyone);

// The number of bytes the layout of `kind` needs for this payload: the fixed
// length, or for variable kinds the length that their count bytes give
// (as far as those bytes are present; the shortest length otherwise).
std::size_t layoutLength(Kind kind, std::span<const std::uint8_t> payload);

// Why a payload was not accepted.
enum class Problem : std::uint8_t { Ok, TooShort, NotFinite, CountTooLarge };

// TooShort when the payload is shorter than its layout, else Ok. Bytes
// beyond the layout are ignored.
Problem checkLength(Kind kind, std::span<const std::uint8_t> payload);

// "payload of 5 bytes, layout needs 12" and the like.
std::string describe(Kind kind, Problem problem, std::span<const std::uint8_t> payload);

// Logs "Dropping <Name>[ from <peer>]: <describe(...)>".
void logDropped(Kind kind, Problem problem, std::span<const std::uint8_t> payload, std::string_view from = {});

// Converts a record held in host byte order to wire order or back, in place:
// swaps every multi-byte field of the layout that the first character of
// `channel` selects, on big-endian hosts only. For Login it converts the ball
// and the player records present; its mine records are converted one by one
// with the Mine channel. Fields that do not fit in `record` are left alone.
// The typed encoders and decoders of message_records.h already produce and
// read wire order and need no conversion.
void convertByteOrder(std::span<std::uint8_t> record, std::string_view channel);
// The same swap on every host.
void swapByteOrder(std::span<std::uint8_t> record, std::string_view channel);

} // namespace msg
