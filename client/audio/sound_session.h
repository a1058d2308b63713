#pragma once
// A handle to one playing sound. An empty handle, or one whose sound output
// is gone, does nothing: not playing, length 0.
#include <memory>
#include <optional>

#include <ClanLib/sound.h>

// What a session does; the library's sessions in the game, recorders in tests.
class SoundSessionBackend {
public:
    virtual ~SoundSessionBackend() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void setSpeedFactor(float factor) = 0;
    virtual void setPan(float pan) = 0;
    virtual void setPosition(int position) = 0;
    virtual int getLength() = 0;
};

class SoundSession {
public:
    SoundSession() = default;
    // `outputAlive` expires when the sound output that plays the session goes.
    SoundSession(const CL_SoundBuffer_Session& session, std::weak_ptr<void> outputAlive);
    explicit SoundSession(std::shared_ptr<SoundSessionBackend> backend) : backend_(std::move(backend)) {}

    void play();
    void stop();
    bool isPlaying();
    void setVolume(float volume);
    void setLooping(bool looping);
    // Playback speed and pitch; 1.0 is as recorded, 0 stalls the session.
    void setSpeedFactor(float factor);
    void setPan(float pan);
    // In samples from the start.
    void setPosition(int position);
    int getLength();

private:
    std::shared_ptr<SoundSessionBackend> backend_;
};
