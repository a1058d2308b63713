/*
 * Defines the program's single objects and the sound routing. sounds() gives the sink set by the
 * innermost live ScopedSoundSink, or soundManager when none is.
 */
#include "client/globals.h"

// One translation unit, so the order below is the order of construction.
cApplication theApp;
SoundManager soundManager;
SceneManager sceneManager;
TextureManager textureManager;
FontManager fontManager;
cServer embeddedServer(ServerRole::Embedded);
GameData gameData;
// replaySource and demo take gameData, so they must stay defined after it.
ClientReplaySource replaySource(gameData);
cClientDemo demo(replaySource, gameData);
cSceneLogin* loginScene = nullptr;

SoundSink* soundSinkOverride = nullptr;

SoundSink& sounds() { return soundSinkOverride ? *soundSinkOverride : soundManager; }

// Saving the previous override lets nested scopes restore one another in reverse order.
ScopedSoundSink::ScopedSoundSink(SoundSink& replacement) : previous_(soundSinkOverride)
{
    soundSinkOverride = &replacement;
}
ScopedSoundSink::~ScopedSoundSink() { soundSinkOverride = previous_; }
