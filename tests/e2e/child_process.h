#pragma once
// A program started by a test: its own working directory and environment,
// standard output and error captured to files, every wait bounded.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

class ChildProcess {
public:
    struct Options {
        std::filesystem::path workingDirectory;
        std::map<std::string, std::string> setEnvironment; // added or replaced
        std::vector<std::string> unsetEnvironment;
        std::filesystem::path outputDirectory;              // stdout.txt and stderr.txt go here
    };

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const Options& options);
    // Kills a process that still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string standardOutput() const;
    std::string standardError() const;

    // Polls until stdout holds `text`; false when the limit passed or the
    // process ended first.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit);
    // The exit code, or nothing when it did not end in time or a signal ended it.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    bool running();
    void kill();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::filesystem::path stdoutFile_, stderrFile_;
};

// Reads a whole file; empty when it does not exist.
std::string readFile(const std::filesystem::path& path);
// A fresh empty directory under the system's temporary directory.
std::filesystem::path makeTempDirectory(const std::string& prefix);
// The full path of a program found in PATH, or empty.
std::string findProgram(const std::string& name);

} // namespace e2e
