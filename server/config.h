#pragma once
#include <optional>
#include <string>

class cServer;
class CL_DomDocument;
class CL_DomElement;
class CL_DomNode;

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

// Reads a decimal fraction by the same rule, with an optional "." and digits
// after the integer part ("1e3" reads 1, "nan" reads 0); never by the
// locale. Nothing when the number is not finite as a float.
std::optional<float> readConfigFraction(const std::string& text);
// A fraction with six decimal places ("0.900000"), never by the locale.
std::string writeConfigFraction(double value);

// The pieces of the file that the game program's configuration shares.
namespace configfile {
// Throws CL_Error when the file is missing, unreadable or not well-formed.
CL_DomDocument parse(const std::string& path);
// The same, with an empty document for a file that cannot be read or parsed.
CL_DomDocument parseOrEmpty(const std::string& path);
// Writes the document in place of the file (owner-only: it holds passwords);
// a failed write leaves the old file and throws CL_Error.
void write(const std::string& path, CL_DomDocument& document);
// A copy of an element with its attributes (the file's elements have no children).
CL_DomElement copyElement(CL_DomDocument& document, CL_DomNode source);
// Reads the "server" element into the server's settings; throws CL_Error
// on a port that is not 1..65535.
void readServer(const CL_DomElement& element, cServer& server);
// A new "server" element holding the server's settings.
CL_DomElement serverElement(CL_DomDocument& document, const cServer& server);
} // namespace configfile
