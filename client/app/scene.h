#pragma once
// The base of every screen. `load` and `unload` bring a scene up and down in
// stages guarded by four flags; each scene supplies the stage operations.

class cScene {
public:
    cScene() = default;
    cScene(const cScene&) = delete;
    cScene& operator=(const cScene&) = delete;

    // Runs whatever stage is not up yet; connects input when asked. Called on
    // the current scene every pass of the main loop, and without input by
    // SceneManager::setBackground.
    virtual bool load(bool withInput);
    // Takes every stage down and clears the flags.
    virtual bool unload();

    virtual bool init() = 0;
    // Must be safe to run twice: unload may call it through disconnectInput
    // and then again on its own.
    virtual bool deinit() = 0;
    virtual bool frame() = 0;
    virtual bool connectInput() = 0;
    // The common hand-over: deinit, then the input is no longer connected.
    virtual bool disconnectInput();
    virtual bool loadStage1() { return true; }
    virtual bool loadStage2() { return true; }
    virtual bool unloadStage1() { return true; }
    virtual bool unloadStage2() { return true; }

    // Reports a scene destroyed while one of its flags is still set.
    virtual ~cScene();

    bool stage1Loaded = false;
    bool stage2Loaded = false;
    bool inputConnected = false;
    bool initialised = false;
};
