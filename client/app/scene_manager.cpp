/*
 * Owns the scenes in an id map; current and background are only pointers into it, and deleteAll
 * clears both before deleting.
 */
#include "client/app/scene_manager.h"

#include "base/log.h"

SceneManager::~SceneManager() { deleteAll(); }

void SceneManager::addScene(int id, cScene* scene)
{
    const auto it = scenes.find(id);
    // Re-adding the same pointer keeps that scene alive; a different pointer deletes the old scene
    // first.
    if (it != scenes.end() && it->second != scene)
        delete it->second;
    scenes[id] = scene;
}

void SceneManager::setCurrent(int id)
{
    if (id == sceneid::none) {
        current = nullptr;
        return;
    }
    cScene* scene = getScene(id);
    // An unknown id logs and leaves the previous current scene in place.
    if (!scene) {
        base::logText("Scene not loaded\n");
        return;
    }
    current = scene;
}

void SceneManager::setBackground(int id)
{
    if (id == sceneid::none) {
        background = nullptr;
        return;
    }
    cScene* scene = getScene(id);
    if (!scene) {
        base::logText("Scene not loaded\n");
        return;
    }
    scene->load(false);
    background = scene;
}

void SceneManager::runFrame()
{
    // No check that the two differ: a game watched behind itself runs twice.
    if (background)
        background->frame();
    if (current)
        current->frame();
}

cScene* SceneManager::getScene(int id) const
{
    const auto it = scenes.find(id);
    return it == scenes.end() ? nullptr : it->second;
}

void SceneManager::deleteAll()
{
    current = nullptr;
    background = nullptr;
    for (auto& [id, scene] : scenes) {
        // Unloading first clears the flags, so the scene's destructor finds nothing to report.
        scene->unload();
        delete scene;
        scene = nullptr;
    }
    scenes.clear();
}
