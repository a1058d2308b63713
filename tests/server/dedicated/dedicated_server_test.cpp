/*
 * Runs the dedicated server as a child process through ServerProcess and checks from outside what
 * it prints, its exit code, the configuration file it leaves in its directory, and what logged-in
 * ScriptClients receive. A test that needs a particular port or option writes Floeclash.xml into
 * the server's directory before start(). It waits for "is running!" before it talks to the server,
 * and then ends it with a stop signal or lets the start fail by itself. Ports come from freePort()
 * or from a socket the test binds itself, so a test can either cause a bind conflict or avoid one.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

using testing_support::freePort;
using testing_support::ScriptClient;
using testing_support::ServerProcess;

namespace {

// Builds the one-element configuration: port 4000 with more = password="x" gives <server
// port="4000" password="x"/>. With the default empty more, a space is left before the slash.
std::string configWithPort(std::uint16_t port, const std::string& more = "")
{
    return "<server port=\"" + std::to_string(port) + "\" " + more + "/>";
}

// The default port stays untouched: the test holds it (or finds it held), so
// the first start writes the defaults, tries that port and ends there.
TEST(DedicatedServer, FirstStartWritesTheDefaultsAndTriesTheDefaultPort)
{
    // listen is called only if this bind succeeds. blocker is closed only after the server has
    // exited, so the port stays taken for the server's whole start.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(8738);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        ::listen(blocker, 1);

    ServerProcess server;
    server.start();
    EXPECT_EQ(server.waitForExit(), 1);
    // rfind with position 0 can only match at the start, so this checks that the output begins
    // with these three lines; the reason text after "Could not start server: " is left open.
    EXPECT_EQ(server.output().rfind("Starting Dedicated Server...\nNo Config File found, creating a new one\n"
                                    "Could not start server: ",
                                    0),
              0u)
        << server.output();
    EXPECT_NE(server.output().find("8738"), std::string::npos) << server.output();
    // The defaults are written before the bind is tried, so the file exists and names 8738 even
    // though the start failed.
    EXPECT_NE(server.readFile("Floeclash.xml").find("port=\"8738\""), std::string::npos);
    ::close(blocker);
}

TEST(DedicatedServer, EveryStopSignalSendsShutdownToEveryClientAndExitsZero)
{
    // Each signal gets a fresh server and a fresh free port, so one run's shutdown cannot affect
    // the next.
    for (const int stopSignal : {SIGINT, SIGTERM, SIGHUP}) {
        ServerProcess server;
        const std::uint16_t port = freePort();
        server.writeFile("Floeclash.xml", configWithPort(port));
        server.start();
        // Connecting only after "is running!" keeps the clients from racing the server's listen.
        ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();
        ScriptClient a;
        ScriptClient b;
        ASSERT_TRUE(a.connect(port));
        ASSERT_TRUE(b.connect(port));
        ASSERT_TRUE(a.login("Alice"));
        ASSERT_TRUE(b.login("Bob"));
        // Both clients are logged in before the signal, so the shutdown has to reach each of them
        // and close each connection before the server exits with 0.
        server.signal(stopSignal);
        for (ScriptClient* c : {&a, &b}) {
            EXPECT_TRUE(c->waitFor(msg::Kind::Shutdown)) << stopSignal;
            EXPECT_TRUE(c->waitForClose()) << stopSignal;
        }
        EXPECT_EQ(server.waitForExit(), 0) << stopSignal;
    }
}

TEST(DedicatedServer, PortInUseEndsWithAnErrorAndExitCodeOne)
{
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    // sin_port was left at 0, so the kernel chose a free port; getsockname reads back that port,
    // and the server is configured to use the same one.
    socklen_t size = sizeof address;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &size);

    ServerProcess server;
    server.writeFile("Floeclash.xml", configWithPort(ntohs(address.sin_port)));
    server.start();
    EXPECT_EQ(server.waitForExit(), 1);
    EXPECT_NE(server.output().find("Could not start server: "), std::string::npos) << server.output();
    // No "is running" line: the failed bind ends the start before the server announces itself.
    EXPECT_EQ(server.output().find("is running"), std::string::npos);
    ::close(blocker);
}

// Anything but a regular file is an unreadable configuration: a FIFO would
// block the start waiting for a writer. The file stays as it was.
TEST(DedicatedServer, AConfigurationThatIsNoRegularFileStopsTheStart)
{
    ServerProcess server;
    const std::filesystem::path fifo = server.directory() / "Floeclash.xml";
    // The named pipe takes the configuration's path before the start, so the server finds a
    // Floeclash.xml that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    server.start();
    // The explicit five-second wait puts a limit on the case where the server would block on the
    // pipe.
    EXPECT_EQ(server.waitForExit(std::chrono::seconds(5)), 1) << server.output();
    EXPECT_NE(server.output().find("Could not start server: Cannot read Floeclash.xml: not a regular file\n"),
              std::string::npos)
        << server.output();
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(DedicatedServer, AutoRecordingFollowsTheCommandLine)
{
    // These rows show how the command-line words are matched: "record" and "recording" switch
    // recording on, while "Record" and no words at all leave it off.
    const struct {
        std::vector<std::string> words;
        bool on;
    } cases[] = {{{"record", "this"}, true}, {{"Record"}, false}, {{"recording"}, true}, {{}, false}};
    for (const auto& c : cases) {
        ServerProcess server;
        server.writeFile("Floeclash.xml", configWithPort(freePort()));
        server.start(c.words);
        ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();
        // The presence of the line is compared with the row's flag, so a line printed when it
        // should be off fails as well.
        EXPECT_EQ(server.output().find("Auto replay recording on server enabled.\n") != std::string::npos, c.on)
            << server.output();
        server.signal(SIGTERM);
        EXPECT_EQ(server.waitForExit(), 0);
    }
}

TEST(DedicatedServer, LoginsAndLeavesAreLoggedWithoutControlCharactersOrPasswords)
{
    ServerProcess server;
    const std::uint16_t port = freePort();
    // A join password longer than a login can carry: the host still gets in
    // with its first 19 characters.
    server.writeFile("Floeclash.xml", configWithPort(port, "password=\"abcdefghijklmnopqrstuvwxy\""));
    server.start();
    ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();

    ScriptClient alice;
    ASSERT_TRUE(alice.connect(port));
    // A wrong password comes first, and this server answers it with result 4. The same connection
    // then logs in again.
    const auto wrong = alice.login("Al\x1b[2Jice", "guess-word");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->result, 4);
    const auto right = alice.login("Al\x1b[2Jice", "abcdefghijklmnopqrs");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->result, 0);
    EXPECT_EQ(right->players.at(0).name, "Al\x1b[2Jice"); // stored as sent
    alice.close();
    // Waiting for the disconnect line makes sure the whole session has been printed before the
    // output is read.
    ASSERT_TRUE(server.waitForOutput("Computer 127.0.0.1 disconnected\n")) << server.output();

    const std::string out = server.output();
    EXPECT_NE(out.find("A computer connected from 127.0.0.1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Client Login - client submitted wrong password\n"), std::string::npos) << out;
    // In the log, the nickname's escape byte appears as '?' and the rest of the name is unchanged.
    EXPECT_NE(out.find("Client JoinGame - Nickname: Al?[2Jice\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    // Neither the wrong password nor the accepted one may appear anywhere in the log.
    EXPECT_EQ(out.find("guess-word"), std::string::npos);
    EXPECT_EQ(out.find("abcdefghijklmnopqrs"), std::string::npos);
    server.signal(SIGINT);
    EXPECT_EQ(server.waitForExit(), 0);
}

} // namespace
