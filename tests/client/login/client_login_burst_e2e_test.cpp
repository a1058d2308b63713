// What a server sends right behind an accepted Login, in the same write,
// reaches the game view: the real game program under Xvfb joins a scripted
// server from a link.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "net/session.h"
#include "protocol/message_records.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/xvfb.h"

namespace {

using namespace std::chrono_literals;

// Accepts every login and sends a Ping in the same write as the reply;
// counts the Pongs.
class PingingServer {
public:
    PingingServer()
    {
        session_.startListen("0");
        session_.subscribe(msg::channelOf(msg::Kind::LoginRequest),
                           [](const net::Bytes&, const net::ConnectionHandle& from) {
                               msg::Login login;
                               login.adminId = 255;
                               // A handler's sends leave together, in one write.
                               from.send(msg::channelOf(msg::Kind::Login), msg::encode(login));
                               from.send(msg::channelOf(msg::Kind::Ping), msg::encode(msg::Ping{}));
                           });
        session_.subscribe(msg::channelOf(msg::Kind::Pong),
                           [this](const net::Bytes&, const net::ConnectionHandle&) { ++pongs; });
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(session_.listenPort()); }
    int pongs = 0;

private:
    net::Session session_{"Floeclash"};
};

TEST(LoginBurst, APingInTheSameWriteAsTheAcceptedLoginIsAnswered)
{
    if (!e2e::xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    PingingServer server;
    e2e::GameRun run("floeclash_login_burst", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
    run.writeConfig("<client nick=\"e2e\"/>");
    ASSERT_TRUE(run.start({"floeclash://" + server.address() + "/"}));
    ASSERT_TRUE(run.waitLog("cSceneLogin::onReciveLogin - Response: 0"));
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (server.pongs == 0 && std::chrono::steady_clock::now() < until)
        net::pumpEvents(10);
    EXPECT_EQ(server.pongs, 1);
}

} // namespace
