/*
 * Joins the program's arguments into one line and tests that line for the words that ask for
 * automatic replay recording.
 */
#include "server/dedicated/command_line.h"

std::string joinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

bool asksForAutoRecord(const std::string& commandLine)
{
    for (const char* word : {"demo", "replay", "record"})
        if (commandLine.find(word) != std::string::npos)
            return true;
    return false;
}
