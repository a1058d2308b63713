#pragma once
// Music files made on the spot for tests and benchmarks: real Ogg Vorbis
// tracks, and the hostile files a player's music folder might hold.
#include <cstddef>
#include <filesystem>
#include <string>

namespace tracks {

// An Ogg Vorbis stream of a 440 Hz tone, stereo at 44100 Hz, `seconds` long,
// whose comment header carries a comment of `commentBytes` bytes. With
// `seconds` 0 only the three header packets, without an end of stream.
std::string vorbis(double seconds, std::size_t commentBytes = 0);

// `bytes` bytes of false Ogg page starts: each one a capture pattern with a
// full segment table (a body of 65,025 bytes) whose checksum never matches,
// one every 282 bytes, so that a reader checks a whole page's worth of bytes
// for each of them.
std::string falsePageStarts(std::size_t bytes);

// An Ogg stream of an Opus identification and comment header: a valid Ogg
// file that is no Vorbis stream.
std::string opusHeaders();

// Bytes that are no Ogg stream at all.
std::string noise(std::size_t bytes, unsigned seed);

void write(const std::filesystem::path& file, const std::string& bytes);

} // namespace tracks
