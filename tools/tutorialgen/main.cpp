// tutorialgen <output file>: writes the tutorial replay, the same bytes on
// every run. Fails when no game of the tried seeds fits.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/tutorialgen/tutorial.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tutorialgen <output file>\n");
        return 2;
    }
    // The game's own log lines are not wanted here.
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    tutorial::Game game;
    const bool made = tutorial::makeTutorial(game);
    if (quiet)
        std::fclose(quiet);
    if (!made) {
        std::fprintf(stderr, "tutorialgen: no game of the tried seeds ended within 90..240 s\n");
        return 1;
    }
    const std::filesystem::path output = argv[1];
    std::filesystem::create_directories(output.parent_path());
    const std::filesystem::path partial = output.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(game.bytes.data()), static_cast<std::streamsize>(game.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "tutorialgen: cannot write %s\n", partial.c_str());
            return 1;
        }
    }
    std::filesystem::rename(partial, output);
    std::fprintf(stderr, "tutorialgen: seed %u, %d ms, %zu bytes\n", game.seed, game.endMs, game.bytes.size());
    return 0;
}
