/*
 * Puts bare replay names into the relative folder "replays" and creates that folder, logging why
 * when it cannot.
 */
#include "replay/replay_folder.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

#include "base/log.h"

std::string inReplayFolder(const std::string& name)
{
    if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos)
        return "replays/" + name;
    return name;
}

void createReplayFolder()
{
    struct stat info {};
    // EEXIST counts as success only when stat finds a directory under that name.
    if (::mkdir("replays", 0755) == 0 || (errno == EEXIST && ::stat("replays", &info) == 0 && S_ISDIR(info.st_mode)))
        return;
    // A file named "replays" leaves errno at EEXIST.
    base::logf("Cannot create folder replays: %s\n", std::generic_category().message(errno).c_str());
}
