/*
 * Each SoundSession call forwards to a shared backend and does nothing on an empty handle; copies
 * share that backend. The library backend keeps its own session object and a weak token. Every
 * call goes through live(), so once the token's owner drops it the calls are skipped, isPlaying
 * reports false and getLength reports 0.
 */
#include "client/audio/sound_session.h"

namespace {

// A library session, silent once its sound output is gone.
class LibrarySession : public SoundSessionBackend {
public:
    LibrarySession(const CL_SoundBuffer_Session& session, std::weak_ptr<void> outputAlive)
        : session_(session), outputAlive_(std::move(outputAlive))
    {
    }
    void play() override
    {
        if (CL_SoundBuffer_Session* s = live())
            s->play();
    }
    void stop() override
    {
        if (CL_SoundBuffer_Session* s = live())
            s->stop();
    }
    bool isPlaying() override
    {
        CL_SoundBuffer_Session* s = live();
        return s && s->is_playing();
    }
    void setVolume(float volume) override
    {
        if (CL_SoundBuffer_Session* s = live())
            s->set_volume(volume);
    }
    void setLooping(bool looping) override
    {
        if (CL_SoundBuffer_Session* s = live())
            s->set_looping(looping);
    }
    void setSpeedFactor(float factor) override
    {
        if (CL_SoundBuffer_Session* s = live())
            s->set_speedfactor(factor);
    }
    void setPan(float pan) override
    {
        if (CL_SoundBuffer_Session* s = live())
            s->set_pan(pan);
    }
    void setPosition(int position) override
    {
        if (CL_SoundBuffer_Session* s = live())
            s->set_position(position);
    }
    int getLength() override
    {
        CL_SoundBuffer_Session* s = live();
        return s ? s->get_length() : 0;
    }

private:
    // The weak_ptr<void> never extends the output's life. It only tells whether SoundManager's
    // token still exists, and it is checked afresh on every call.
    CL_SoundBuffer_Session* live() { return outputAlive_.expired() ? nullptr : &session_; }

    CL_SoundBuffer_Session session_;
    std::weak_ptr<void> outputAlive_;
};

} // namespace

// Unlike the default constructor, this one always makes a backend.
SoundSession::SoundSession(const CL_SoundBuffer_Session& session, std::weak_ptr<void> outputAlive)
    : backend_(std::make_shared<LibrarySession>(session, std::move(outputAlive)))
{
}

void SoundSession::play()
{
    if (backend_)
        backend_->play();
}

void SoundSession::stop()
{
    if (backend_)
        backend_->stop();
}

// An empty handle and a session whose output is gone both answer false.
bool SoundSession::isPlaying() { return backend_ && backend_->isPlaying(); }

void SoundSession::setVolume(float volume)
{
    if (backend_)
        backend_->setVolume(volume);
}

void SoundSession::setLooping(bool looping)
{
    if (backend_)
        backend_->setLooping(looping);
}

void SoundSession::setSpeedFactor(float factor)
{
    if (backend_)
        backend_->setSpeedFactor(factor);
}

void SoundSession::setPan(float pan)
{
    if (backend_)
        backend_->setPan(pan);
}

// A result of 0 can mean an empty handle or a silenced session, not only a zero-length sound.
int SoundSession::getLength() { return backend_ ? backend_->getLength() : 0; }

void SoundSession::setPosition(int position)
{
    if (backend_)
        backend_->setPosition(position);
}
