#pragma once
// The game program's single objects, constructed before main in this order
// and holding no library object until main has set up the modules.
#include "client/app/application.h"
#include "client/app/display/font_manager.h"
#include "client/app/display/texture_manager.h"
#include "client/app/scene_manager.h"
#include "client/audio/sound_manager.h"
#include "client/game_data.h"
#include "client/replays/demo.h"
#include "client/replays/replay_source.h"
#include "server/server.h"

extern cApplication theApp;
extern SoundManager soundManager;
extern SceneManager sceneManager;
extern TextureManager textureManager;
extern FontManager fontManager;
extern cServer embeddedServer; // the game server a player hosts
extern GameData gameData;      // the client's mirror of the game being played
extern ClientReplaySource replaySource; // what recordings take from gameData
extern cClientDemo demo;
class cSceneLogin;
extern cSceneLogin* loginScene; // owned by sceneManager
