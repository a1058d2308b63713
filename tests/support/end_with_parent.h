#pragma once
// For a child that a test forks (an X server, a program under test): it is
// killed when the test process ends, however that ends; an abort skips the
// destructors that would end it. Call in the child between fork and exec,
// with the test process's id taken before the fork; only async-signal-safe
// calls. The signal comes when the forking thread ends, so fork from the
// thread that runs the tests.
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace testing_support {

inline void endWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the call above took effect.
    if (::getppid() != parent)
        ::_exit(127);
}

} // namespace testing_support
