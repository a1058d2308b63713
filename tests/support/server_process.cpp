/*
 * Gives each server run its own temporary directory, named from the test's process id and a
 * counter. start forks, sends the child's standard output and error to stdout.txt in that
 * directory, changes into it and execs the server binary, so output() re-reads that file on every
 * call. waitForOutput and waitForExit poll through pumpUntil, so the test's own sessions keep
 * running while they wait. The destructor kills and reaps a child that is still running.
 */
#include "tests/support/server_process.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/end_with_parent.h"
#include "tests/support/script_client.h"

#ifndef FLOECLASH_SERVER_BINARY
#error "FLOECLASH_SERVER_BINARY must name the floeclash-server program"
#endif

namespace testing_support {

ServerProcess::ServerProcess()
{
    static int counter = 0;
    directory_ = std::filesystem::temp_directory_path() /
                 ("floeclash-server-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // Clears whatever an earlier run with the same process id and counter left there.
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
}

ServerProcess::~ServerProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void ServerProcess::writeFile(const std::string& name, const std::string& text) const
{
    std::ofstream(directory_ / name, std::ios::binary) << text;
}

std::string ServerProcess::readFile(const std::string& name) const
{
    std::ifstream in(directory_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ServerProcess::start(const std::vector<std::string>& arguments, const std::function<void()>& inChild)
{
    const std::string out = (directory_ / "stdout.txt").string();
    // Taken before the fork, so the child can tell whether this process has already ended.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        if (::chdir(directory_.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> argv;
        std::string program = FLOECLASH_SERVER_BINARY;
        argv.push_back(program.data());
        // execv needs writable char pointers, so the arguments are copied into strings the child
        // owns.
        std::vector<std::string> copies = arguments;
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Runs before inChild and exec, so the server dies with the test process even when the
        // test aborts.
        endWithParent(parent);
        if (inChild)
            inChild();
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

std::string ServerProcess::output() const { return readFile("stdout.txt"); }

bool ServerProcess::waitForOutput(const std::string& text, std::chrono::milliseconds limit)
{
    return pumpUntil([&] { return output().find(text) != std::string::npos; }, limit);
}

void ServerProcess::signal(int number) const
{
    if (pid_ > 0)
        ::kill(pid_, number);
}

int ServerProcess::waitForExit(std::chrono::milliseconds limit)
{
    int status = 0;
    // WNOHANG keeps each poll from blocking; status is read only once waitpid reports this child.
    const bool ended = pumpUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended)
        return -1;
    // Cleared so that the destructor neither kills nor reaps a process that is already gone.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::uint16_t freePort()
{
    // Binding to port zero lets the kernel choose a free port, which getsockname then reads back;
    // the socket is closed before the port is returned.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace testing_support
