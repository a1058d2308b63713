// What an idle dedicated server costs: the real floeclash-server runs with no
// client for a while (30 s unless the first argument gives other seconds);
// its CPU share of one core and its wake-ups a second (context switches of
// all its threads, from /proc) are measured next to the same figures of a
// process that only sleeps 1 s at a time, in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef FLOECLASH_SERVER_BINARY
#error "FLOECLASH_SERVER_BINARY must name the floeclash-server program"
#endif

namespace {

struct Usage {
    double cpuSeconds = 0;
    long long switches = 0;
};

// utime + stime of the whole process, and the context switches of each of
// its threads.
Usage usageOf(pid_t pid)
{
    Usage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15)
            stime = std::atoll(field.c_str());
    }
    usage.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                usage.switches += std::atoll(line.substr(line.find(':') + 1).c_str());
    }
    return usage;
}

std::uint16_t freePort()
{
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

struct Measure {
    double cpuShare; // of one core
    double wakeupsPerSecond;
};

Measure measure(pid_t pid, int seconds)
{
    const Usage before = usageOf(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Usage after = usageOf(pid);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {(after.cpuSeconds - before.cpuSeconds) / elapsed,
            static_cast<double>(after.switches - before.switches) / elapsed};
}

void stop(pid_t pid)
{
    ::kill(pid, SIGINT);
    for (int i = 0; i < 300 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    char pattern[] = "/tmp/floeclash-idle-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    std::ofstream(folder / "Floeclash.xml") << "<server port=\"" << freePort() << "\" mode=\"1\"/>";

    const pid_t server = ::fork();
    if (server == 0) {
        if (::chdir(folder.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout))
            ::_exit(127);
        ::execl(FLOECLASH_SERVER_BINARY, FLOECLASH_SERVER_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        for (;;)
            ::sleep(1);
    }
    // Past the start: the announcer binds its discovery port after a second.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Measure serverFigures{};
    Measure sleeperFigures{};
    std::thread other([&] { sleeperFigures = measure(sleeper, seconds); });
    serverFigures = measure(server, seconds);
    other.join();
    stop(server);
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    std::filesystem::remove_all(folder);

    std::printf("idle_server over %d s\n", seconds);
    std::printf("  floeclash-server: %.3f %% of a core, %.1f wake-ups/s\n", serverFigures.cpuShare * 100,
                serverFigures.wakeupsPerSecond);
    std::printf("  1 s sleeper:      %.3f %% of a core, %.1f wake-ups/s\n", sleeperFigures.cpuShare * 100,
                sleeperFigures.wakeupsPerSecond);
    std::printf("  targets: at most 0.5 %% and 10 wake-ups/s (%s)\n",
                serverFigures.cpuShare <= 0.005 && serverFigures.wakeupsPerSecond <= 10 ? "met" : "missed");
    return 0;
}
