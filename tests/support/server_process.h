#pragma once
// Runs the real floeclash-server in a fresh temporary directory with its
// standard output captured to a file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

class ServerProcess {
public:
    // A new empty working directory; nothing runs yet.
    ServerProcess();
    // Kills a process still running and removes the directory.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    void writeFile(const std::string& name, const std::string& text) const;
    std::string readFile(const std::string& name) const;

    // `inChild` runs in the new process just before the program replaces it
    // (only async-signal-safe calls belong there).
    void start(const std::vector<std::string>& arguments = {}, const std::function<void()>& inChild = {});
    // Waits (pumping the test's sessions) until the output holds `text`.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::string output() const;
    void signal(int number) const;
    pid_t pid() const { return pid_; }
    // Waits for the process to end; its exit code, or -1 when it did not end
    // in time or ended by a signal.
    int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    std::filesystem::path directory_;
    pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
std::uint16_t freePort();

} // namespace testing_support
