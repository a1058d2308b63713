#pragma once
// A handle to one playing sound. An empty handle, or one whose sound output
// is gone, does nothing: not playing, length 0.
#include <memory>
#include <optional>

#include <ClanLib/sound.h>

class SoundSession {
public:
    SoundSession() = default;
    // `outputAlive` expires when the sound output that plays the session goes.
    SoundSession(const CL_SoundBuffer_Session& session, std::weak_ptr<void> outputAlive);

    void play();
    void stop();
    bool isPlaying();
    void setVolume(float volume);
    void setLooping(bool looping);
    // Playback speed and pitch; 1.0 is as recorded.
    void setSpeedFactor(float factor);
    void setPan(float pan);
    // In samples from the start.
    void setPosition(int position);
    int getLength();

private:
    CL_SoundBuffer_Session* live();

    std::optional<CL_SoundBuffer_Session> session_;
    std::weak_ptr<void> outputAlive_;
};
