/*
 * Runs a program as a child process for the end-to-end tests. The constructor builds the
 * environment and argument arrays in the parent and forks. The child then reads stdin from
 * /dev/null, writes stdout and stderr to files in the output directory, and calls execve.
 * running() polls with WNOHANG and keeps the status once the child is reaped, and waitForOutput,
 * waitForExit, kill and the destructor all go through it. Output is only read back from the files,
 * so waiting for text means polling them.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tests/support/end_with_parent.h"

extern char** environ;

namespace e2e {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const Options& options)
    : stdoutFile_(options.outputDirectory / "stdout.txt"), stderrFile_(options.outputDirectory / "stderr.txt")
{
    // The environment starts as a copy of the parent's. Names in unsetEnvironment are removed next
    // and setEnvironment is applied last, so a name listed in both ends up set. Entries without
    // '=' are dropped.
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos)
            environment[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const std::string& name : options.unsetEnvironment)
        environment.erase(name);
    for (const auto& [name, value] : options.setEnvironment)
        environment[name] = value;

    std::vector<std::string> envStrings;
    for (const auto& [name, value] : environment)
        envStrings.push_back(name + "=" + value);
    // envp and argv point into the buffers of envStrings and argStrings, so those vectors must
    // stay untouched until execve. All of it is built before fork, so the child only opens files
    // and execs.
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    // execve does no PATH search and uses argv[0] as the path, so `program` must name the file
    // itself; findProgram can supply it.
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::string cwd = options.workingDirectory.string();
    const std::string out = stdoutFile_.string(), err = stderrFile_.string();
    // The parent's pid is taken before fork, because getpid in the child would return the child's
    // own pid.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nullFd = open("/dev/null", O_RDONLY);
        // Any failure in the child exits with 127, which waitForExit then reports as that exit
        // code; nothing is thrown back across the fork.
        if (outFd < 0 || errFd < 0 || nullFd < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        dup2(nullFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        setpgid(0, 0);
        testing_support::endWithParent(parent);
        // execve returns only on failure. _exit then ends the child without running the parent's
        // atexit handlers or flushing its copied buffers.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    if (running())
        kill();
}

std::string ChildProcess::standardOutput() const { return readFile(stdoutFile_); }
std::string ChildProcess::standardError() const { return readFile(stderrFile_); }

// Once waitpid reaps the child, status_ holds its status and reaped_ stops any later waitpid on
// that pid.
bool ChildProcess::running()
{
    if (reaped_ || pid_ <= 0)
        return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_)
        reaped_ = true;
    return !reaped_;
}

// After the child exits, the output is checked once more, so text written just before exit still
// counts. The function returns false at the deadline.
bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (standardOutput().find(text) != std::string::npos)
            return true;
        if (!running())
            return standardOutput().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Returns nullopt both on timeout and when the child ended by a signal rather than an exit, as
// after kill().
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status_))
        return WEXITSTATUS(status_);
    return std::nullopt;
}

void ChildProcess::kill()
{
    if (!running())
        return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path makeTempDirectory(const std::string& prefix)
{
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs the string's writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` lets the directory after the last ':' be tried. An empty entry gives the bare name,
    // which access checks relative to the working directory. An empty string means no match.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

} // namespace e2e
