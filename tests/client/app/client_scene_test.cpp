/*
 * Tests the scene lifecycle and the scene manager with a scene that logs every stage call into a
 * shared vector. A scene's load runs loadStage1, loadStage2, init and, if asked, connectInput,
 * skipping each step whose flag is already set; unload runs the unload stages and deinit.
 * Destroying a scene that still has a flag set prints a warning. The manager keeps scenes by id:
 * setBackground loads a scene without input, setCurrent only chooses one, runFrame runs the
 * background and then the current scene, and deleteAll tears down in ascending id order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/scene.h"
#include "client/app/scene_manager.h"

namespace {

using Calls = std::vector<std::string>;

// Records every stage operation; its deinit releases a resource once, as the
// scenes' must.
class RecordingScene : public cScene {
public:
    // `deinitClearsInitialised` lets deinit reset the base's initialised flag, which decides
    // whether a later load runs init again.
    RecordingScene(Calls& calls, std::string name, bool deinitClearsInitialised = false)
        : calls_(calls), name_(std::move(name)), clearsInitialised_(deinitClearsInitialised)
    {
    }
    ~RecordingScene() override { calls_.push_back(name_ + ".destroyed"); }

    bool init() override
    {
        record("init");
        held = true;
        return true;
    }
    // `held` stands for a resource; "released" is logged only while it is held, so a second deinit
    // shows in the log as a bare "deinit".
    bool deinit() override
    {
        record("deinit");
        if (held)
            record("released");
        held = false;
        if (clearsInitialised_)
            initialised = false;
        return true;
    }
    bool frame() override { return record("frame"); }
    bool connectInput() override { return record("connectInput"); }
    bool loadStage1() override { return record("loadStage1"); }
    bool loadStage2() override { return record("loadStage2"); }
    bool unloadStage1() override { return record("unloadStage1"); }
    bool unloadStage2() override { return record("unloadStage2"); }

    bool held = false;

private:
    // Returns true so each stage override can return it directly as success.
    bool record(const std::string& what)
    {
        calls_.push_back(name_ + "." + what);
        return true;
    }
    Calls& calls_;
    std::string name_;
    bool clearsInitialised_;
};

TEST(Scene, LoadRunsEachStageOnceAndInputOnlyWhenAsked)
{
    Calls calls;
    RecordingScene current(calls, "c");
    current.load(true);
    // The stages come before init, and input is connected last.
    EXPECT_EQ(calls, (Calls{"c.loadStage1", "c.loadStage2", "c.init", "c.connectInput"}));
    EXPECT_TRUE(current.stage1Loaded && current.stage2Loaded && current.inputConnected && current.initialised);
    calls.clear();
    // With every flag already set, a second load calls nothing.
    current.load(true);
    EXPECT_TRUE(calls.empty());

    RecordingScene behind(calls, "b");
    behind.load(false);
    EXPECT_EQ(calls, (Calls{"b.loadStage1", "b.loadStage2", "b.init"}));
    EXPECT_FALSE(behind.inputConnected);
    current.unload();
    behind.unload();
}

TEST(Scene, CommonDisconnectKeepsInitialisedSoOnlyInputReconnects)
{
    Calls calls;
    RecordingScene scene(calls, "s");
    scene.load(true);
    // The base disconnect clears only inputConnected, so the next load runs connectInput alone.
    scene.disconnectInput();
    calls.clear();
    scene.load(true);
    EXPECT_EQ(calls, (Calls{"s.connectInput"}));
    scene.unload();
}

TEST(Scene, DeinitThatClearsInitialisedBringsInitBack)
{
    Calls calls;
    RecordingScene scene(calls, "s", true);
    scene.load(true);
    scene.disconnectInput();
    calls.clear();
    scene.load(true);
    EXPECT_EQ(calls, (Calls{"s.init", "s.connectInput"}));
    scene.unload();
}

TEST(Scene, UnloadRunsDeinitTwiceButReleasesOnce)
{
    Calls calls;
    RecordingScene scene(calls, "s");
    scene.load(true);
    calls.clear();
    scene.unload();
    // Deinit runs once after the unload stages and once more; the second run releases nothing
    // because held was already cleared. Every flag ends false.
    EXPECT_EQ(calls, (Calls{"s.unloadStage1", "s.unloadStage2", "s.deinit", "s.released", "s.deinit"}));
    EXPECT_FALSE(scene.stage1Loaded || scene.stage2Loaded || scene.inputConnected || scene.initialised);
}

TEST(Scene, DestroyedWithAFlagSetSaysSo)
{
    Calls calls;
    testing::internal::CaptureStdout();
    {
        RecordingScene scene(calls, "s");
        scene.load(false);
    }
    // A scene that was loaded but never unloaded prints the warning when destroyed; after unload,
    // destruction prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "some child did not clean his memory... evil.. evil..\n");
    testing::internal::CaptureStdout();
    {
        RecordingScene scene(calls, "s");
        scene.load(false);
        scene.unload();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Scenes come from new and are handed to addScene; deleteAll destroys them, as the teardown test's
// ".destroyed" entries show.
class SceneManagerTest : public testing::Test {
protected:
    RecordingScene* add(int id)
    {
        auto* scene = new RecordingScene(calls, std::to_string(id));
        manager.addScene(id, scene);
        return scene;
    }
    Calls calls;
    SceneManager manager;
};

TEST_F(SceneManagerTest, UnknownIdChangesNothing)
{
    RecordingScene* login = add(2);
    manager.setCurrent(2);
    testing::internal::CaptureStdout();
    manager.setCurrent(5);
    manager.setBackground(6);
    // Each unknown id prints once and leaves the current and background scenes unchanged.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scene not loaded\nScene not loaded\n");
    EXPECT_EQ(manager.getCurrent(), login);
    EXPECT_EQ(manager.getBackground(), nullptr);
    EXPECT_EQ(manager.getScene(5), nullptr);
}

TEST_F(SceneManagerTest, BackgroundLoadsOnceWithoutInput)
{
    add(4);
    manager.setBackground(4);
    // The second setBackground finds the scene loaded and calls nothing.
    manager.setBackground(4);
    EXPECT_EQ(calls, (Calls{"4.loadStage1", "4.loadStage2", "4.init"}));
    manager.setCurrent(4);
    EXPECT_EQ(calls.size(), 3u); // setCurrent loads nothing
}

TEST_F(SceneManagerTest, FrameRunsBackgroundThenCurrentAndTwiceForOneScene)
{
    add(2);
    add(7);
    manager.setBackground(2);
    manager.setCurrent(7);
    calls.clear();
    manager.runFrame();
    EXPECT_EQ(calls, (Calls{"2.frame", "7.frame"}));
    manager.setCurrent(2);
    calls.clear();
    manager.runFrame();
    EXPECT_EQ(calls, (Calls{"2.frame", "2.frame"}));
    // Id 0 is never added, yet no frame runs afterwards and no message is expected, so 0 empties
    // both slots instead of counting as an unknown id.
    manager.setBackground(0);
    manager.setCurrent(0);
    calls.clear();
    manager.runFrame();
    EXPECT_TRUE(calls.empty());
}

TEST_F(SceneManagerTest, TeardownUnloadsAndDeletesInAscendingIdOrder)
{
    // Ids are added out of order, and each scene is fully loaded with input, so teardown has every
    // stage to undo.
    for (int id : {9, 2, 8, 4, 7, 3})
        add(id)->load(true);
    calls.clear();
    manager.deleteAll();
    Calls order;
    for (const std::string& call : calls)
        if (call.find(".destroyed") != std::string::npos)
            order.push_back(call);
    EXPECT_EQ(order, (Calls{"2.destroyed", "3.destroyed", "4.destroyed", "7.destroyed", "8.destroyed", "9.destroyed"}));
    // Unloading also starts from the lowest id. Afterwards the manager returns null for a removed
    // id and for the current scene.
    EXPECT_EQ(calls.front(), "2.unloadStage1");
    EXPECT_EQ(manager.getScene(2), nullptr);
    EXPECT_EQ(manager.getCurrent(), nullptr);
}

} // namespace
