// The lobby's chat thread against Debian's ngircd on loopback, with a bot in
// the channel.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/lobby/chat_thread.h"
#include "tests/fakes/irc_bot.h"
#include "tests/fakes/ngircd_runner.h"

namespace {

using lobby::ChatLine;
using testing_support::IrcBot;
using testing_support::NgircdRunner;
using namespace std::chrono_literals;

// Runs the chat thread against a real server started by the NgircdRunner member and reads what it
// shows from box.
class NgircdChatTest : public testing::Test {
protected:
    void start()
    {
        {
            // The settings are written under listMutex before the thread exists, because run()
            // takes them from shared.
            std::lock_guard lock(shared.listMutex);
            shared.chat = lobby::ChatSettings{"127.0.0.1", "#floetest", "fc_", std::to_string(ngircd.port()), 16};
        }
        chat = std::make_unique<lobby::cIRCThread>(shared, box, "Player", "example.org");
        thread = std::thread([this] { chat->run(); });
    }
    std::chrono::milliseconds stopAndJoin()
    {
        const auto begin = std::chrono::steady_clock::now();
        chat->stop();
        thread.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    void TearDown() override
    {
        // A test that fails before stopAndJoin leaves the thread running, and destroying a
        // joinable std::thread would terminate the process.
        if (thread.joinable())
            stopAndJoin();
    }
    // Polls every 5 ms. Pending lines are moved into the history before the prefix match (rfind at
    // 0). The pointer refers into box, and nullptr means the limit passed.
    const ChatLine* waitForLine(const std::string& start, std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            box.takePending();
            for (const ChatLine& line : box.lines()) {
                if (line.text.rfind(start, 0) == 0)
                    return &line;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return nullptr;
            std::this_thread::sleep_for(5ms);
        }
    }

    NgircdRunner ngircd;
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    std::unique_ptr<lobby::cIRCThread> chat;
    std::thread thread;
};

TEST_F(NgircdChatTest, JoinsTalksFollowsTheChannelAndQuits)
{
    // The bot joins first, so the names list sent after the join already holds it, and the own
    // nick appears without the "fc_" prefix.
    IrcBot bot(ngircd.port(), "bot", "#floetest");
    start();
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    EXPECT_TRUE(chat->connected);
    ASSERT_TRUE(bot.waitFor(":fc_Player!"));
    const ChatLine* names = waitForLine("Users in chat:");
    ASSERT_NE(names, nullptr);
    EXPECT_NE(names->text.find(" bot"), std::string::npos) << names->text;
    EXPECT_NE(names->text.find(" Player"), std::string::npos) << names->text;

    bot.say("hello lobby");
    const ChatLine* hello = waitForLine("hello lobby");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->nick, "bot");
    EXPECT_EQ(hello->colour, lobby::otherLineColour);

    // Three lines sent back to back must reach the bot in order. This is checked from its raw
    // PRIVMSG lines once the last one has arrived.
    for (const std::string text : {"a", "b", "c"})
        EXPECT_TRUE(chat->sendChatLine(text));
    ASSERT_TRUE(bot.waitFor("PRIVMSG #floetest :c"));
    std::vector<std::string> got;
    for (const std::string& line : bot.lines()) {
        if (line.rfind(":fc_Player!", 0) == 0 && line.find(" PRIVMSG #floetest :") != std::string::npos)
            got.push_back(line.substr(line.find(" :") + 2));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));

    bot.send("NICK bot2");
    EXPECT_TRUE(waitForLine("bot is now known as bot2"));
    bot.send("PART #floetest");
    EXPECT_TRUE(waitForLine("bot2 left the chat!"));
    bot.send("JOIN #floetest");
    EXPECT_TRUE(waitForLine("bot2 joined the chat!"));

    // At most a poll and the QUIT's linger (600 ms), with room for a busy
    // machine: far below the connect timeout's 10 s.
    const std::chrono::milliseconds took = stopAndJoin();
    EXPECT_LT(took, 2000ms);
    // After the join, the bot must see the thread's QUIT within a second.
    EXPECT_TRUE(bot.waitFor(":fc_Player!", 1s));
    EXPECT_TRUE(bot.waitFor(" QUIT ", 1s));
}

TEST_F(NgircdChatTest, ATakenNicknameGivesTheNextOne)
{
    // The holder takes fc_Player first, so the server refuses that nick and the thread falls back
    // to fc_Player_.
    IrcBot holder(ngircd.port(), "fc_Player", "#floetest");
    start();
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    EXPECT_TRUE(holder.waitFor(":fc_Player_!"));
    // Shown without the prefix, as the server now knows it.
    EXPECT_TRUE(chat->sendChatLine("mine"));
    const ChatLine* own = waitForLine("mine");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->nick, "Player_");
}

TEST_F(NgircdChatTest, AKilledServerIsALostConnection)
{
    start();
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    ngircd.kill();
    // A killed server must show the loss line in the info colour, clear connected and make sends
    // fail, so the caller keeps the typed text.
    const ChatLine* lost = waitForLine("Connection to chat lost!");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->colour, lobby::chatInfoColour);
    EXPECT_FALSE(chat->connected);
    EXPECT_FALSE(chat->sendChatLine("kept in the input"));
    EXPECT_LT(stopAndJoin(), 1000ms); // a poll (100 ms), no linger
}

} // namespace
