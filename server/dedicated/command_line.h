#pragma once
#include <string>

// The command-line words after the program name, joined with single blanks.
std::string joinCommandLine(int argc, char** argv);

// "demo", "replay" or "record" anywhere in the command line (also inside
// longer words, case-sensitive) switches automatic replay recording on.
bool asksForAutoRecord(const std::string& commandLine);
