#include "server/config.h"

#include <ClanLib/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "base/log.h"
#include "server/announcer_messages.h"
#include "server/server.h"

namespace {

// Writes the bytes to a new file beside the target, then renames it over the
// target, so a failed write never leaves a half file. Owner-only: it holds
// passwords.
void replaceFile(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw CL_Error("Cannot write " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            throw CL_Error("Cannot write " + path + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw CL_Error("Cannot write " + path + ": " + std::strerror(error));
    }
}

std::string cut(const std::string& text, std::size_t length) { return text.substr(0, length); }

} // namespace

namespace configfile {

CL_DomDocument parse(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CL_Error("Cannot open " + path + ": " + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw CL_Error("Cannot read " + path);
    CL_InputSource_Memory source(text);
    return CL_DomDocument(&source, false, true);
}

CL_DomDocument parseOrEmpty(const std::string& path)
{
    try {
        return parse(path);
    } catch (...) {
        return CL_DomDocument();
    }
}

CL_DomElement copyElement(CL_DomDocument& document, CL_DomNode source)
{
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
    const auto value = [&](const char* key) { return element.get_attribute(key); };
    const auto integer = [&](const char* key, long long& out) {
        const std::string text = value(key);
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
    if (server.maxPlayers + server.maxSpecs > 32)
        server.maxSpecs = static_cast<std::uint8_t>(32 - server.maxPlayers);
    if (integer("mode", n) && (n == 0 || n == 1))
        server.mode = static_cast<std::int32_t>(n);
    if (integer("powerups", n) && (n == 0 || n == 1))
        server.powerUpsEnabled = n == 1;

    if (const std::string text = value("name"); !text.empty())
        server.name = cut(text, maxServerNameLength);
    if (const std::string text = value("port"); !text.empty()) {
        const bool digits = text.size() <= 5 && std::all_of(text.begin(), text.end(), ::isdigit);
        const long long port = digits ? std::stoll(text) : 0;
        if (port < 1 || port > 65535)
            throw CL_Error("Invalid port \"" + base::printable(text) + "\" in the configuration: use 1 to 65535");
        server.port = text;
    }
    if (const std::string text = value("password"); !text.empty())
        server.password = cut(text, maxPasswordLength);
    // A chat line holds 80 characters, "/rcon " takes 6 of them.
    if (const std::string text = value("rcon"); !text.empty())
        server.rconPassword = cut(text, maxRconPasswordLength);
    if (element.has_attribute("spectatorpassword"))
        server.spectatorPassword = cut(value("spectatorpassword"), maxPasswordLength);
    // The host goes into the master requests' header lines.
    if (const std::string text = value("masterhost"); !text.empty() && isValidMasterHost(text))
        server.masterHost = text;
    if (integer("masterport", n) && n >= 1 && n <= 65535)
        server.masterPort = static_cast<std::uint16_t>(n);
}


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
    replaceFile(path, output.get_data());
}

} // namespace configfile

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
    const char* first = number.data() + (number[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), value, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(value);
}

std::string writeConfigFraction(double value)
{
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}

void cConfig::load(cServer& server)
{
    CL_DomDocument document;
    try {
        document = configfile::parse(path_);
    } catch (...) {
        base::logText("No Config File found, creating a new one\n");
        save(server);
        document = configfile::parse(path_);
    }
    for (CL_DomNode node = document.get_first_child(); !node.is_null(); node = node.get_next_sibling()) {
        if (node.is_element() && node.get_node_name() == "server") {
            configfile::readServer(node.to_element(), server);
            break;
        }
    }
}

void cConfig::save(const cServer& server)
{
    CL_DomDocument old = configfile::parseOrEmpty(path_);

    CL_DomDocument document;
    bool clientCopied = false;
    for (CL_DomNode node = old.get_first_child(); !node.is_null(); node = node.get_next_sibling()) {
        if (!node.is_element())
            continue;
        const std::string name = node.get_node_name();
        if ((name == "client" && !clientCopied) || name == "macro") {
            clientCopied = clientCopied || name == "client";
            document.append_child(configfile::copyElement(document, node));
        }
    }

    document.append_child(configfile::serverElement(document, server));
    configfile::write(path_, document);
}
