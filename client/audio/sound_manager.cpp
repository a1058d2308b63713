/*
 * Plays sounds from a resource cache on one sound output. Sessions and music tracks get
 * outputAlive_, a token created on the first successful init and dropped first in deinit, so
 * sessions fall silent before the output closes. The cache owns the loader; loader_ is a raw
 * pointer to it, used to reach the output.
 */
#include "client/audio/sound_manager.h"

#include <ClanLib/core.h>

#include "client/audio/streamed_track.h"
#include "client/audio/streamed_vorbis.h"

namespace {

class LibrarySoundLoader : public SoundLoader {
public:
    void open(const std::string& resourceFile, CL_InputSourceProvider* archive) override
    {
        resources_ = std::make_unique<CL_ResourceManager>(resourceFile, archive, false);
        output_ = std::make_unique<CL_SoundOutput>(44100);
    }
    std::unique_ptr<CL_SoundBuffer> create(const std::string& name) override
    {
        return std::make_unique<CL_SoundBuffer>(name, resources_.get());
    }
    void close() override
    {
        resources_.reset();
        output_.reset();
    }
    CL_SoundOutput* output() override { return output_.get(); }

private:
    std::unique_ptr<CL_ResourceManager> resources_;
    std::unique_ptr<CL_SoundOutput> output_;
};

const ResourceTexts soundTexts = {"resSounds.xml", "SoundManager init failed.\n", "loading sound '%d' failed\n",
                                  "SoundManager deinit failed.\n"};

std::unique_ptr<SoundLoader> keep(std::unique_ptr<SoundLoader> loader, SoundLoader*& raw)
{
    raw = loader.get();
    return loader;
}

} // namespace

SoundManager::SoundManager() : SoundManager(std::make_unique<LibrarySoundLoader>()) {}

// loader_ is declared before cache_, so it is first set to null and then filled in by keep, while
// the loader's ownership moves into the cache.
SoundManager::SoundManager(std::unique_ptr<SoundLoader> loader)
    : loader_(nullptr), cache_(soundTexts, keep(std::move(loader), loader_))
{
}

SoundManager::~SoundManager() { deinit(); }

bool SoundManager::init()
{
    const bool ok = cache_.init();
    // A repeated init keeps the existing token, so sessions already handed out stay live.
    if (ok && !outputAlive_)
        outputAlive_ = std::make_shared<int>(0);
    return ok;
}

bool SoundManager::deinit()
{
    // Dropping the token before the cache closes turns every outstanding session into a no-op.
    outputAlive_.reset();
    started_.clear();
    if (!cache_.isInitialised())
        return true;
    return cache_.deinit();
}

bool SoundManager::load(int id)
{
    if (!cache_.isInitialised())
        init();
    return cache_.load(id);
}

CL_SoundBuffer* SoundManager::get(int id)
{
    if (!cache_.isInitialised())
        init();
    return cache_.get(id);
}

SoundSession SoundManager::play(int id)
{
    CL_SoundBuffer* buffer = get(id);
    CL_SoundOutput* output = loader_->output();
    if (!buffer || !output || !outputAlive_)
        return {};
    std::vector<SoundSession>& started = started_[id];
    // Ended sessions are pruned before counting. With 32 of one id still playing, a 33rd play
    // returns an empty session.
    std::erase_if(started, [](SoundSession& s) { return !s.isPlaying(); });
    if (started.size() >= maxPlaying)
        return {};
    try {
        // The stored session and the returned copy share one backend, so both steer the same
        // sound.
        started.emplace_back(buffer->play(false, output), outputAlive_);
        return started.back();
    } catch (const CL_Error&) {
        return {}; // a buffer the output cannot play stays silent
    }
}

void SoundManager::setVolume(float volume)
{
    if (CL_SoundOutput* output = outputAlive_ ? loader_->output() : nullptr)
        output->set_global_volume(volume);
}

float SoundManager::volume()
{
    CL_SoundOutput* output = outputAlive_ ? loader_->output() : nullptr;
    return output ? output->get_global_volume() : 0.0f;
}

std::unique_ptr<MusicTrack> SoundManager::openMusic(const std::string& path)
{
    CL_SoundOutput* output = outputAlive_ ? loader_->output() : nullptr;
    if (!output)
        return nullptr;
    return openStreamedTrack(path, *output, outputAlive_);
}

bool SoundManager::musicOpens(const std::string& path) { return openStreamedVorbis(path) != nullptr; }
