/*
 * Turns the program's arguments into its start. The words are joined, and a link is stripped down
 * to a server address that must pass the host-name rules here. The start mode then follows from
 * the replay file and that server: a replay file wins over a link, and a link wins over a normal
 * start.
 */
#include "client/app/command_line.h"

#include <cctype>

#include "base/log.h"
#include "client/login/server_address.h"

namespace {

constexpr std::size_t maxServerAddress = 100; // the login screen's server field
const std::string linkPrefix = "floeclash://";

// Splits at each dot; every label must be non-empty, made of letters, digits and '-', and neither
// begin nor end with '-'. So "a..b", ".a", "a." and "-a.b" fail, while a dotted IPv4 address
// passes as labels of digits.
bool isHostName(const std::string& host)
{
    if (host.empty())
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (unsigned char c : label)
            if (!std::isalnum(c) && c != '-')
                return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

} // namespace

std::string commandLineWords(int argc, char** argv, const std::string& separator)
{
    std::string words;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            words += separator;
        words += argv[i];
    }
    return words;
}

bool isServerAddress(const std::string& text)
{
    if (text.empty() || text.size() > maxServerAddress)
        return false;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return isHostName(text);
    // Only the first ':' splits, so a second one ends up in the port text.
    return isHostName(text.substr(0, colon)) && isGamePort(text.substr(colon + 1));
}

std::string linkServerFrom(const std::string& wordsRunTogether)
{
    std::string link = wordsRunTogether;
    std::string lower = link;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind(linkPrefix, 0) == 0)
        link.erase(0, linkPrefix.size());
    if (!link.empty() && link.back() == '/')
        link.pop_back();
    if (link.find('/') != std::string::npos || link.find('\\') != std::string::npos)
        link.clear();
    if (!link.empty() && !isServerAddress(link)) {
        base::logText("Ignoring link: not a server address\n");
        link.clear();
    }
    return link;
}

StartMode chooseStartMode(const std::string& commandLineFile, const std::string& linkServer)
{
    if (!commandLineFile.empty())
        return StartMode::Replay;
    if (!linkServer.empty())
        return StartMode::Link;
    return StartMode::Normal;
}

std::string commandLinePlayPath(const std::string& commandLineFile)
{
    if (commandLineFile.find('/') == std::string::npos && commandLineFile.find('\\') == std::string::npos)
        return "./" + commandLineFile;
    return commandLineFile;
}
