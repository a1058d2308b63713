#pragma once
// A track of the player's music decoded from its file while it plays, by a
// thread of each session a little ahead of the mixer: a few pages and half a
// second of samples are in memory at a time, whatever the file's size. (The
// library's own Ogg Vorbis provider reads the whole file into memory first.)
#include <atomic>
#include <memory>
#include <string>

#include <ClanLib/sound.h>

// A provider of the file's sound, or nothing when it does not begin as an
// Ogg Vorbis stream of one or two channels at 8 to 192 kHz. Only the headers
// are read here, which for a track with a picture in them takes a while:
// a raised `cancel` gives up at the next read. Every session of the provider,
// the first included, stops reading at once when it ends or starts over.
std::unique_ptr<CL_SoundProvider> openStreamedVorbis(const std::string& path,
                                                     const std::atomic<bool>* cancel = nullptr);
