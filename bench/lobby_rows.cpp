// The lobby's server list refreshed over and over: the library's GUI with the
// lobby's styles in this process, on a private X server (Xvfb, software
// OpenGL) with the real archive. Three rounds of 25 refreshes; each refresh
// clears the list, adds 256 rows with numeric addresses and gives every row
// its ping in the first of 30 frames. After each round it prints the resident
// memory, the frames a second of the round's frames, its longest frame and
// the time a refresh takes; at the end, the time the GUI takes to go (what
// the program spends on it at exit).
//
// Usage: lobby_rows   (needs Xvfb; run it by hand from a build without
// sanitizers, cmake -B build-rel -DCMAKE_BUILD_TYPE=Release; it is not part
// of the test suite)
#include <unistd.h>

// Before the library's headers: their X headers define Status.
#include "client/globals.h"

#include <ClanLib/core.h>
#include <ClanLib/display.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/process_usage.h"
#include "client/lobby/gui_styles.h"
#include "client/lobby/lobby_gui_library.h"
#include "tests/client/library_screen.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int rounds = 3;
constexpr int refreshesPerRound = 25;
constexpr int framesPerRefresh = 30;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

lobby::ServerRow serverRow(int refresh, int i)
{
    const std::string address =
        "10." + std::to_string(refresh % 250) + "." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
    return {"Server " + std::to_string(refresh) + "-" + std::to_string(i), "3/16", "1/8", address + ":8738", "",
            i % 3 ? "no" : "yes", "", ""};
}

} // namespace

int main()
{
    e2e::LibraryScreen screen;
    if (!screen.start("lobby rows bench", true)) {
        std::fprintf(stderr, "Xvfb is not installed\n");
        return 1;
    }
    auto gui = std::make_unique<lobby::LibraryLobbyGui>(screen.archive());
    gui->enableInput();
    const auto frame = [&] {
        CL_System::keep_alive();
        CL_Display::clear(lobby::colourOf(0xff406080));
        gui->draw();
        CL_Display::flip();
        CL_Display::flush();
    };
    std::printf("%d rounds of %d refreshes of %zu rows, %d frames each\n", rounds, refreshesPerRound, lobby::maxRows,
                framesPerRefresh);
    std::printf("round  resident MB  frames/s  longest frame ms  refresh ms\n");
    int refresh = 0;
    for (int round = 1; round <= rounds; ++round) {
        double frameMs = 0, longest = 0, refreshMs = 0;
        int frames = 0;
        for (int r = 0; r < refreshesPerRound; ++r, ++refresh) {
            for (int f = 0; f < framesPerRefresh; ++f, ++frames) {
                // The program takes a refresh's rows in the frame they come:
                // the first frame of each refresh carries them.
                const auto frameStart = Clock::now();
                if (f == 0) {
                    gui->clearRows();
                    for (int i = 0; i < static_cast<int>(lobby::maxRows); ++i)
                        gui->addRow(serverRow(refresh, i));
                    for (std::size_t i = 0; i < lobby::maxRows; ++i)
                        gui->setPing(i, std::to_string(20 + i % 200));
                    refreshMs += msSince(frameStart);
                }
                frame();
                const double took = msSince(frameStart);
                frameMs += took;
                longest = std::max(longest, took);
            }
        }
        std::printf("%5d  %11.1f  %8.1f  %16.1f  %10.1f\n", round, bench::residentMb(::getpid()),
                    1000.0 * frames / frameMs, longest, refreshMs / refreshesPerRound);
    }
    const auto start = Clock::now();
    gui.reset();
    std::printf("the GUI gone in %.0f ms\n", msSince(start));
    screen.stop();
    return 0;
}
