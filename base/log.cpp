#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace base {

std::string printable(std::string_view untrusted)
{
    std::string out(untrusted);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            c = '?';
    }
    return out;
}

void logText(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        logText(std::string_view(buffer.data(), static_cast<std::size_t>(size)));
    }
    va_end(args);
}

} // namespace base
