// The player's own music and its banner.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/clock.h"
#include "client/app/display/graphics.h"
#include "client/app/file_listing.h"
#include "client/audio/sound_sink.h"
#include "client/game_data.h"
#include "client/globals.h"

namespace {

constexpr int bannerFont = 2;
constexpr int bannerTexture = 19;
constexpr Argb bannerInk = 0xAFFFFFFF;
constexpr int maxSlide = 800; // the banner never slides in longer than this (ms)
constexpr int holdMs = 1000;
// The next track follows one that ended (or failed) sooner than this after
// its start only once this much time has passed since that start: a folder
// of tracks that give no sound is then tried once per pause, not every frame.
constexpr std::int64_t shortestTrackMs = 5000;

// Signed distance from `then` to `now`, in ms.
std::int64_t since(std::uint64_t now, std::uint64_t then) { return static_cast<std::int64_t>(now - then); }

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !error;
}

std::vector<std::string> trackFiles(const std::string& folder)
{
    std::vector<std::string> tracks = listRegularFiles(folder);
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(), [](const std::string& n) { return !isTrackName(n); }),
                 tracks.end());
    return tracks;
}

// The shown name: the file name without its extension.
std::string trackTitle(const std::string& name) { return name.size() >= 4 ? name.substr(0, name.size() - 4) : name; }

// Where the banner runs along: below the chat line in the game view, above
// the options board's edge, else near the bottom.
int bannerRow(const GameData& game)
{
    cScene* gameScene = sceneManager.getScene(sceneid::game);
    if (gameScene && (sceneManager.getCurrent() == gameScene || sceneManager.getBackground() == gameScene))
        return game.chatInput.empty() ? 680 : 640;
    cScene* options = sceneManager.getScene(sceneid::options);
    if (options && sceneManager.getCurrent() == options)
        return 625;
    return 595;
}

} // namespace

bool isTrackName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return upper.find(".OGG") == name.size() - 4;
}

bool isMusicChoice(const std::string& name)
{
    return name.empty() || name == noMusic || (isTrackName(name) && name.find('/') == std::string::npos);
}

bool GameData::nextMusic()
{
    bannerState = 1;
    const std::vector<std::string> tracks = trackFiles(musicFolder);
    for (const std::string& track : tracks) {
        if (customMusic.empty() || customMusic == noMusic) {
            customMusic = track;
            return false;
        }
        if (customMusic == track)
            customMusic.clear();
    }
    if (!tracks.empty())
        customMusic = tracks.front();
    return true;
}

void GameData::playMusic()
{
    if (musicPlaying) {
        if (musicTrack)
            musicTrack->stop();
        musicPlaying = false;
    }
    musicTrack.reset();
    if (customMusic == noMusic)
        return;
    musicStartedMs = base::nowMs();
    musicMayGiveWay = true;
    if (!startChosenTrack())
        giveWayToFirstTrack();
}

bool GameData::startChosenTrack()
{
    // Only a track file of the folder is ever opened: no other path, no folder.
    const std::string path = musicFolder + "/" + customMusic;
    if (customMusic.empty() || !isMusicChoice(customMusic) || !isRegularFile(path))
        return false;
    std::unique_ptr<MusicTrack> track = sounds().openMusic(path);
    if (!track)
        return false;
    track->setVolume(0.5f);
    track->play();
    track->setPosition(0);
    musicTrack = std::move(track);
    musicTrackChoice = customMusic;
    musicPlaying = true;
    return true;
}

void GameData::giveWayToFirstTrack()
{
    musicMayGiveWay = false;
    musicTrack.reset();
    musicPlaying = false;
    customMusic.clear();
    nextMusic();
    if (!customMusic.empty())
        startChosenTrack();
}

void GameData::switchToNextTrack()
{
    if (nextMusic())
        customMusic = noMusic;
    playMusic();
}

void GameData::setMusicSpeed(float factor)
{
    if (musicPlaying && musicTrack)
        musicTrack->setSpeedFactor(factor);
}

float GameData::musicSpeed() const
{
    return musicPlaying && musicTrack ? musicTrack->speedFactor() : 1.0f;
}

void GameData::checkMusicChoice()
{
    if (customMusic.empty() || customMusic == noMusic)
        return;
    const std::string path = musicFolder + "/" + customMusic;
    // The track started for the choice tells without reading the file again.
    const bool started = musicTrack && musicTrackChoice == customMusic;
    if (isMusicChoice(customMusic) && isRegularFile(path) &&
        (started ? !musicTrack->openFailed() : sounds().musicOpens(path)))
        return;
    customMusic.clear();
    nextMusic();
}

void GameData::releaseMusic()
{
    if (musicTrack)
        musicTrack->stop();
    musicTrack.reset();
    musicPlaying = false;
}

void GameData::drawMusicBanner()
{
    if (customMusic.empty())
        return;
    const std::uint64_t now = base::nowMs();
    // A track is opened while it starts; one that turned out not to open
    // gives way as if it had failed at once.
    if (musicPlaying && musicTrack && musicMayGiveWay && musicTrack->openFailed()) {
        giveWayToFirstTrack();
        return;
    }
    if (customMusic != noMusic && (!musicPlaying || !musicTrack || !musicTrack->isPlaying()) &&
        (!musicStartedMs || since(now, *musicStartedMs) >= shortestTrackMs)) {
        nextMusic();
        playMusic();
        return;
    }

    if (bannerState == 0)
        return;
    Graphics& g = graphics();
    GameFont& font = g.font(bannerFont);
    const bool off = customMusic == noMusic;
    if (bannerState == 1) {
        font.setScale(0.5f, 0.5f);
        bannerWidth = std::max(150, off ? 175 : font.width(trackTitle(customMusic)) + 115);
        bannerTimer = now + static_cast<std::uint64_t>(std::min(bannerWidth, maxSlide));
        bannerState = 2;
    }
    if (since(now, bannerTimer) > 0) {
        if (bannerState == 2) {
            bannerState = 3;
            bannerTimer = now + holdMs;
        } else if (bannerState == 3) {
            bannerState = 4;
            bannerTimer = now + static_cast<std::uint64_t>(bannerWidth);
        } else {
            bannerState = 0;
            bannerTimer = 0;
            return;
        }
    }
    const std::int64_t w = std::min(bannerWidth, maxSlide);
    if (bannerState == 2) {
        font.setScale(0.5f, 0.5f);
        bannerX = since(now, bannerTimer) + w - maxSlide;
    } else if (bannerState == 3) {
        bannerX = w - maxSlide;
    } else {
        bannerX = since(bannerTimer, now) - std::max(bannerWidth, maxSlide);
    }

    if (sounds().volume() == 0.0f)
        return;
    const int y = bannerRow(*this);
    const int x = static_cast<int>(std::clamp<std::int64_t>(bannerX, -100000, 100000));
    g.draw(bannerTexture, x, y, SurfaceLook{});
    font.setColour(bannerInk);
    font.setScale(0.5f, 0.5f);
    font.draw(x - bannerWidth + 810, y + 25, off ? "off" : trackTitle(customMusic));
}
