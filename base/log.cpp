#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace base {

std::string printable(std::string_view untrusted)
{
    std::string out;
    out.reserve(untrusted.size());
    for (std::size_t i = 0; i < untrusted.size(); ++i) {
        const auto u = static_cast<unsigned char>(untrusted[i]);
        const auto next = i + 1 < untrusted.size() ? static_cast<unsigned char>(untrusted[i + 1]) : 0;
        // C0, DEL and C1 controls (8-bit CSI 0x9b among them), C1 also in its
        // two-byte UTF-8 form C2 80..C2 9F, which counts as one character.
        if (u == 0xc2 && next >= 0x80 && next <= 0x9f) {
            out += '?';
            ++i;
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f)) {
            out += '?';
        } else {
            out += static_cast<char>(u);
        }
    }
    return out;
}

std::string_view cutAtLetter(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Back over the continuation bytes (10xxxxxx) of the letter that the
    // first byte left out belongs to, at most three, to its first byte.
    std::size_t start = maxBytes;
    while (start > 0 && maxBytes - start < 3 && (byteAt(start) & 0xc0) == 0x80)
        --start;
    const bool letterAcross = start < maxBytes && byteAt(start) >= 0xc0;
    return text.substr(0, letterAcross ? start : maxBytes);
}

void logText(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string formatv(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(size));
}

void logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatv(format, args);
    va_end(args);
    if (!text.empty())
        logText(text);
}

} // namespace base
