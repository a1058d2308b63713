#pragma once
// Scene 2 until the login screen arrives: its background, no input.
#include "client/scene.h"

class cSceneLoginPlaceholder : public cScene {
public:
    ~cSceneLoginPlaceholder() override = default;
    bool init() override { return true; }
    bool deinit() override { return true; }
    bool frame() override;
    bool connectInput() override { return true; }
};
