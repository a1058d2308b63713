#pragma once
// Sound buffers by id from "resSounds.xml", and the sound output they play on.
#include <map>
#include <memory>
#include <vector>

#include <ClanLib/sound.h>

#include "client/app/display/resource_cache.h"
#include "client/audio/sound_sink.h"

class SoundLoader : public ResourceLoader<CL_SoundBuffer> {
public:
    // Also the output the sounds play on; null while not open.
    virtual CL_SoundOutput* output() = 0;
};

class SoundManager : public SoundSink {
public:
    SoundManager();
    explicit SoundManager(std::unique_ptr<SoundLoader> loader);
    ~SoundManager() override;

    CL_InputSourceProvider*& archive() { return cache_.archive; }

    // Opens the resource file and the sound output (44100 Hz).
    bool init();
    // Silences every session handed out, then releases the buffers, the
    // resource file and last the sound output. Safe to repeat.
    bool deinit();
    bool load(int id);
    CL_SoundBuffer* get(int id);

    // At most maxPlaying sessions of one sound play at once (one for each
    // player slot); a further play of it stays silent until one has ended.
    static constexpr std::size_t maxPlaying = 32;
    SoundSession play(int id) override;
    void setVolume(float volume) override;
    float volume() override;
    std::unique_ptr<MusicTrack> openMusic(const std::string& path) override;
    bool musicOpens(const std::string& path) override;

private:
    SoundLoader* loader_;
    ResourceCache<CL_SoundBuffer> cache_;
    std::shared_ptr<int> outputAlive_;
    // The sessions play() started, by sound id, while they may still play.
    std::map<int, std::vector<SoundSession>> started_;
};
