// floeclash-server when it cannot take over its stop signals: it says so and
// ends with exit code 1 before it reads its configuration or opens a port.
// The refusal comes from the kernel: a seccomp filter, set in the child just
// before the program starts, fails the installation of one signal's handler
// (asking for the current handler still works).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include "tests/support/server_process.h"

namespace {

using testing_support::ServerProcess;

#if defined(__x86_64__)
constexpr std::uint32_t nativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t nativeArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t nativeArch = 0;
#endif

constexpr std::uint32_t offsetOf(std::size_t offset) { return static_cast<std::uint32_t>(offset); }
constexpr std::uint32_t argLow(int n) { return offsetOf(offsetof(seccomp_data, args) + 8 * n); }

// rt_sigaction(refused, non-null new action, ...) fails with EPERM; every
// other call goes through.
struct RefusedHandlerFilter {
    explicit RefusedHandlerFilter(int refused)
        : code{
              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetOf(offsetof(seccomp_data, arch))),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeArch, 1, 0),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetOf(offsetof(seccomp_data, nr))),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigaction, 1, 0),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(0)),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(refused), 1, 0),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
              // A null new action (both halves of the pointer 0) only asks.
              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(1)),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(1) + 4),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
          }
    {
        program.len = static_cast<unsigned short>(std::size(code));
        program.filter = code;
    }
    // In the child: no allocation, only system calls. The signal starts at its
    // default, so that an ignored SIGHUP inherited from outside changes nothing.
    void install(int refused) const
    {
        ::signal(refused, SIG_DFL);
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            ::_exit(125);
    }

    sock_filter code[15];
    sock_fprog program{};
};

TEST(DedicatedServer, AStopSignalThatCannotBeTakenOverEndsTheStartWithCode1)
{
    if (nativeArch == 0)
        GTEST_SKIP() << "no seccomp architecture known for this machine";
    for (const int refused : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
        const RefusedHandlerFilter filter(refused);
        ServerProcess server;
        server.start({}, [&filter, refused] { filter.install(refused); });
        EXPECT_EQ(server.waitForExit(), 1) << refused << "\n" << server.output();
        EXPECT_EQ(server.output(), "Starting Dedicated Server...\nCannot set ExitHandler!\n") << refused;
        EXPECT_FALSE(std::filesystem::exists(server.directory() / "Floeclash.xml")) << refused;
    }
}

} // namespace
