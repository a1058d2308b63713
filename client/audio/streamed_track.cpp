#include "client/audio/streamed_track.h"

#include <ClanLib/core.h>

#include <atomic>
#include <exception>
#include <thread>

#include "base/log.h"
#include "client/audio/sound_session.h"
#include "client/audio/streamed_vorbis.h"

namespace {

class StreamedTrack : public MusicTrack {
public:
    StreamedTrack(const std::string& path, CL_SoundOutput& output, std::weak_ptr<void> outputAlive)
        : output_(output), outputAlive_(std::move(outputAlive)), opening_(std::make_shared<Opening>())
    {
        std::thread([path, opening = opening_] { readHeaders(path, *opening); }).detach();
    }
    // A read of the headers still going is not waited for: it gives up at
    // its next read (a long comment is unpacked first) and its thread ends.
    ~StreamedTrack() override
    {
        opening_->cancel = true;
        session_.stop();
    }
    StreamedTrack(const StreamedTrack&) = delete;
    StreamedTrack& operator=(const StreamedTrack&) = delete;

    void play() override
    {
        playing_ = true;
        if (prepared() == State::ready)
            session_.play();
    }
    // A track not prepared yet stays so: nothing to stop.
    void stop() override
    {
        playing_ = false;
        if (state_ == State::ready)
            session_.stop();
    }
    bool isPlaying() override
    {
        switch (prepared()) {
        case State::opening:
            return playing_;
        case State::ready:
            return session_.isPlaying();
        case State::failed:
            break;
        }
        return false;
    }
    bool openFailed() override { return prepared() == State::failed; }
    void setVolume(float volume) override
    {
        volume_ = volume;
        if (prepared() == State::ready)
            session_.setVolume(volume);
    }
    void setPosition(int position) override
    {
        position_ = position;
        if (prepared() == State::ready)
            session_.setPosition(position);
    }
    // The game view sets it every frame; a library error leaves the old speed.
    void setSpeedFactor(float factor) override
    {
        if (prepared() == State::ready)
            applySpeed(factor);
        else
            speed_ = factor;
    }
    float speedFactor() override { return speed_; }

private:
    enum class State { opening, ready, failed };

    // What the track and the thread that reads the headers share; the last
    // of the two to go frees it.
    struct Opening {
        // Read by the headers' decoder until a session takes it over.
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        std::unique_ptr<CL_SoundProvider> provider; // set before `done`
    };

    // The opening thread.
    static void readHeaders(const std::string& path, Opening& opening)
    {
        try {
            opening.provider = openStreamedVorbis(path, &opening.cancel);
        } catch (const std::exception& error) {
            base::logf("Music: opening %s failed: %s\n", base::printable(path).c_str(),
                       base::printable(error.what()).c_str());
        } catch (...) {
            base::logf("Music: opening %s failed: unknown error\n", base::printable(path).c_str());
        }
        opening.done = true;
    }

    void applySpeed(float factor)
    {
        try {
            session_.setSpeedFactor(factor);
            speed_ = factor;
        } catch (const CL_Error&) {
        }
    }

    // Prepares the session on the output once the headers are read.
    State prepared()
    {
        if (state_ == State::opening && opening_->done)
            state_ = prepare() ? State::ready : State::failed;
        return state_;
    }
    bool prepare()
    {
        if (!opening_->provider || outputAlive_.expired())
            return false;
        try {
            buffer_ = CL_SoundBuffer(opening_->provider.release(), true);
            session_ = SoundSession(buffer_.prepare(false, &output_), outputAlive_);
        } catch (const CL_Error&) {
            return false;
        } catch (const std::exception&) {
            return false;
        }
        session_.setVolume(volume_);
        const float wanted = speed_;
        speed_ = 1.0f; // what a new session plays at
        if (wanted != 1.0f)
            applySpeed(wanted);
        if (position_ >= 0)
            session_.setPosition(position_);
        if (playing_)
            session_.play();
        return true;
    }

    CL_SoundOutput& output_;
    const std::weak_ptr<void> outputAlive_;
    const std::shared_ptr<Opening> opening_;
    State state_ = State::opening;
    // What was asked of the track, for the session to start with.
    bool playing_ = false;
    float volume_ = 1.0f;
    int position_ = -1;
    float speed_ = 1.0f;
    // The session keeps its buffer alive; the buffer is held too so that both go together.
    CL_SoundBuffer buffer_;
    SoundSession session_;
};

} // namespace

std::unique_ptr<MusicTrack> openStreamedTrack(const std::string& path, CL_SoundOutput& output,
                                              std::weak_ptr<void> outputAlive)
{
    return std::make_unique<StreamedTrack>(path, output, std::move(outputAlive));
}
