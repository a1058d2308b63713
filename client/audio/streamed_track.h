#pragma once
// A track of the player's music on the sound output, streamed from its file.
// A thread of the track reads the file's headers, so that starting a track
// never waits for the file, whatever its headers hold; the track is prepared
// on the output at the first call after that (the game asks every frame
// whether the music still plays). Until then it counts as playing, and what
// was asked of it is applied once it is prepared.
#include <memory>
#include <string>

#include <ClanLib/sound.h>

#include "client/audio/music_track.h"

// `outputAlive` expires when `output` goes; the track is silent from then on.
std::unique_ptr<MusicTrack> openStreamedTrack(const std::string& path, CL_SoundOutput& output,
                                              std::weak_ptr<void> outputAlive);
