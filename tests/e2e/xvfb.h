#pragma once
// A private X server for one test: Xvfb on a free display number that it
// reports itself (-displayfd), ended by its process id.
#include <string>
#include <sys/types.h>

namespace e2e {

// True when the Xvfb program is installed.
bool xvfbInstalled();

class Xvfb {
public:
    // Starts a 1024 x 768 x 24 screen; throws std::runtime_error when it
    // does not come up within a few seconds.
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace e2e
