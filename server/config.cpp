/*
 * Reads and writes the server's XML configuration through ClanLib's DOM. read() loads a regular
 * file of bounded size, and parseText() rejects oversized or too deeply nested text before ClanLib
 * parses it. readServer() then copies each valid attribute into cServer, clamping or ignoring bad
 * values and throwing only for a bad port. save() keeps the old file's first client element and
 * all macro elements, adds a fresh server element and replaces the file whole; load() uses save()
 * to create the file when it is missing.
 */
#include "server/config.h"

#include <ClanLib/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/log.h"
#include "base/replace_file.h"
#include "protocol/announcer_messages.h"
#include "server/server.h"

namespace {

// substr clamps, so text shorter than length is returned whole.
std::string cut(const std::string& text, std::size_t length) { return text.substr(0, length); }

} // namespace

namespace configfile {

// Counts element depth in a plain scan, so the DOM parser never sees nesting deeper than maxDepth.
// Comments, CDATA, processing instructions and declarations are skipped whole.
std::string checkNesting(std::string_view text)
{
    const auto skipPast = [&text](std::size_t from, std::string_view end) {
        const std::size_t at = text.find(end, from);
        // An unterminated construct skips to the end of the text, which ends the scan.
        return at == std::string_view::npos ? text.size() : at + end.size();
    };
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            // Each search starts past the whole opener, so "<!-->" does not close itself.
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = skipPast(i + 2, ">");
        } else if (rest.starts_with("</")) {
            --depth;
            i = skipPast(i + 2, ">");
        } else {
            // A start tag; a '>' inside a quoted value does not end it.
            std::size_t j = i + 1;
            char quote = 0;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // A start tag ending in "/>", or one that runs off the end of the text, adds no depth.
            // For example, with a maxDepth of 2, three nested open tags fail at the third.
            if (j < text.size() && text[j - 1] != '/' && ++depth > maxDepth)
                return "elements nest deeper than " + std::to_string(maxDepth) + " levels";
            i = j + 1;
        }
    }
    return {};
}

// Only the file name after the last '/' goes into the message.
std::string cannotReadMessage(const std::string& path, const std::string& reason)
{
    const std::size_t slash = path.rfind('/');
    return "Cannot read " + (slash == std::string::npos ? path : path.substr(slash + 1)) + ": " + reason;
}

ReadResult read(const std::string& path)
{
    ReadResult result;
    // Without blocking: opening a FIFO for reading would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Only ENOENT gives Missing, which load() answers with a fresh file; every other open error is
    // Unreadable.
    if (fd < 0) {
        result.reason = std::strerror(errno);
        result.state = errno == ENOENT ? ReadResult::State::Missing : ReadResult::State::Unreadable;
        return result;
    }
    // From here on, every early return is Unreadable.
    result.state = ReadResult::State::Unreadable;
    struct stat status {};
    // A FIFO, directory or device is refused before any read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        result.reason = "not a regular file";
        ::close(fd);
        return result;
    }
    // One byte more than allowed tells a file that is too large.
    std::string text(maxFileBytes + 1, '\0');
    std::size_t got = 0;
    // The loop stops at maxFileBytes + 1 bytes, so an endless file is read no further than that.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.reason = std::strerror(errno);
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that is too large reaches parseText at maxFileBytes + 1 bytes and is rejected by its
    // size.
    text.resize(got);
    return parseText(text);
}

ReadResult parseText(const std::string& text)
{
    ReadResult result;
    result.state = ReadResult::State::Unreadable;
    if (text.size() > maxFileBytes) {
        result.reason = "the file is larger than " + std::to_string(maxFileBytes) + " bytes";
        return result;
    }
    // Nesting is checked first, so a deeply nested text never reaches the DOM parser.
    if (std::string deep = checkNesting(text); !deep.empty()) {
        result.reason = std::move(deep);
        return result;
    }
    try {
        CL_InputSource_Memory source(text);
        result.document = CL_DomDocument(&source, false, true);
    } catch (const CL_Error& e) {
        // The parser's message is cut to 200 bytes before it becomes part of the reason.
        result.reason = "not well-formed XML (" + base::printable(e.message.substr(0, 200)) + ")";
        return result;
    } catch (...) {
        result.reason = "not well-formed XML";
        return result;
    }
    result.state = ReadResult::State::Read;
    return result;
}

CL_DomDocument parse(const std::string& path)
{
    ReadResult file = read(path);
    // Missing and Unreadable both throw here, naming the file and the reason.
    if (file.state != ReadResult::State::Read)
        throw CL_Error(cannotReadMessage(path, file.reason));
    return file.document;
}

CL_DomDocument parseOrEmpty(const std::string& path)
{
    ReadResult file = read(path);
    // Any failure gives an empty document, so save() then keeps no old elements.
    return file.state == ReadResult::State::Read ? file.document : CL_DomDocument();
}

std::string attribute(const CL_DomElement& element, const char* key)
{
    std::string value = element.get_attribute(key);
    // An overlong value is logged with its first 64 bytes and treated as absent.
    if (value.size() <= maxValueBytes)
        return value;
    base::logf("Ignoring \"%s\" in the configuration: its value \"%s...\" is longer than %zu bytes\n", key,
               base::printable(value.substr(0, 64)).c_str(), maxValueBytes);
    return {};
}

CL_DomElement copyElement(CL_DomDocument& document, CL_DomNode source)
{
    // Copies the name and the attributes only; the source's children and text are dropped.
    CL_DomElement copy = document.create_element(source.get_node_name());
    CL_DomNamedNodeMap attributes = source.get_attributes();
    for (int i = 0; i < attributes.get_length(); ++i) {
        const CL_DomNode attribute = attributes.item(i);
        copy.set_attribute(attribute.get_node_name(), attribute.get_node_value());
    }
    return copy;
}

void readServer(const CL_DomElement& element, cServer& server)
{
    const auto value = [&](const char* key) { return attribute(element, key); };
    const auto integer = [&](const char* key, long long& out) {
        const std::string text = value(key);
        // An empty or overlong attribute leaves the field at its current value.
        if (text.empty())
            return false;
        out = readConfigInteger(text);
        return true;
    };

    long long n = 0;
    if (integer("maxplayers", n))
        server.maxPlayers = static_cast<std::uint8_t>(std::clamp(n, 2LL, 32LL));
    if (integer("maxspecs", n))
        server.maxSpecs = static_cast<std::uint8_t>(std::clamp(n, 0LL, 30LL));
    // The two together stay at most 32, even when neither attribute is present: 30 players and 10
    // spectators keep 2 spectators.
    if (server.maxPlayers + server.maxSpecs > 32)
        server.maxSpecs = static_cast<std::uint8_t>(32 - server.maxPlayers);
    // mode and powerups accept only 0 or 1; any other number keeps the current setting.
    if (integer("mode", n) && (n == 0 || n == 1))
        server.mode = static_cast<std::int32_t>(n);
    if (integer("powerups", n) && (n == 0 || n == 1))
        server.powerUpsEnabled = n == 1;

    if (const std::string text = value("name"); !text.empty())
        server.name = cut(text, maxServerNameLength);
    if (const std::string text = value("port"); !text.empty()) {
        // At most five digits and nothing else, so stoll can neither throw nor overflow; "0" and
        // "70000" both fail the range check.
        const bool digits = text.size() <= 5 && std::all_of(text.begin(), text.end(), ::isdigit);
        const long long port = digits ? std::stoll(text) : 0;
        if (port < 1 || port > 65535)
            throw CL_Error("Invalid port \"" + base::printable(text.substr(0, 64)) + "\" in the configuration: use 1 to 65535");
        // The port is stored as the text given, leading zeros included.
        server.port = text;
    }
    if (const std::string text = value("password"); !text.empty())
        server.password = cut(text, maxPasswordLength);
    // A chat line holds 80 characters, "/rcon " takes 6 of them.
    if (const std::string text = value("rcon"); !text.empty())
        server.rconPassword = cut(text, maxRconPasswordLength);
    // Empty is a value here: nobody watches by password.
    if (element.has_attribute("spectatorpassword")) {
        // An empty spectator password is applied; an overlong one is refused, and value() is
        // called only for its log line.
        if (const std::string text = element.get_attribute("spectatorpassword"); text.size() <= maxValueBytes)
            server.spectatorPassword = cut(text, maxPasswordLength);
        else
            value("spectatorpassword"); // logs the invalid value
    }
    // The host goes into the master requests' header lines.
    if (const std::string text = value("masterhost"); !text.empty() && isValidMasterHost(text))
        server.masterHost = text;
    // A masterport outside 1..65535 keeps the current port.
    if (integer("masterport", n) && n >= 1 && n <= 65535)
        server.masterPort = static_cast<std::uint16_t>(n);
}


// Writes every field as an attribute that readServer reads back. The same length cuts apply,
// except to rcon, port and masterhost, which are written as stored.
CL_DomElement serverElement(CL_DomDocument& document, const cServer& server)
{
    CL_DomElement element = document.create_element("server");
    element.set_attribute("maxplayers", std::to_string(server.maxPlayers));
    element.set_attribute("maxspecs", std::to_string(server.maxSpecs));
    element.set_attribute("mode", std::to_string(server.mode));
    element.set_attribute("name", cut(server.name, maxServerNameLength));
    element.set_attribute("port", server.port);
    element.set_attribute("password", cut(server.password, maxPasswordLength));
    element.set_attribute("rcon", server.rconPassword);
    element.set_attribute("powerups", server.powerUpsEnabled ? "1" : "0");
    element.set_attribute("spectatorpassword", cut(server.spectatorPassword, maxPasswordLength));
    element.set_attribute("masterhost", server.masterHost);
    element.set_attribute("masterport", std::to_string(server.masterPort));
    return element;
}

void write(const std::string& path, CL_DomDocument& document)
{
    CL_OutputSource_Memory output;
    document.save(&output, false, false);
    // The whole text goes to replaceFile, and its failure message is thrown.
    if (const std::string failure = base::replaceFile(path, output.get_data()); !failure.empty())
        throw CL_Error(failure);
}

} // namespace configfile

// Parses a leading integer leniently: optional spaces or tabs, one sign, then digits up to the
// first other character, with no digits giving 0. The value saturates at 2^40, so "99999999999999"
// gives 1099511627776 and "-7x" gives -7.
long long readConfigInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    constexpr long long limit = 1LL << 40;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(limit, value * 10 + (text[i] - '0'));
    return negative ? -value : value;
}

// Builds a fixed-notation string from the same lenient prefix. The leading "0" makes an empty text
// or a bare "." parse as 0, and " -.5" becomes "-0.5".
std::optional<float> readConfigFraction(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string number = "0";
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        number.insert(number.begin(), text[i++]);
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        number += text[i];
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            number += text[i];
    }
    // from_chars rejects a leading '+', so it is stepped over.
    const char* first = number.data() + (number[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), value, std::chars_format::fixed);
    // A value beyond float's range gives nullopt instead of an infinite float.
    if (error != std::errc() || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(value);
}

std::string writeConfigFraction(double value)
{
    // 400 characters hold any double in fixed notation with six decimals, about 309 integer digits
    // at most.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    // The zero text is used only if to_chars fails.
    return error == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}

void cConfig::load(cServer& server)
{
    using State = configfile::ReadResult::State;
    configfile::ReadResult file = configfile::read(path_);
    // A missing file is written from the current settings and read back; a write failure throws
    // out of save().
    if (file.state == State::Missing) {
        base::logText("No Config File found, creating a new one\n");
        save(server);
        file = configfile::read(path_);
    }
    // A file that exists but cannot be read holds someone's settings (the
    // passwords among them): it is never replaced by the defaults.
    if (file.state != State::Read)
        throw CL_Error(configfile::cannotReadMessage(path_, file.reason));
    CL_DomDocument& document = file.document;
    // Only the first top-level server element is read; later ones are ignored.
    for (CL_DomNode node = document.get_first_child(); !node.is_null(); node = node.get_next_sibling()) {
        if (node.is_element() && node.get_node_name() == "server") {
            configfile::readServer(node.to_element(), server);
            break;
        }
    }
}

void cConfig::save(const cServer& server)
{
    // A missing or unreadable old file leaves only the new server element in the result.
    CL_DomDocument old = configfile::parseOrEmpty(path_);

    CL_DomDocument document;
    bool clientCopied = false;
    for (CL_DomNode node = old.get_first_child(); !node.is_null(); node = node.get_next_sibling()) {
        if (!node.is_element())
            continue;
        const std::string name = node.get_node_name();
        // The first client element and every macro element are kept in order; old server elements
        // give way to the new one.
        if ((name == "client" && !clientCopied) || name == "macro") {
            clientCopied = clientCopied || name == "client";
            document.append_child(configfile::copyElement(document, node));
        }
    }

    document.append_child(configfile::serverElement(document, server));
    // Goes to disk through replaceFile, so the file is replaced whole.
    configfile::write(path_, document);
}
