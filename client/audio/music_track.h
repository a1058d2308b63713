#pragma once
// One track of the player's own music, prepared on the sound output.
// The program's plays a streamed sound buffer; tests use a fake.

class MusicTrack {
public:
    virtual ~MusicTrack() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
    // Also while the file is still being opened, once play() was called.
    virtual bool isPlaying() = 0;
    // The file turned out not to open as a track: it never plays.
    virtual bool openFailed() = 0;
    virtual void setVolume(float volume) = 0;
    // In samples from the start.
    virtual void setPosition(int position) = 0;
    // Playback speed and pitch; 1.0 is as recorded.
    virtual void setSpeedFactor(float factor) = 0;
    // The factor last set; 1.0 for a new track.
    virtual float speedFactor() = 0;
};
