#pragma once
#include <string>

class cServer;

// The configuration file "Floeclash.xml": top-level "client", "server" and
// "macro" elements side by side. This object holds no values of its own; the
// server settings live in cServer. Failures it cannot mend raise CL_Error.
class cConfig {
public:
    explicit cConfig(std::string path = "Floeclash.xml") : path_(std::move(path)) {}
    virtual ~cConfig() = default;

    // Reads the "server" element into the server's settings. A file that is
    // missing or cannot be parsed is written anew from the current settings
    // and read again.
    void load(cServer& server);
    // Writes the server's settings as the "server" element, keeping the
    // file's first "client" element and every "macro" element.
    void save(const cServer& server);

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads a decimal integer the way the configuration file does: leading
// blanks, an optional sign, then digits up to the first other character;
// no digits reads as 0. Saturates instead of overflowing.
long long readConfigInteger(const std::string& text);
