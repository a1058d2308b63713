#pragma once
// Replays in the game program: playback speed and the start of a playback.
#include <string>

class cDemo {
public:
    // Starts playing the replay file; a file that cannot be played leaves
    // everything as it was, with a log line.
    void play(const std::string& path);

    double speed = 1.0;
};
