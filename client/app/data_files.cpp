/*
 * Finds files by probing. findDataFile moves the working directory until the data file opens
 * there, and resolveCommandLineFile tries candidate paths in turn. programDirectory is the base
 * both use. ScopedProgramDirectory swaps that base for one scope and restores whatever was set
 * before, so nested scopes unwind in reverse order.
 */
#include "client/app/data_files.h"

#include <ClanLib/core.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "client/app/fatal_error.h"

namespace {

std::optional<std::string> programDirectoryOverride;

void changeDirectory(const std::string& path) { CL_Directory::change_to(path); }

} // namespace

bool isReadableFile(const std::string& path)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream probe(path, std::ios::binary);
    return probe.is_open();
}

std::string programDirectory()
{
    if (programDirectoryOverride)
        return *programDirectoryOverride;
    std::string dir = CL_System::get_exe_path();
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

ScopedProgramDirectory::ScopedProgramDirectory(std::string directory) : previous_(programDirectoryOverride)
{
    programDirectoryOverride = std::move(directory);
}

ScopedProgramDirectory::~ScopedProgramDirectory() { programDirectoryOverride = previous_; }

void findDataFile(const std::string& name)
{
    if (isReadableFile(name))
        return;
    changeDirectory(programDirectory());
    if (isReadableFile(name))
        return;
    // This is relative to the program's directory, because the step before moved there. When
    // nothing opens, the working directory stays changed at the fatal error.
    changeDirectory("..");
    if (isReadableFile(name))
        return;
    fatalError("Could not find " + name + "!");
}

std::string resolveCommandLineFile(const std::string& file, const std::string& startDirectory)
{
    if (file.empty() || isReadableFile(file))
        return file;
    const std::string underStart = startDirectory + "/" + file;
    if (isReadableFile(underStart))
        return underStart;
    const std::string besideProgram = programDirectory() + file;
    return isReadableFile(besideProgram) ? besideProgram : std::string();
}

std::string currentDirectory()
{
    std::string dir = CL_Directory::get_current();
    // Keeps a lone "/" so that the root stays a path.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}
