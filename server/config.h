#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <ClanLib/core.h>

class cServer;

// The configuration file "Floeclash.xml": top-level "client", "server" and
// "macro" elements side by side. This object holds no values of its own; the
// server settings live in cServer. Failures it cannot mend raise CL_Error.
class cConfig {
public:
    explicit cConfig(std::string path = "Floeclash.xml") : path_(std::move(path)) {}
    virtual ~cConfig() = default;

    // Reads the "server" element into the server's settings. A missing file
    // is written from the current settings and read again; a file that
    // cannot be read (too large, nested too deep, not well-formed) is left
    // as it is and raises CL_Error "Cannot read <file>: <reason>".
    void load(cServer& server);
    // Writes the server's settings as the "server" element, keeping the
    // file's first "client" element and every "macro" element, in place of
    // the file (configfile::write); a failed write leaves the old file and
    // raises CL_Error.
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

// What the XML parser is never handed: the parser's time grows with the
// square of a file's attributes, and freeing a deep tree overflows the stack.
inline constexpr std::size_t maxFileBytes = 64 * 1024;
inline constexpr int maxDepth = 16;
// Longer attribute values count as invalid: the setting keeps its value.
inline constexpr std::size_t maxValueBytes = 256;

struct ReadResult {
    enum class State { Missing, Read, Unreadable };
    State state = State::Missing;
    std::string reason; // why it is Missing or Unreadable, for the console
    CL_DomDocument document;
};

// Reads and parses the file within the limits above. Only a file that does
// not exist is Missing; any other failure is Unreadable with its reason.
ReadResult read(const std::string& path);
// Parses the text of a file within the limits above: Read or Unreadable.
ReadResult parseText(const std::string& text);
// Why the text is nested deeper than maxDepth, or empty when it is not.
std::string checkNesting(std::string_view text);
// "Cannot read <file name>: <reason>", as both programs print it.
std::string cannotReadMessage(const std::string& path, const std::string& reason);
// Throws CL_Error when the file cannot be read within the limits.
CL_DomDocument parse(const std::string& path);
// The same, with an empty document for a file that cannot be read or parsed.
CL_DomDocument parseOrEmpty(const std::string& path);
// An attribute's value; empty (with a log line quoting at most 64 bytes of
// it) when it is longer than maxValueBytes.
std::string attribute(const CL_DomElement& element, const char* key);
// Writes the document in place of the file through base::replaceFile
// (owner-only: it holds passwords); a failed write leaves the old file and
// throws CL_Error.
void write(const std::string& path, CL_DomDocument& document);
// A copy of an element with its attributes (the file's elements have no children).
CL_DomElement copyElement(CL_DomDocument& document, CL_DomNode source);
// Reads the "server" element into the server's settings; throws CL_Error
// on a port that is not 1..65535.
void readServer(const CL_DomElement& element, cServer& server);
// A new "server" element holding the server's settings.
CL_DomElement serverElement(CL_DomDocument& document, const cServer& server);
} // namespace configfile
