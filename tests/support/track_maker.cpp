/*
 * Builds Ogg test inputs in memory and writes them to disk: real Vorbis streams from libvorbis and
 * libogg, byte runs shaped like Ogg page headers, a valid Ogg stream carrying non-Vorbis headers,
 * and seeded random bytes. Each generator returns a std::string of raw bytes, and write() stores
 * any of them in a file. Only vorbis() holds encoder state. It sets that state up, streams headers
 * and audio through it, and tears it down before returning. append() turns libogg pages into
 * output bytes for both Ogg generators.
 */
#include "tests/support/track_maker.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace tracks {

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;

// A page's bytes are its header followed by its body; appending both in that order gives the page
// exactly as it sits in an Ogg file.
void append(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
}

// Little-endian 32-bit word, lowest byte first: 0x01020304 becomes the bytes 04 03 02 01, as the
// Vorbis comment header needs.
void putWord(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A Vorbis comment header with one comment "COMMENT=ccc..." of `bytes` bytes.
std::string commentPacket(std::size_t bytes)
{
    // The layout follows the Vorbis comment header: packet type and codec name, then the
    // length-prefixed vendor string, a count of one comment, and that comment with its length. The
    // prefix "COMMENT=" is 8 of the requested bytes, so 100 gives 92 'c's, and any request of 8 or
    // less gives the bare prefix.
    const std::string vendor = "made for a test";
    const std::string text = "COMMENT=" + std::string(bytes > 8 ? bytes - 8 : 0, 'c');
    std::string out = "\x03vorbis";
    putWord(out, static_cast<std::uint32_t>(vendor.size()));
    out += vendor;
    putWord(out, 1);
    putWord(out, static_cast<std::uint32_t>(text.size()));
    out += text;
    out += '\x01'; // framing bit
    return out;
}

} // namespace

std::string vorbis(double seconds, std::size_t commentBytes)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // The encoder is set up for VBR at quality 0.1, using the stereo and 44100 Hz constants above.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0)
        throw std::runtime_error("the Vorbis encoder refused its settings");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);

    std::string out;
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    // A long comment is packed here: the encoder's packer grows its buffer
    // a few bytes at a time.
    std::string packed;
    // `packed` is declared outside this block so the buffer that `comments` now points into still
    // exists when the packet is handed to the stream below.
    if (commentBytes > 0) {
        packed = commentPacket(commentBytes);
        comments.packet = reinterpret_cast<unsigned char*>(packed.data());
        comments.bytes = static_cast<long>(packed.size());
    }
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // Flushing here ends the header pages before any audio goes in, so the first audio packet
    // starts on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        append(out, page);

    // Audio goes in 1024 frames at a time. For example, 0.05 s gives total 2205, fed as 1024, 1024
    // and 157, and then a pass with n = 0.
    if (seconds > 0) {
        const long total = std::lround(seconds * rate);
        long done = 0;
        bool ended = false;
        while (!ended) {
            const int n = static_cast<int>(std::min<long>(1024, total - done));
            if (n > 0) {
                float** buffer = vorbis_analysis_buffer(&dsp, n);
                for (int i = 0; i < n; ++i) {
                    // The same 0.3-amplitude 440 Hz sine goes to both channels, computed from the
                    // running frame index so the phase carries over between chunks.
                    const float v = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(done + i) / rate);
                    buffer[0][i] = v;
                    buffer[1][i] = v;
                }
                done += n;
            }
            // Writing 0 frames tells the encoder the input has ended, so the blocks it then
            // releases finish the stream and its last page carries the end-of-stream flag.
            vorbis_analysis_wrote(&dsp, n > 0 ? n : 0);
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                    ogg_stream_packetin(&stream, &packet);
                    while (ogg_stream_pageout(&stream, &page) != 0) {
                        append(out, page);
                        ended = ended || ogg_page_eos(&page) != 0;
                    }
                }
            }
            // The pass that wrote 0 frames has already drained every block, so the loop stops here
            // even if no end-of-stream page was seen.
            if (n <= 0)
                ended = true;
        }
        // pageout only releases full pages, so this flush writes out the last partial page.
        while (ogg_stream_flush(&stream, &page) != 0)
            append(out, page);
    }

    // Everything set up above is released in reverse order of its initialisation.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string falsePageStarts(std::size_t bytes)
{
    // 282 bytes is a 27-byte page header plus a 255-entry segment table. Each copy sets only the
    // capture pattern and the table, and leaves every other header byte zero.
    std::string start(282, '\0');
    std::memcpy(start.data(), "OggS", 4);
    start[26] = static_cast<char>(255); // segments
    std::memset(start.data() + 27, 255, 255);
    std::string out;
    out.reserve(bytes);
    // Whole copies fill the output and zero bytes pad the rest. For example, 1000 bytes gives
    // three copies (846 bytes) and 154 zeros.
    while (out.size() + start.size() <= bytes)
        out += start;
    out.append(bytes - out.size(), '\0');
    return out;
}

std::string opusHeaders()
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, 99);
    std::string head = "OpusHead";
    head += std::string("\x01\x02\x38\x01\x80\xbb\x00\x00\x00\x00\x00", 11);
    std::string tags = "OpusTags";
    tags += std::string("\x04\x00\x00\x00test\x00\x00\x00\x00", 12);
    // The first packet is flagged beginning-of-stream so its page is a valid first page. The
    // second packet is numbered 1 and carries no flags.
    ogg_packet packet{};
    packet.packet = reinterpret_cast<unsigned char*>(head.data());
    packet.bytes = static_cast<long>(head.size());
    packet.b_o_s = 1;
    ogg_stream_packetin(&stream, &packet);
    packet = ogg_packet{};
    packet.packet = reinterpret_cast<unsigned char*>(tags.data());
    packet.bytes = static_cast<long>(tags.size());
    packet.packetno = 1;
    ogg_stream_packetin(&stream, &packet);
    std::string out;
    ogg_page page;
    // Draining with flush writes every pending packet onto a page, so the stream has no
    // end-of-stream page.
    while (ogg_stream_flush(&stream, &page) != 0)
        append(out, page);
    ogg_stream_clear(&stream);
    return out;
}

std::string noise(std::size_t bytes, unsigned seed)
{
    // A fixed seed gives the same bytes on every run. Each byte is the low 8 bits of one 32-bit
    // draw.
    std::mt19937 random(seed);
    std::string out(bytes, '\0');
    for (char& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

void write(const std::filesystem::path& file, const std::string& bytes)
{
    // Truncation replaces any earlier content. The check after write also catches a file that
    // failed to open, since writing to a failed stream leaves it failed.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace tracks
