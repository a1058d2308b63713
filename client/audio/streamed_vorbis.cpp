#include "client/audio/streamed_vorbis.h"

#include <ClanLib/core.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "base/log.h"

namespace {

// How far the decoder may read without a page that gives sound, headers
// included, before the track is refused or counts as ended: pages hold at
// most 64 KiB and headers with a picture a few MiB, while the decoder keeps
// about two copies of a header in memory. A stretch of anything else (a
// sparse file's zeros, false page starts) ends the track here.
constexpr std::size_t maxBytesWithoutSound = 4u << 20;
constexpr long lowestRate = 8000;
constexpr long highestRate = 192000;
constexpr int mostChannels = 2;
// Samples of each channel decoded in one step, and how many wait for the mixer.
constexpr int stepSamples = 2048;
constexpr int minimumAhead = 8 * stepSamples;

// The file as the decoder reads it, counting what it reads between sounds.
// A raised `interrupt` makes it read as ended.
struct Source {
    std::FILE* file = nullptr;
    std::size_t sinceSound = 0;
    const std::atomic<bool>* interrupt = nullptr;
};

std::size_t readSource(void* into, std::size_t size, std::size_t count, void* source)
{
    Source& s = *static_cast<Source*>(source);
    if (size == 0 || s.sinceSound >= maxBytesWithoutSound || (s.interrupt && s.interrupt->load()))
        return 0;
    const std::size_t items = std::min(count, (maxBytesWithoutSound - s.sinceSound + size - 1) / size);
    const std::size_t got = std::fread(into, size, items, s.file);
    s.sinceSound += got * size;
    return got;
}

int closeSource(void* source) { return std::fclose(static_cast<Source*>(source)->file); }

// One pass through the file, from its start.
class Decoder {
public:
    static std::unique_ptr<Decoder> open(const std::string& path, const std::atomic<bool>* interrupt)
    {
        std::unique_ptr<Decoder> decoder(new Decoder);
        decoder->source_.interrupt = interrupt;
        decoder->source_.file = std::fopen(path.c_str(), "rb");
        if (!decoder->source_.file)
            return nullptr;
        // Read forward only: seeking would search the whole file for its last page.
        if (ov_open_callbacks(&decoder->source_, &decoder->file_, nullptr, 0,
                              ov_callbacks{readSource, nullptr, closeSource, nullptr}) != 0) {
            std::fclose(decoder->source_.file);
            return nullptr;
        }
        decoder->opened_ = true;
        const vorbis_info* info = ov_info(&decoder->file_, -1);
        if (!info || info->channels < 1 || info->channels > mostChannels || info->rate < lowestRate ||
            info->rate > highestRate)
            return nullptr;
        decoder->channels_ = info->channels;
        decoder->rate_ = static_cast<int>(info->rate);
        return decoder;
    }
    ~Decoder()
    {
        if (opened_)
            ov_clear(&file_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // From now on a raised `interrupt` makes the file read as ended.
    void listenTo(const std::atomic<bool>* interrupt) { source_.interrupt = interrupt; }

    // Up to `most` samples of each channel as 16-bit samples into `out`;
    // 0 at the end of the track.
    int read(std::vector<std::int16_t>* out, int most)
    {
        float** pcm = nullptr;
        int link = 0;
        long n = 0;
        do {
            n = ov_read_float(&file_, &pcm, most, &link);
        } while (n == OV_HOLE);
        if (n <= 0)
            return 0;
        // A chained stream that changes its layout ends the track.
        const vorbis_info* info = ov_info(&file_, link);
        if (!info || info->channels != channels_ || info->rate != rate_)
            return 0;
        source_.sinceSound = 0;
        for (int c = 0; c < channels_; ++c)
            for (long i = 0; i < n; ++i)
                out[c][static_cast<std::size_t>(i)] =
                    static_cast<std::int16_t>(std::lrint(std::clamp(pcm[c][i], -1.0f, 1.0f) * 32767.0f));
        return static_cast<int>(n);
    }

private:
    Decoder() = default;

    Source source_;
    OggVorbis_File file_{};
    bool opened_ = false;
    int channels_ = 0;
    int rate_ = 0;
};

// One playback of the track. A thread of its own decodes ahead into a ring
// of samples; the mixer's thread only copies from that ring, so that it
// never holds the library's sound lock while the file is read or searched.
// When the ring runs dry before the track ends, the mixer gets silence.
class StreamedSession : public CL_SoundProvider_Session {
public:
    // Without a decoder, the session opens the file itself. A decoder given
    // (the one that read the headers) stops with the session like its own.
    StreamedSession(std::string path, std::unique_ptr<Decoder> decoder, int channels, int rate)
        : path_(std::move(path)), channels_(channels), rate_(rate),
          capacity_(std::max(minimumAhead, rate / 2)), restart_(!decoder)
    {
        for (int c = 0; c < channels_; ++c)
            ring_[c].assign(static_cast<std::size_t>(capacity_), 0);
        if (decoder)
            decoder->listenTo(&interrupt_);
        worker_ = std::thread([this, first = std::move(decoder)]() mutable { run(std::move(first)); });
    }
    ~StreamedSession() override
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            interrupt_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    StreamedSession(const StreamedSession&) = delete;
    StreamedSession& operator=(const StreamedSession&) = delete;

    int get_num_samples() const override
    {
        const std::lock_guard lock(mutex_);
        return handedOut_;
    }
    int get_frequency() const override { return rate_; }
    int get_position() const override
    {
        const std::lock_guard lock(mutex_);
        return position_;
    }
    CL_SoundFormat get_format() const override { return sf_16bit_signed; }
    int get_num_channels() const override { return channels_; }
    bool eof() const override
    {
        const std::lock_guard lock(mutex_);
        return broken_ || (ended_ && buffered_ == 0);
    }
    void stop() override {}
    bool play() override { return true; }
    // Only back to the start (the file is opened anew) or where it is.
    bool set_position(int position) override
    {
        {
            const std::lock_guard lock(mutex_);
            if (position == position_)
                return true;
            if (position != 0)
                return false;
            position_ = 0;
            buffered_ = 0;
            ended_ = false;
            restart_ = true;
            interrupt_ = true;
            ++generation_;
        }
        wake_.notify_all();
        return true;
    }
    // Copies what the ring holds; never reads the file.
    int get_data(void** data, int requested) override
    {
        int written = 0;
        {
            const std::lock_guard lock(mutex_);
            written = std::clamp(buffered_, 0, std::max(requested, 0));
            for (int c = 0; c < channels_; ++c) {
                auto* out = static_cast<std::int16_t*>(data[c]);
                for (int i = 0; i < written; ++i)
                    out[i] = ring_[c][static_cast<std::size_t>((head_ + i) % capacity_)];
                if (!ended_)
                    std::fill(out + written, out + std::max(requested, written), std::int16_t{0});
            }
            head_ = (head_ + written) % capacity_;
            buffered_ -= written;
            if (!ended_)
                written = std::max(requested, written);
            position_ += written;
            handedOut_ = std::max(handedOut_, position_);
        }
        wake_.notify_all();
        return written;
    }

private:
    // The decoding thread. When it fails, the track ends there.
    void run(std::unique_ptr<Decoder> first)
    {
        try {
            decode(std::move(first));
        } catch (const std::exception& error) {
            stopAfter(error.what());
        } catch (...) {
            stopAfter("unknown error");
        }
    }
    void stopAfter(const char* what)
    {
        base::logf("Music: decoding %s stopped: %s\n", base::printable(path_).c_str(), base::printable(what).c_str());
        const std::lock_guard lock(mutex_);
        broken_ = true;
    }

    // Fills the ring step by step, opens the file anew
    // when asked to start over, and ends with the session.
    void decode(std::unique_ptr<Decoder> decoder)
    {
        std::vector<std::int16_t> step[mostChannels];
        for (auto& s : step)
            s.resize(stepSamples);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || restart_ || (!ended_ && capacity_ - buffered_ >= stepSamples); });
            if (stopping_)
                break;
            const unsigned generation = generation_;
            if (restart_) {
                restart_ = false;
                interrupt_ = false;
                lock.unlock();
                decoder.reset();
                decoder = Decoder::open(path_, &interrupt_);
                if (decoder && (decoder->channels() != channels_ || decoder->rate() != rate_))
                    decoder.reset();
                lock.lock();
                if (generation == generation_ && !decoder)
                    ended_ = true;
                continue;
            }
            lock.unlock();
            const int n = decoder ? decoder->read(step, stepSamples) : 0;
            if (n <= 0)
                decoder.reset(); // the file closes with it
            lock.lock();
            if (generation != generation_)
                continue; // started over meanwhile
            if (n <= 0) {
                ended_ = true;
                continue;
            }
            for (int c = 0; c < channels_; ++c)
                for (int i = 0; i < n; ++i)
                    ring_[c][static_cast<std::size_t>((head_ + buffered_ + i) % capacity_)] = step[c][static_cast<std::size_t>(i)];
            buffered_ += n;
        }
        lock.unlock();
        decoder.reset();
    }

    const std::string path_;
    const int channels_;
    const int rate_;
    const int capacity_; // samples of each channel the ring holds

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::int16_t> ring_[mostChannels];
    int head_ = 0;     // first sample not yet handed out
    int buffered_ = 0; // samples decoded and not yet handed out
    bool ended_ = false;
    bool restart_;
    bool stopping_ = false;
    bool broken_ = false; // the decoding thread failed: the track has ended
    unsigned generation_ = 0; // counts the starts over
    std::atomic<bool> interrupt_{false}; // stops a read in progress
    int position_ = 0;
    int handedOut_ = 0;
    std::thread worker_;
};

class StreamedVorbis : public CL_SoundProvider {
public:
    StreamedVorbis(std::string path, std::unique_ptr<Decoder> first)
        : path_(std::move(path)), channels_(first->channels()), rate_(first->rate()), first_(std::move(first))
    {
    }
    // The first session takes the decoder that read the headers.
    CL_SoundProvider_Session* begin_session() override
    {
        return new StreamedSession(path_, std::move(first_), channels_, rate_);
    }
    void end_session(CL_SoundProvider_Session* session) override { delete session; }

private:
    const std::string path_;
    const int channels_;
    const int rate_;
    std::unique_ptr<Decoder> first_;
};

} // namespace

std::unique_ptr<CL_SoundProvider> openStreamedVorbis(const std::string& path, const std::atomic<bool>* cancel)
{
    std::unique_ptr<Decoder> decoder = Decoder::open(path, cancel);
    if (!decoder)
        return nullptr;
    return std::make_unique<StreamedVorbis>(path, std::move(decoder));
}
