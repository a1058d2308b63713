#include "client/audio/streamed_vorbis.h"

#include <ClanLib/core.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

// How far the decoder may read without a page that gives sound before the
// track counts as ended: pages hold at most 64 KiB, headers with a picture a
// few MiB. A stretch of anything else (a sparse file's zeros) ends it here.
constexpr std::size_t maxBytesWithoutSound = 16u << 20;
constexpr long lowestRate = 8000;
constexpr long highestRate = 192000;
constexpr int mostChannels = 2;

// The file as the decoder reads it, counting what it reads between sounds.
struct Source {
    std::FILE* file = nullptr;
    std::size_t sinceSound = 0;
};

std::size_t readSource(void* into, std::size_t size, std::size_t count, void* source)
{
    Source& s = *static_cast<Source*>(source);
    if (size == 0 || s.sinceSound >= maxBytesWithoutSound)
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
    static std::unique_ptr<Decoder> open(const std::string& path)
    {
        std::unique_ptr<Decoder> decoder(new Decoder);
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

    // Up to `most` samples of each channel, as 16-bit samples into `out`
    // from `offset` on; 0 at the end of the track.
    int read(void** out, int offset, int most)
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
        for (int c = 0; c < channels_; ++c) {
            auto* samples = static_cast<std::int16_t*>(out[c]) + offset;
            for (long i = 0; i < n; ++i)
                samples[i] = static_cast<std::int16_t>(std::lrint(std::clamp(pcm[c][i], -1.0f, 1.0f) * 32767.0f));
        }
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

// One playback of the track. The mixer's thread asks for data while the
// main thread may set the position.
class StreamedSession : public CL_SoundProvider_Session {
public:
    StreamedSession(std::string path, std::unique_ptr<Decoder> decoder)
        : path_(std::move(path)), decoder_(std::move(decoder)), channels_(decoder_->channels()),
          rate_(decoder_->rate())
    {
    }
    int get_num_samples() const override
    {
        const std::lock_guard lock(mutex_);
        return decoded_;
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
        return !decoder_;
    }
    void stop() override {}
    bool play() override { return true; }
    // Only back to the start (the file is opened anew) or where it is.
    bool set_position(int position) override
    {
        const std::lock_guard lock(mutex_);
        if (position == position_)
            return true;
        if (position != 0)
            return false;
        decoder_ = Decoder::open(path_);
        if (decoder_ && (decoder_->channels() != channels_ || decoder_->rate() != rate_))
            decoder_.reset();
        position_ = 0;
        return decoder_ != nullptr;
    }
    int get_data(void** data, int requested) override
    {
        const std::lock_guard lock(mutex_);
        int written = 0;
        while (decoder_ && written < requested) {
            const int n = decoder_->read(data, written, requested - written);
            if (n <= 0)
                decoder_.reset(); // the file closes with it
            written += n > 0 ? n : 0;
        }
        position_ += written;
        decoded_ = std::max(decoded_, position_);
        return written;
    }

private:
    const std::string path_;
    mutable std::mutex mutex_;
    std::unique_ptr<Decoder> decoder_; // none once the track has ended
    const int channels_;
    const int rate_;
    int position_ = 0;
    int decoded_ = 0;
};

class StreamedVorbis : public CL_SoundProvider {
public:
    StreamedVorbis(std::string path, std::unique_ptr<Decoder> first) : path_(std::move(path)), first_(std::move(first))
    {
    }
    // The first session takes the decoder that read the headers.
    CL_SoundProvider_Session* begin_session() override
    {
        std::unique_ptr<Decoder> decoder = first_ ? std::move(first_) : Decoder::open(path_);
        if (!decoder)
            throw CL_Error("Cannot open " + path_);
        return new StreamedSession(path_, std::move(decoder));
    }
    void end_session(CL_SoundProvider_Session* session) override { delete session; }

private:
    const std::string path_;
    std::unique_ptr<Decoder> first_;
};

} // namespace

std::unique_ptr<CL_SoundProvider> openStreamedVorbis(const std::string& path)
{
    std::unique_ptr<Decoder> decoder = Decoder::open(path);
    if (!decoder)
        return nullptr;
    return std::make_unique<StreamedVorbis>(path, std::move(decoder));
}
