#include "client/demo.h"

#include "base/log.h"

void cClientDemo::play(const std::string& path)
{
    base::logf("Cannot play %s: replay playback is not available yet\n", base::printable(path).c_str());
}
