#pragma once
// Debian's ngircd for tests: a private configuration on 127.0.0.1 and a free
// port, the channel #floetest, no PAM, ident or DNS; started in the
// foreground and ended by its pid.
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testing_support {

class NgircdRunner {
public:
    // Starts ngircd and waits (at most 5 s) until it takes connections.
    // Throws std::runtime_error when it cannot.
    NgircdRunner();
    ~NgircdRunner();
    NgircdRunner(const NgircdRunner&) = delete;
    NgircdRunner& operator=(const NgircdRunner&) = delete;

    std::uint16_t port() const { return port_; }
    // Kills the server at once (SIGKILL) and reaps it.
    void kill();

private:
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testing_support
