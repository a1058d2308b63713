#pragma once
// What a running process has used so far, read from /proc.
#include <sys/types.h>

namespace bench {

// User plus system time of the whole process (every thread), in seconds.
double cpuSeconds(pid_t pid);
// Voluntary and involuntary context switches of all its threads.
long long contextSwitches(pid_t pid);
// Resident memory in MB.
double residentMb(pid_t pid);
// The most resident memory it has had so far, in MB.
double peakResidentMb(pid_t pid);
// Bytes it has read so far (files, sockets and pipes, cached or not).
double bytesRead(pid_t pid);

} // namespace bench
