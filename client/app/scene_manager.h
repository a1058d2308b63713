#pragma once
// The registry of scenes by id, with one current scene (it gets the input and
// draws last) and one background scene drawn behind it.
#include <map>

#include "client/app/scene.h"

// Scene ids; 0 means none.
namespace sceneid {
inline constexpr int none = 0;
inline constexpr int login = 2;
inline constexpr int team = 3;
inline constexpr int game = 4;
inline constexpr int options = 7;
inline constexpr int lobby = 8;
inline constexpr int replays = 9;
} // namespace sceneid

class SceneManager {
public:
    SceneManager() = default;
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;
    // Runs deleteAll.
    virtual ~SceneManager();

    // Registers (or replaces) the scene under `id`; the registry owns it.
    void addScene(int id, cScene* scene);
    // Makes a registered scene current (0: none); loads nothing.
    void setCurrent(int id);
    // Loads a registered scene without input and puts it behind (0: none).
    void setBackground(int id);
    // The background scene's frame, then the current scene's.
    void runFrame();
    cScene* getScene(int id) const;
    cScene* getCurrent() const { return current; }
    cScene* getBackground() const { return background; }

    // Unloads and deletes every scene in ascending id order, then forgets them.
    void deleteAll();

private:
    std::map<int, cScene*> scenes;
    cScene* current = nullptr;
    cScene* background = nullptr;
};
