/*
 * load raises whatever is not up yet, in the order stage 1, stage 2, init, input. unload lowers in
 * the order stage 1, stage 2, input, deinit, then clears every flag.
 */
#include "client/app/scene.h"

#include "base/log.h"

bool cScene::load(bool withInput)
{
    if (!stage1Loaded)
        loadStage1();
    if (!stage2Loaded)
        loadStage2();
    if (!initialised)
        init();
    if (!inputConnected && withInput) {
        connectInput();
        inputConnected = true;
    }
    // The results of the stage calls are ignored; these flags are set regardless.
    initialised = true;
    stage2Loaded = true;
    stage1Loaded = true;
    return true;
}

bool cScene::unload()
{
    if (stage1Loaded)
        unloadStage1();
    if (stage2Loaded)
        unloadStage2();
    if (inputConnected)
        disconnectInput();
    if (initialised)
        deinit();
    stage1Loaded = stage2Loaded = inputConnected = initialised = false;
    return true;
}

bool cScene::disconnectInput()
{
    deinit();
    inputConnected = false;
    return true;
}

cScene::~cScene()
{
    if (stage1Loaded || stage2Loaded || inputConnected || initialised)
        base::logText("some child did not clean his memory... evil.. evil..\n");
}
