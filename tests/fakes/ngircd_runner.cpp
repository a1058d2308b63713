/*
 * Runs ngircd in the foreground from a configuration written to a fresh temporary directory,
 * listening on a loopback port found by binding port 0. The constructor forks and execs the
 * server, then probes the port with connect every 20 ms until it accepts, the child exits, or five
 * seconds pass. kill() sends SIGKILL, reaps the child and sets pid_ to -1, so a second call,
 * including the destructor's, does nothing. The destructor then removes the directory, ignoring
 * errors.
 */
#include "tests/fakes/ngircd_runner.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/end_with_parent.h"

namespace testing_support {
namespace {

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Binds port 0 so the kernel picks a free port, reads that port back and closes the socket. The
// port is free only at that moment; ngircd binds it later.
std::uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// True when a TCP connection to the port succeeds; the probe connection is closed at once.
bool accepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

NgircdRunner::NgircdRunner()
{
    // The pid and a steady-clock count make the directory name differ between processes and
    // between runners in one process.
    dir_ = std::filesystem::temp_directory_path() / ("floeclash-ngircd-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir_);
    port_ = freePort();
    const std::filesystem::path config = dir_ / "ngircd.conf";
    // The pid file sits inside dir_, so remove_all in the destructor removes it too. Ports uses
    // the port chosen just above.
    std::ofstream(config) << "[Global]\n"
                             "Name = irc.floeclash.test\n"
                             "Info = Floeclash test server\n"
                             "Listen = 127.0.0.1\n"
                             "Ports = " << port_ << "\n"
                             "PidFile = " << (dir_ / "ngircd.pid").string() << "\n"
                             "ServerUID = root\n"
                             "ServerGID = root\n"
                             "MotdPhrase = Floeclash tests\n"
                             "[Limits]\n"
                             "MaxNickLength = 16\n"
                             "[Options]\n"
                             "PAM = no\n"
                             "Ident = no\n"
                             "DNS = no\n"
                             "RequireAuthPing = no\n"
                             "[Channel]\n"
                             "Name = #floetest\n"
                             "Modes = tn\n";
    // The parent's pid is taken before fork, because getpid in the child returns the child's own
    // pid.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        testing_support::endWithParent(parent);
        ::execlp("ngircd", "ngircd", "-n", "-f", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Only the parent reaches this check, since the child either execs or exits.
    if (pid_ < 0)
        throw std::runtime_error("NgircdRunner: cannot fork");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!accepts(port_)) {
        int status = 0;
        // A child that already exited has been reaped here, so pid_ is cleared to keep kill() from
        // signalling or waiting on a pid that is no longer this child.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("NgircdRunner: ngircd ended at start");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill();
            throw std::runtime_error("NgircdRunner: ngircd takes no connections");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

NgircdRunner::~NgircdRunner()
{
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void NgircdRunner::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

} // namespace testing_support
