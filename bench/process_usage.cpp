/*
 * Reads what a process has used from its text files under /proc/<pid>: CPU time from stat, context
 * switches from the status of each of its threads, memory from status and bytes read from io. Each
 * function opens its file anew on every call, and a missing file, process or field gives 0.
 */
#include "bench/process_usage.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

namespace {

std::string procFile(pid_t pid, const std::string& name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

} // namespace

double cpuSeconds(pid_t pid)
{
    std::ifstream in(procFile(pid, "stat"));
    std::string line;
    std::getline(in, line);
    // The command name sits in parentheses and may itself hold spaces or ')', so the last ')' is
    // searched for; the text after ") " starts at field 3.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 > line.size())
        return 0;
    std::istringstream fields(line.substr(nameEnd + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Counting from 3, fields 14 and 15 are utime and stime in clock ticks, e.g. 250 + 50 ticks at
    // 100 a second give 3.0 s.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long long contextSwitches(pid_t pid)
{
    long long switches = 0;
    std::error_code error;
    // The error_code makes a process that has gone away yield 0 switches instead of throwing.
    for (const auto& task : std::filesystem::directory_iterator(procFile(pid, "task"), error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                switches += std::stoll(line.substr(line.find(':') + 1));
    }
    return switches;
}

namespace {

double statusMb(pid_t pid, const std::string& field)
{
    std::ifstream in(procFile(pid, "status"));
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field))
            return std::stod(line.substr(field.size())) / 1024.0;
    return 0;
}

} // namespace

double residentMb(pid_t pid) { return statusMb(pid, "VmRSS:"); }

double peakResidentMb(pid_t pid) { return statusMb(pid, "VmHWM:"); }

double bytesRead(pid_t pid)
{
    std::ifstream in(procFile(pid, "io"));
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("rchar:"))
            return std::stod(line.substr(6));
    return 0;
}

} // namespace bench
