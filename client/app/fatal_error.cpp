/*
 * Routes fatal errors through a replaceable reporter; the default one prints the text to stderr,
 * shows it in the dialog and ends the process without running destructors.
 */
#include "client/app/fatal_error.h"

#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "client/app/error_dialog.h"

namespace {

class ProcessEndingReporter : public FatalErrorReporter {
public:
    [[noreturn]] void report(const std::string& text) override
    {
        const std::string shown = base::printable(text);
        std::fprintf(stderr, "Floeclash: %s\n", shown.c_str());
        std::fflush(stderr);
        showErrorDialog("Floeclash", shown);
        std::fflush(stdout);
        std::fflush(stderr);
        // No destructor may run over a half-built start.
        std::_Exit(1);
    }
};

ProcessEndingReporter processEndingReporter;
FatalErrorReporter* current = &processEndingReporter;

} // namespace

void fatalError(const std::string& text)
{
    current->report(text);
    std::_Exit(1); // a reporter always ends the process or throws
}

// Reporters nest as a stack: each scope saves the one it replaces and puts it back when destroyed,
// so scopes must end in reverse order of creation.
ScopedFatalErrorReporter::ScopedFatalErrorReporter(FatalErrorReporter& replacement) : previous_(current)
{
    current = &replacement;
}
ScopedFatalErrorReporter::~ScopedFatalErrorReporter() { current = previous_; }
