/*
 * Entry points for replays in the game program: play writes one log line naming the path, and no
 * other member changes any state.
 */
#include "client/demo.h"

#include "base/log.h"

void cClientDemo::play(const std::string& path)
{
    base::logf("Cannot play %s: replay playback is not available yet\n", base::printable(path).c_str());
}

void cClientDemo::recordPacket(msg::Kind, const net::Bytes&) {}

void cClientDemo::startRecording(const std::string&) {}

void cClientDemo::stopRecording(bool) {}

void cClientDemo::stopPlayback() {}

void cClientDemo::togglePause() {}

void cClientDemo::update() {}
