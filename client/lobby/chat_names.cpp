/*
 * Builds the nicknames used in the chat. displayNick reduces a sender to the name shown in the
 * box. chatNick builds the nickname the player logs in under, from a prefix and their name.
 * nextNick derives a fresh nickname after the server refuses one, drawing random digits through a
 * caller-supplied function when the simple step gives back the same name.
 */
#include "client/lobby/chat_names.h"

#include <cstdint>

namespace lobby {
namespace {

bool isNickCharacter(char c)
{
    // Only ASCII letters, digits and the listed specials count; every other byte, including each
    // byte of a multibyte character, is rejected.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-[]\\^{}|`").find(c) != std::string_view::npos;
}

} // namespace

std::string displayNick(std::string_view sender, std::string_view nickPrefix)
{
    // For example, "+fc_Ann!ann@host" with nickPrefix "fc_" becomes "Ann". A sender without "!" is
    // used whole. Only one leading mode character is removed.
    std::string_view nick = sender.substr(0, sender.find('!'));
    if (!nick.empty() && (nick[0] == '@' || nick[0] == '+' || nick[0] == '%'))
        nick.remove_prefix(1);
    if (!nickPrefix.empty() && nick.substr(0, nickPrefix.size()) == nickPrefix)
        nick.remove_prefix(nickPrefix.size());
    return std::string(nick);
}

std::string chatNick(std::string_view prefix, std::string_view playerNick, int maxLength)
{
    std::string nick(prefix);
    // For example, prefix "fc_" and player "9 lives" give "fc_9_lives". With an empty prefix they
    // give "9_lives", which the next step turns into "_9_lives".
    nick += playerNick.empty() ? std::string_view("Player") : playerNick;
    for (char& c : nick) {
        if (!isNickCharacter(c))
            c = '_';
    }
    if (!nick.empty() && ((nick[0] >= '0' && nick[0] <= '9') || nick[0] == '-'))
        nick.insert(0, "_");
    // A maxLength below 1 means no cut. Otherwise a nickname longer than maxLength keeps maxLength
    // − 1 characters: with 10 characters and maxLength 8, 7 are kept.
    if (maxLength >= 1 && nick.size() > static_cast<std::size_t>(maxLength))
        nick.resize(static_cast<std::size_t>(maxLength) - 1);
    return nick;
}

std::string nextNick(std::string_view refused, int maxLength, const std::function<std::uint32_t()>& draw)
{
    // n is at least 2. That makes the two-digit replacement below always have two characters to
    // overwrite.
    const auto n = static_cast<std::size_t>(maxLength < 2 ? 2 : maxLength);
    std::string nick(refused);
    // A longer nickname is cut to n − 1 characters, so appending "_" below brings it to exactly n.
    if (nick.size() > n)
        nick.resize(n - 1);
    if (nick.size() == n) {
        char& last = nick.back();
        // Worked examples with n = 6: "Annie1" becomes "Annie2", "Anniex" becomes "Annie2",
        // "Annie9" becomes "Annie_", and "Annie" becomes "Annie_". The test last > '_' holds for
        // lowercase letters and "`{|}", but not for uppercase letters or digits.
        if (last >= '1' && last <= '8')
            ++last;
        else if (last > '_')
            last = '2';
        else
            last = '_';
    } else {
        nick += '_';
    }
    // This happens only when a full-length nickname already ends in "_", as in "Annie_". Such a
    // name is then exactly n long, so both indices are valid: it becomes, for example, "Ann"
    // followed by two drawn digits.
    if (nick == refused) {
        nick[nick.size() - 2] = static_cast<char>('0' + draw() % 10);
        nick[nick.size() - 1] = static_cast<char>('0' + draw() % 10);
    }
    return nick;
}

} // namespace lobby
