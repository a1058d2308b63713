#pragma once
// Fatal start-up errors: the text goes to stderr and, where a display opens,
// into a small dialog; then the process ends with exit code 1.
#include <string>

// Reports the text and ends the process; never returns.
[[noreturn]] void fatalError(const std::string& text);

// The seam behind fatalError. The real one ends the process; a test's throws.
class FatalErrorReporter {
public:
    virtual ~FatalErrorReporter() = default;
    [[noreturn]] virtual void report(const std::string& text) = 0;
};

class ScopedFatalErrorReporter {
public:
    explicit ScopedFatalErrorReporter(FatalErrorReporter& replacement);
    ~ScopedFatalErrorReporter();
    ScopedFatalErrorReporter(const ScopedFatalErrorReporter&) = delete;
    ScopedFatalErrorReporter& operator=(const ScopedFatalErrorReporter&) = delete;

private:
    FatalErrorReporter* previous_;
};
