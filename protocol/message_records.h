#pragma once
// Typed records of every message kind, with their encoding and decoding.
//
// Each record lists its payload once, in `fields`: the offset and type of
// every field. Encoding and decoding both walk that list with explicit
// little-endian writes and reads; reserved bytes are written as 0 and never
// read. Usage:
//
//   net::Bytes payload = msg::encode(msg::PlayerPos{id, angle, speed});
//   if (auto pos = msg::decodeOrLog<msg::PlayerPos>(payload, from.address())) ...
//
// Decoding checks, and rejects the payload when one fails:
//   - the payload holds the whole layout (for Login, SendChat and Chat the
//     length that their count bytes give); bytes beyond it are ignored;
//   - every f32 is finite;
//   - Login has at most 32 player records.
// A fixed-size name or password takes its bytes up to the first NUL, at most
// the field's size less one (the last byte always counts as the terminator).
// Ranges of ids, teams, phases and the like are left to the handlers, which
// know the rules.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "net/session.h"
#include "protocol/messages.h"

namespace msg {

// The records inside payloads.

struct BallState {
    static constexpr std::size_t size = ballStateSize;
    std::uint8_t teamInPlay = 0; // 0 none, 1..4
    float x = 0;
    float y = 0;
    float vx = 0; // in units of 200 pixels per second
    float vy = 0;

    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.teamInPlay);
        v.f32(4, r.x);
        v.f32(8, r.y);
        v.f32(12, r.vx);
        v.f32(16, r.vy);
    }
    bool operator==(const BallState&) const = default;
};

struct PlayerEntry {
    static constexpr std::size_t size = playerEntrySize;
    std::uint8_t id = 0;
    std::string name; // at most 31 characters
    std::uint8_t team = 0;
    std::uint8_t nextTeam = 0; // the team for the next game
    std::int16_t lives = 0;
    float angle = 0;
    float speed = 0;

    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.chars(1, 32, r.name);
        v.u8(33, r.team);
        v.u8(34, r.nextTeam);
        v.i16(36, r.lives);
        v.f32(40, r.angle);
        v.f32(44, r.speed);
    }
    bool operator==(const PlayerEntry&) const = default;
};

// The payload of Mine, and the mine records of Login.
struct MineEntry {
    static constexpr Kind kind = Kind::Mine;
    static constexpr std::size_t size = mineEntrySize;
    std::uint8_t team = 0;
    float angle = 0;
    std::uint8_t armed = 0; // 0 still arming, 1 armed; not read from a Login

    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.team);
        v.f32(4, r.angle);
        v.u8(8, r.armed);
    }
    bool operator==(const MineEntry&) const = default;
};
using Mine = MineEntry;

// One-byte kinds whose byte is never read: the sender writes 1 (RequestJump 0).
template <Kind K> struct Signal {
    static constexpr Kind kind = K;
    template <class V, class R> static void fields(V& v, R&) { v.constant(0, K == Kind::RequestJump ? 0 : 1); }
    bool operator==(const Signal&) const = default;
};
using RequestJump = Signal<Kind::RequestJump>;
using StartGame = Signal<Kind::StartGame>;
using Shutdown = Signal<Kind::Shutdown>;
using RequestBall = Signal<Kind::RequestBall>;
using RequestScores = Signal<Kind::RequestScores>;
using Ping = Signal<Kind::Ping>;
using Pong = Signal<Kind::Pong>;
using BuyPowerUp = Signal<Kind::BuyPowerUp>;
using UsePowerUp = Signal<Kind::UsePowerUp>;

// The kinds, in the order of their codes.

struct LoginRequest {
    static constexpr Kind kind = Kind::LoginRequest;
    std::string nickname; // at most 19 characters
    std::uint8_t version = protocolVersion;
    std::string password; // at most 19 characters
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.chars(0, 20, r.nickname);
        v.u8(20, r.version);
        v.chars(21, 20, r.password);
    }
    bool operator==(const LoginRequest&) const = default;
};

struct Login {
    static constexpr Kind kind = Kind::Login;
    std::uint8_t result = 0; // 0 accepted .. 5 accepted as a spectator client
    std::uint8_t playerId = 0;
    BallState ball;
    std::uint8_t version = protocolVersion;
    std::uint8_t gameOver = 0;
    std::uint8_t adminId = 255;
    std::vector<PlayerEntry> players; // at most 32 are sent
    std::vector<MineEntry> mines;     // at most 255 are sent
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.result);
        v.u8(1, r.playerId);
        v.record(4, r.ball);
        v.u8(24, r.version);
        v.u8(25, r.gameOver);
        v.u8(26, r.adminId);
        const std::size_t mineCountAt = v.list(loginPlayerCountOffset, loginPlayersOffset, r.players, maxLoginPlayers);
        v.list(mineCountAt, mineCountAt + 4, r.mines, maxLoginMines);
    }
    bool operator==(const Login&) const = default;
};

struct ChangeTeam {
    static constexpr Kind kind = Kind::ChangeTeam;
    std::uint8_t team = 0; // 0 spectator, 1..4
    template <class V, class R> static void fields(V& v, R& r) { v.u8(0, r.team); }
    bool operator==(const ChangeTeam&) const = default;
};

struct SRChangeTeam {
    static constexpr Kind kind = Kind::SRChangeTeam;
    std::uint8_t result = 0;
    template <class V, class R> static void fields(V& v, R& r) { v.u8(0, r.result); }
    bool operator==(const SRChangeTeam&) const = default;
};

struct SCChangeTeam {
    static constexpr Kind kind = Kind::SCChangeTeam;
    std::uint8_t id = 0;
    std::uint8_t team = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.u8(1, r.team);
    }
    bool operator==(const SCChangeTeam&) const = default;
};

struct NewPlayer {
    static constexpr Kind kind = Kind::NewPlayer;
    std::uint8_t id = 0;
    std::string name; // at most 31 characters
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.chars(1, 32, r.name);
    }
    bool operator==(const NewPlayer&) const = default;
};

struct PlayerDead {
    static constexpr Kind kind = Kind::PlayerDead;
    std::uint8_t id = 0;
    float angle = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.f32(4, r.angle);
    }
    bool operator==(const PlayerDead&) const = default;
};

struct PlayerQuit {
    static constexpr Kind kind = Kind::PlayerQuit;
    std::uint8_t id = 0;
    template <class V, class R> static void fields(V& v, R& r) { v.u8(0, r.id); }
    bool operator==(const PlayerQuit&) const = default;
};

struct SetSpeed {
    static constexpr Kind kind = Kind::SetSpeed;
    float speed = 0;
    template <class V, class R> static void fields(V& v, R& r) { v.f32(0, r.speed); }
    bool operator==(const SetSpeed&) const = default;
};

struct AddSpeed {
    static constexpr Kind kind = Kind::AddSpeed;
    float delta = 0;
    template <class V, class R> static void fields(V& v, R& r) { v.f32(0, r.delta); }
    bool operator==(const AddSpeed&) const = default;
};

struct PlayerPos {
    static constexpr Kind kind = Kind::PlayerPos;
    std::uint8_t id = 0;
    float angle = 0;
    float speed = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.f32(4, r.angle);
        v.f32(8, r.speed);
    }
    bool operator==(const PlayerPos&) const = default;
};

struct Ball {
    static constexpr Kind kind = Kind::Ball;
    BallState state;
    std::uint8_t wall = 0; // 1 when the ball has just bounced off the outer wall
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.record(0, r.state);
        v.u8(20, r.wall);
    }
    bool operator==(const Ball&) const = default;
};

struct Jump {
    static constexpr Kind kind = Kind::Jump;
    std::uint8_t id = 0;
    std::uint8_t phase = 0; // 0 started, 1 landed on another paddle, 2 over
    float angle = 0;
    float speed = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.u8(1, r.phase);
        v.f32(4, r.angle);
        v.f32(8, r.speed);
    }
    bool operator==(const Jump&) const = default;
};

struct PlayerStun {
    static constexpr Kind kind = Kind::PlayerStun;
    std::uint8_t id = 0;
    std::uint8_t stunned = 0;
    float angle = 0;
    float speed = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.u8(1, r.stunned);
        v.f32(4, r.angle);
        v.f32(8, r.speed);
    }
    bool operator==(const PlayerStun&) const = default;
};

struct BallHit {
    static constexpr Kind kind = Kind::BallHit;
    std::uint8_t id = 0;
    std::int16_t lives = 0;
    std::uint8_t team = 0; // team in play after the hit
    std::uint8_t points = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.i16(2, r.lives);
        v.u8(4, r.team);
        v.u8(5, r.points);
    }
    bool operator==(const BallHit&) const = default;
};

struct Lostball {
    static constexpr Kind kind = Kind::Lostball;
    std::uint8_t team = 0;
    std::int16_t damage = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.team);
        v.i16(2, r.damage);
    }
    bool operator==(const Lostball&) const = default;
};

struct GameOver {
    static constexpr Kind kind = Kind::GameOver;
    std::uint8_t winner = 0; // 0 draw
    std::uint8_t bestPlayer = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.winner);
        v.u8(1, r.bestPlayer);
    }
    bool operator==(const GameOver&) const = default;
};

struct NewRound {
    static constexpr Kind kind = Kind::NewRound;
    std::uint8_t lives = 0;
    template <class V, class R> static void fields(V& v, R& r) { v.u8(0, r.lives); }
    bool operator==(const NewRound&) const = default;
};

struct Brake {
    static constexpr Kind kind = Kind::Brake;
    std::uint8_t pressed = 0;
    template <class V, class R> static void fields(V& v, R& r) { v.u8(0, r.pressed); }
    bool operator==(const Brake&) const = default;
};

struct PlayerState {
    static constexpr Kind kind = Kind::PlayerState;
    std::uint8_t id = 0;
    std::uint8_t brake = 0;
    float angle = 0;
    float speed = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.u8(1, r.brake);
        v.f32(4, r.angle);
        v.f32(8, r.speed);
    }
    bool operator==(const PlayerState&) const = default;
};

struct PlayerJoin {
    static constexpr Kind kind = Kind::PlayerJoin;
    std::uint8_t id = 0;
    std::uint8_t team = 0;
    std::int16_t lives = 0;
    float angle = 0;
    float speed = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.u8(1, r.team);
        v.i16(2, r.lives);
        v.f32(4, r.angle);
        v.f32(8, r.speed);
    }
    bool operator==(const PlayerJoin&) const = default;
};

struct RemoveAI {
    static constexpr Kind kind = Kind::RemoveAI;
    std::uint8_t team = 0;
    std::uint8_t difficulty = 0; // 1..3, 255 any
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.team);
        v.u8(1, r.difficulty);
    }
    bool operator==(const RemoveAI&) const = default;
};

struct AddAI {
    static constexpr Kind kind = Kind::AddAI;
    std::uint8_t team = 0;
    std::uint8_t difficulty = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.team);
        v.u8(1, r.difficulty);
    }
    bool operator==(const AddAI&) const = default;
};

// Chat texts travel as a length byte and that many characters, without a
// terminator; encoding cuts a text to 255 characters.
struct SendChat {
    static constexpr Kind kind = Kind::SendChat;
    std::string text;
    template <class V, class R> static void fields(V& v, R& r) { v.text(0, r.text); }
    bool operator==(const SendChat&) const = default;
};

struct Chat {
    static constexpr Kind kind = Kind::Chat;
    std::uint8_t sender = 255; // 255 the server itself
    std::string text;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.sender);
        v.text(1, r.text);
    }
    bool operator==(const Chat&) const = default;
};

struct SCChangeTeamBeforeDead {
    static constexpr Kind kind = Kind::SCChangeTeamBeforeDead;
    std::uint8_t id = 0;
    std::uint8_t team = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.u8(1, r.team);
    }
    bool operator==(const SCChangeTeamBeforeDead&) const = default;
};

struct AdminPlayer {
    static constexpr Kind kind = Kind::AdminPlayer;
    std::uint8_t id = 255;
    template <class V, class R> static void fields(V& v, R& r) { v.u8(0, r.id); }
    bool operator==(const AdminPlayer&) const = default;
};

struct Scores {
    static constexpr Kind kind = Kind::Scores;
    std::array<std::int16_t, 4> gamesWon{}; // teams 1..4
    template <class V, class R> static void fields(V& v, R& r)
    {
        for (std::size_t team = 0; team < 4; ++team)
            v.i16(2 * team, r.gamesWon[team]);
    }
    bool operator==(const Scores&) const = default;
};

struct BounceDamage {
    static constexpr Kind kind = Kind::BounceDamage;
    std::uint8_t loser = 0; // the player that lost a life
    std::uint8_t jumper = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.loser);
        v.u8(1, r.jumper);
    }
    bool operator==(const BounceDamage&) const = default;
};

struct PowerUpBought {
    static constexpr Kind kind = Kind::PowerUpBought;
    std::uint8_t id = 0;
    std::uint8_t powerUp = 0; // 1 teleport, 2 mine, 3 flashbang
    std::uint8_t points = 0;  // left to the player's team
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.u8(1, r.powerUp);
        v.u8(3, r.points);
    }
    bool operator==(const PowerUpBought&) const = default;
};

struct PowerUpUsed {
    static constexpr Kind kind = Kind::PowerUpUsed;
    std::uint8_t id = 0;
    std::uint8_t powerUp = 0;
    std::uint8_t usesLeft = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.u8(1, r.powerUp);
        v.u8(2, r.usesLeft);
    }
    bool operator==(const PowerUpUsed&) const = default;
};

struct Flashbang {
    static constexpr Kind kind = Kind::Flashbang;
    std::uint8_t thrower = 0;
    std::uint8_t on = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.thrower);
        v.u8(1, r.on);
    }
    bool operator==(const Flashbang&) const = default;
};

struct Teleport {
    static constexpr Kind kind = Kind::Teleport;
    std::uint8_t id = 0;
    std::uint8_t phase = 0; // 0..3
    float angle = 0;        // the new angle in phase 2
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.u8(1, r.phase);
        v.f32(4, r.angle);
    }
    bool operator==(const Teleport&) const = default;
};

struct MineExplosion {
    static constexpr Kind kind = Kind::MineExplosion;
    std::uint8_t id = 0;
    std::int16_t lives = 0; // after the hit
    float angle = 0;
    float speed = 0;
    float mineAngle = 0;
    template <class V, class R> static void fields(V& v, R& r)
    {
        v.u8(0, r.id);
        v.i16(2, r.lives);
        v.f32(4, r.angle);
        v.f32(8, r.speed);
        v.f32(12, r.mineAngle);
    }
    bool operator==(const MineExplosion&) const = default;
};

// Every record type, one per kind, in the order of the codes.
using AllRecords = std::tuple<LoginRequest, Login, ChangeTeam, SRChangeTeam, SCChangeTeam, NewPlayer, PlayerDead,
                              PlayerQuit, SetSpeed, AddSpeed, PlayerPos, Ball, RequestJump, Jump, PlayerStun, BallHit,
                              Lostball, GameOver, NewRound, StartGame, Shutdown, Brake, PlayerState, RequestBall,
                              PlayerJoin, RemoveAI, AddAI, SendChat, Chat, SCChangeTeamBeforeDead, AdminPlayer,
                              RequestScores, Scores, BounceDamage, Ping, Pong, BuyPowerUp, PowerUpBought, UsePowerUp,
                              PowerUpUsed, Flashbang, Teleport, Mine, MineExplosion>;

// Calls f.template operator()<R>() with the record type R of `kind`
// (for code that handles every kind alike, such as tests).
template <class F> void withRecordType(Kind kind, F&& f)
{
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((std::tuple_element_t<I, AllRecords>::kind == kind &&
                (f.template operator()<std::tuple_element_t<I, AllRecords>>(), true)) ||
               ...);
    }(std::make_index_sequence<std::tuple_size_v<AllRecords>>{});
}

namespace detail {

// Writes fields into a payload at `base` + offset, growing it as needed.
class Writer {
public:
    explicit Writer(net::Bytes& out, std::size_t base = 0) : out_(out), base_(base) {}
    void u8(std::size_t offset, std::uint8_t value);
    void constant(std::size_t offset, std::uint8_t value) { u8(offset, value); }
    void i16(std::size_t offset, std::int16_t value);
    void f32(std::size_t offset, float value);
    void chars(std::size_t offset, std::size_t size, const std::string& value);
    void text(std::size_t lengthOffset, const std::string& value);
    template <class R> void record(std::size_t offset, const R& value)
    {
        grow(offset + R::size); // trailing reserved bytes included
        Writer inner(out_, base_ + offset);
        R::fields(inner, value);
    }
    // A count byte and up to maxCount records from `first` on; returns the
    // offset behind the last record.
    template <class R>
    std::size_t list(std::size_t countOffset, std::size_t first, const std::vector<R>& values, std::size_t maxCount)
    {
        const std::size_t count = values.size() < maxCount ? values.size() : maxCount;
        u8(countOffset, static_cast<std::uint8_t>(count));
        grow(first);
        for (std::size_t i = 0; i < count; ++i)
            record(first + i * R::size, values[i]);
        return first + count * R::size;
    }

private:
    void grow(std::size_t end);
    std::uint8_t* at(std::size_t offset, std::size_t width);
    net::Bytes& out_;
    std::size_t base_;
};

// Reads fields of a payload at `base` + offset; the first field that is out
// of the payload or not finite sets problem().
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in, std::size_t base = 0) : in_(in), base_(base) {}
    void u8(std::size_t offset, std::uint8_t& value);
    void constant(std::size_t, std::uint8_t) {}
    void i16(std::size_t offset, std::int16_t& value);
    void f32(std::size_t offset, float& value);
    void chars(std::size_t offset, std::size_t size, std::string& value);
    void text(std::size_t lengthOffset, std::string& value);
    template <class R> void record(std::size_t offset, R& value)
    {
        Reader inner(in_, base_ + offset);
        R::fields(inner, value);
        fail(inner.problem_);
    }
    template <class R>
    std::size_t list(std::size_t countOffset, std::size_t first, std::vector<R>& values, std::size_t maxCount)
    {
        std::uint8_t count = 0;
        u8(countOffset, count);
        if (count > maxCount) {
            fail(Problem::CountTooLarge);
            return first;
        }
        values.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            record(first + i * R::size, values[i]);
        return first + count * R::size;
    }
    Problem problem() const { return problem_; }

private:
    void fail(Problem problem);
    const std::uint8_t* at(std::size_t offset, std::size_t width);
    std::span<const std::uint8_t> in_;
    std::size_t base_;
    Problem problem_ = Problem::Ok;
};

} // namespace detail

template <class R> net::Bytes encode(const R& record)
{
    net::Bytes out(info(R::kind).length, 0);
    detail::Writer writer(out);
    R::fields(writer, record);
    return out;
}

// The record of a payload, or nothing when a check fails (see the top of this
// file); `problem`, when given, receives the reason.
template <class R> std::optional<R> decode(std::span<const std::uint8_t> payload, Problem* problem = nullptr)
{
    Problem found = checkLength(R::kind, payload);
    R record{};
    if (found == Problem::Ok) {
        detail::Reader reader(payload);
        R::fields(reader, record);
        found = reader.problem();
    }
    if (problem)
        *problem = found;
    if (found != Problem::Ok)
        return std::nullopt;
    return record;
}

// decode, logging a dropped payload with the sender's description (a peer
// address; empty when there is none to name).
template <class R> std::optional<R> decodeOrLog(std::span<const std::uint8_t> payload, std::string_view from = {})
{
    Problem problem = Problem::Ok;
    std::optional<R> record = decode<R>(payload, &problem);
    if (!record)
        logDropped(R::kind, problem, payload, from);
    return record;
}

} // namespace msg
