#pragma once
// Finding the data archive and the file named on the command line.
#include <optional>
#include <string>

// True for a regular file that opens for reading (a folder of that name is
// not taken).
bool isReadableFile(const std::string& path);

// The directory of the program file, ending in "/". A seam: tests set it.
std::string programDirectory();

class ScopedProgramDirectory {
public:
    explicit ScopedProgramDirectory(std::string directory);
    ~ScopedProgramDirectory();
    ScopedProgramDirectory(const ScopedProgramDirectory&) = delete;
    ScopedProgramDirectory& operator=(const ScopedProgramDirectory&) = delete;

private:
    std::optional<std::string> previous_;
};

// Makes the working directory the one that holds `name`: the working
// directory, else the program's directory, else its parent. Not found:
// fatalError("Could not find " + name + "!").
void findDataFile(const std::string& name);

// The path under which `file` opens: as given (relative to the working
// directory), else under `startDirectory`, else beside the program; empty
// when none opens or `file` is empty.
std::string resolveCommandLineFile(const std::string& file, const std::string& startDirectory);

// The working directory, without a trailing "/".
std::string currentDirectory();
