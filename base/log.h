#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

namespace base {

// Text from outside (nicknames, chat, server names, peer addresses) with every
// control character replaced by '?', safe to print on a console.
std::string printable(std::string_view untrusted);

// The longest start of `text` of at most maxBytes bytes that ends between
// two UTF-8 letters: a letter that would be cut is left out whole. Bytes
// that form no letter are cut anywhere.
std::string_view cutAtLetter(std::string_view text, std::size_t maxBytes);

// Writes one piece of console output to standard output as it stands; callers
// put the line ends where the console should show them.
void logText(std::string_view text);

// printf-style console output; arguments that come from outside must be passed
// through printable() first.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text a printf format makes of its arguments.
std::string formatv(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

} // namespace base
