#pragma once
// Replays in the game program: playback speed and the start of a playback.
// (The recorder the server shares is cDemo, server/demo_recorder.h.)
#include <string>

class cClientDemo {
public:
    // Starts playing the replay file; a file that cannot be played leaves
    // everything as it was, with a log line.
    void play(const std::string& path);

    double speed = 1.0;
};
