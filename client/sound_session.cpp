/*
 * Wraps an optional ClanLib sound session together with a weak pointer that tracks the life of the
 * output playing it. Every method goes through live(), which gives null when either check fails,
 * so each call becomes a no-op, false or 0.
 */
#include "client/sound_session.h"

SoundSession::SoundSession(const CL_SoundBuffer_Session& session, std::weak_ptr<void> outputAlive)
    : session_(session), outputAlive_(std::move(outputAlive))
{
}

CL_SoundBuffer_Session* SoundSession::live()
{
    // Both checks are needed: a default-constructed handle holds no session, and a session kept
    // past its output must not be called into.
    if (!session_ || outputAlive_.expired())
        return nullptr;
    // Points into the optional's own storage, so it stays valid as long as this handle holds the
    // session.
    return &*session_;
}

void SoundSession::play()
{
    if (CL_SoundBuffer_Session* s = live())
        s->play();
}

void SoundSession::stop()
{
    if (CL_SoundBuffer_Session* s = live())
        s->stop();
}

bool SoundSession::isPlaying()
{
    CL_SoundBuffer_Session* s = live();
    // Short-circuits, so is_playing is only asked of a live session.
    return s && s->is_playing();
}

void SoundSession::setVolume(float volume)
{
    if (CL_SoundBuffer_Session* s = live())
        s->set_volume(volume);
}

void SoundSession::setLooping(bool looping)
{
    if (CL_SoundBuffer_Session* s = live())
        s->set_looping(looping);
}

void SoundSession::setSpeedFactor(float factor)
{
    if (CL_SoundBuffer_Session* s = live())
        s->set_speedfactor(factor);
}

void SoundSession::setPan(float pan)
{
    if (CL_SoundBuffer_Session* s = live())
        s->set_pan(pan);
}

int SoundSession::getLength()
{
    CL_SoundBuffer_Session* s = live();
    return s ? s->get_length() : 0;
}

void SoundSession::setPosition(int position)
{
    if (CL_SoundBuffer_Session* s = live())
        s->set_position(position);
}
