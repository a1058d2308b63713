#pragma once
// Reading the game's command line: a replay file or a link to a server.
#include <string>

// Words 1 .. argc-1 joined with `separator` (empty when there are none).
std::string commandLineWords(int argc, char** argv, const std::string& separator);

// The server a link names: "floeclash://" (any case) and one trailing "/"
// come off; what is left must be a server address, else the result is empty
// (with a log line when something was left).
std::string linkServerFrom(const std::string& wordsRunTogether);

// A host name or dotted IPv4 address, optionally ":" and a port 1..65535,
// 1 to 100 characters in all.
bool isServerAddress(const std::string& text);

// How the program starts: what the first screen is.
enum class StartMode { Normal, Link, Replay };
StartMode chooseStartMode(const std::string& commandLineFile, const std::string& linkServer);

// The name under which playback finds a replay the command line named: a
// name without a folder is one in the working directory, not in "replays".
std::string commandLinePlayPath(const std::string& commandLineFile);
