#pragma once
// Where the scenes send their sounds: the SoundManager in the game, a
// recorder in tests.
#include <memory>
#include <string>

#include "client/audio/music_track.h"
#include "client/audio/sound_session.h"

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Starts the sound once; the session may be dropped at once.
    virtual SoundSession play(int id) = 0;
    // The sound output's global volume, 0..1.
    virtual void setVolume(float volume) = 0;
    virtual float volume() = 0;
    // A track of the player's music, streamed from the file and prepared on
    // the sound output; nothing without a sound output. The file is opened
    // off the caller's thread: a file that does not open as a track shows
    // later, as a track that reports openFailed().
    virtual std::unique_ptr<MusicTrack> openMusic(const std::string& path) = 0;
    // Whether the file opens as a streamed track (only its headers are
    // read: a track broken further on still opens).
    virtual bool musicOpens(const std::string& path) = 0;
};

SoundSink& sounds();

class ScopedSoundSink {
public:
    explicit ScopedSoundSink(SoundSink& replacement);
    ~ScopedSoundSink();
    ScopedSoundSink(const ScopedSoundSink&) = delete;
    ScopedSoundSink& operator=(const ScopedSoundSink&) = delete;

private:
    SoundSink* previous_;
};
