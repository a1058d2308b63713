/*
 * Starts the game program and drives it until it quits. main opens the data archive, reads from
 * the command line either a file to play or a link server, sets up the library modules, installs
 * the stop signals, initialises the texture, font and sound managers and registers the scenes
 * before calling run. run builds the window and the client network, connects the window and
 * keyboard signals, picks the first scene and loops over paced frames. Teardown then goes in a
 * fixed order: what run built, then the library modules in reverse order of set-up, then the
 * archive the managers point to. An error before the loop starts ends the process at once through
 * fatalError; one thrown inside the loop is held until everything is torn down.
 */
#include "client/app/application.h"
// Before the library's OpenGL header, whose X11 headers define None.
#include "client/globals.h"

#include <ClanLib/gl.h>
#include <ClanLib/gui.h>
#include <ClanLib/network.h>
#include <ClanLib/sound.h>
#include <ClanLib/vorbis.h>

#include <csignal>
#include <cstdio>
#include <optional>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "base/random.h"
#include "base/stop_signals.h"
#include "client/app/command_line.h"
#include "client/app/data_files.h"
#include "client/app/display/frame_pacer.h"
#include "client/app/display/heap_trim.h"
#include "client/app/display/fullscreen.h"
#include "client/app/display/swap_interval.h"
#include "client/app/fatal_error.h"
#include "client/app/input/held_keys.h"
#include "client/app/input/keys.h"
#include "client/app/input/pointer.h"
#include "client/client_network.h"
#include "client/game/scene_main.h"
#include "client/lobby/scene_lobby.h"
#include "client/login/scene_login.h"
#include "client/options/scene_options.h"
#include "client/replays/replay_start.h"
#include "client/replays/scene_replays.h"
#include "client/team/scene_team.h"
#include "replay/replay_folder.h"

namespace {

const std::string archiveName = "FLOECLASH.DAT";
// Rethrows the stored exception to read its text: a CL_Error gives its message field, a standard
// exception its what(), anything else a fixed text.
std::string messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CL_Error& e) {
        return e.message;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Adapts the library's window to ScreenControl for the full-screen helpers; it holds only a
// reference, so it is built on the stack for each call while window is alive.
class WindowScreen : public ScreenControl {
public:
    explicit WindowScreen(CL_DisplayWindow& window) : window_(window) {}
    std::vector<ScreenMode> modes() override
    {
        std::vector<ScreenMode> out;
        // Each mode the library reports becomes one ScreenMode of width, height and bits per
        // pixel, in the library's order.
        for (const CL_DisplayMode& mode : CL_DisplayMode::get_display_modes())
            out.push_back({mode.get_resolution().width, mode.get_resolution().height, mode.get_bpp()});
        return out;
    }
    void setFullscreen(const ScreenMode& mode) override { window_.set_fullscreen(mode.width, mode.height, mode.bitsPerPixel); }
    void setWindowed() override { window_.set_windowed(); }
    void setSize(int width, int height) override { window_.set_size(width, height); }
    void setPosition(int x, int y) override { window_.set_position(x, y); }

private:
    CL_DisplayWindow& window_;
};

} // namespace

int cApplication::main(int argc, char** argv)
{
    // Line buffering sends each logged line out at once, even when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Seeded here rather than in the constructor: the generator itself is a
    // global that may be constructed after this object.
    base::seedRandom(base::startSeed());

    // Taken before findDataFile, so a command-line file given relative to where the program
    // started is resolved from there.
    startDirectory = currentDirectory();
    findDataFile(archiveName);
    // Recordings need the folder; without it F2 and automatic recording record nothing.
    createReplayFolder();

    std::unique_ptr<CL_Zip_Archive> archive;
    try {
        // By its absolute path: the archive reopens its file on every load.
        archive = std::make_unique<CL_Zip_Archive>(currentDirectory() + "/" + archiveName);
    } catch (...) {
        // fatalError ends the process, so past this point archive is never null.
        fatalError("Could not open " + archiveName + ": " + messageOf(std::current_exception()));
    }

    // A file named on the command line wins: the command line is read for a link server only
    // without one, so linkServer is empty whenever commandLineFile is set.
    commandLineFile = resolveCommandLineFile(commandLineWords(argc, argv, " "), startDirectory);
    linkServer = commandLineFile.empty() ? linkServerFrom(commandLineWords(argc, argv, "")) : std::string();

    // The managers hold the archive as a raw pointer; main clears them again before
    // archive.reset().
    textureManager.archive = archive.get();
    fontManager.archive = archive.get();
    soundManager.archive() = archive.get();

    // Each module sits in an optional so that set-up stops at the first one that throws and the
    // modules can be reset one by one, in reverse order, after teardown has released what depends
    // on them.
    std::optional<CL_SetupCore> setupCore;
    std::optional<CL_SetupGL> setupGL;
    std::optional<CL_SetupDisplay> setupDisplay;
    std::optional<CL_SetupNetwork> setupNetwork;
    std::optional<CL_SetupSound> setupSound;
    std::optional<CL_SetupVorbis> setupVorbis;
    std::optional<CL_SetupGUI> setupGUI;
    try {
        setupCore.emplace();
        setupGL.emplace();
        setupDisplay.emplace();
        setupNetwork.emplace();
        setupSound.emplace();
        setupVorbis.emplace();
        setupGUI.emplace();
    } catch (...) {
        fatalError("Start-up failed: " + messageOf(std::current_exception()));
    }

    // After the library's set-up, so that its own handlers give way.
    if (!installStopSignals({SIGINT, SIGTERM, SIGHUP}))
        base::logText("Cannot catch the stop signals: they end the program at once\n");

    if (!textureManager.init())
        fatalError("Could not initialize textures");
    if (!fontManager.init())
        fatalError("Could not initialize fonts");
    if (!soundManager.init())
        fatalError("Could not initialize sounds");

    registerScenes();

    std::exception_ptr loopError;
    try {
        run();
    } catch (...) {
        // Until loopEntered_ is set, a throw means run failed while building the window or the
        // first scene, and the process ends at once; after it, the error is kept so that teardown
        // and the resets still happen before it is reported.
        if (!loopEntered_)
            fatalError("Start-up failed: " + messageOf(std::current_exception()));
        loopError = std::current_exception();
    }

    teardown();
    setupGUI.reset();
    setupVorbis.reset();
    setupSound.reset();
    setupNetwork.reset();
    setupDisplay.reset();
    setupGL.reset();
    setupCore.reset();
    textureManager.archive = nullptr;
    fontManager.archive = nullptr;
    soundManager.archive() = nullptr;
    archive.reset();

    if (loopError)
        fatalError("Error in main loop: " + messageOf(loopError));
    return 0;
}

// The scenes are handed to the scene manager as raw new objects, and deleteAll in teardown frees
// them. loginScene stays a member because chooseFirstScene and finishSession use it; the lobby and
// replays scenes take it by reference, the team scene the game scene.
void cApplication::registerScenes()
{
    // Each screen adds its line as it arrives, in the order 2, 4, 3, 7, 8, 9.
    loginScene = new cSceneLogin(gameData, embeddedServer, demo);
    sceneManager.addScene(sceneid::login, loginScene);
    auto* game = new cSceneMain(gameData, demo, embeddedServer, &replaySource);
    sceneManager.addScene(sceneid::game, game);
    sceneManager.addScene(sceneid::team, new cSceneTeam(*game));
    sceneManager.addScene(sceneid::options, new cSceneOptions(gameData, embeddedServer));
    sceneManager.addScene(sceneid::lobby, new cSceneLobby(*loginScene, gameData));
    sceneManager.addScene(sceneid::replays, new cSceneReplays(*loginScene, gameData, demo));
}

void cApplication::run()
{
    // The window is 1024 x 768, the size drawHelp centres on; it is cleared and flipped once so it
    // shows black before any scene draws.
    window = std::make_unique<CL_DisplayWindow>("Floeclash", 1024, 768, false, false, 2);
    CL_Display::clear(CL_Color(0, 0, 0));
    CL_Display::flip();
    CL_Display::flush();
    if (!repeatLibraryKeysWithoutRelease())
        base::logText("The X server repeats held keys as releases and presses: on a busy machine a held key may act twice\n");

    network = std::make_unique<ClientNetwork>();

    slotContainer = std::make_unique<CL_SlotContainer>();
    // Every slot goes through slotContainer; teardown resets it before the window is destroyed.
    slotContainer->connect(window->sig_window_close(), this, &cApplication::onWindowClose);
    // Before any scene connects its own: Alt and Shift follow the events.
    CL_InputDevice& keyboard = window->get_ic()->get_keyboard();
    slotContainer->connect(keyboard.sig_key_down(), this, &cApplication::onKeyPressed);
    slotContainer->connect(keyboard.sig_key_up(), this, &cApplication::onKeyReleased);
    slotContainer->connect(window->sig_lost_focus(), this, &cApplication::onLostFocus);
    attachPointer(window.get());

    chooseFirstScene();

    quitRequested = false;
    base::logText("Entering the main loop...\n");
    // From here a throw counts as an error in the main loop, not a failed start.
    loopEntered_ = true;
    FramePacer pacer(FramePacer::pacedByEnvironment());
    HeapTrim heapTrim;
    // Paced, the flips wait for the display where the driver can.
    if (pacer.paced() && !flipWithSwapInterval())
        base::logText("The display offers no swap interval: frames are paced by the clock alone.\n");
    // Each pass loads the current scene, draws its frame and the overlays, flips, and then lets
    // the pacer wait while keeping the library alive and delivering network events.
    while (!quitRequested && !stopRequested()) {
        pacer.passBegins();
        if (cScene* current = sceneManager.getCurrent())
            current->load(true);
        // Texture 20 is the image drawHelp shows.
        textureManager.load(20);
        sceneManager.runFrame();
        drawHelp();
        drawGameFrameRate();
        CL_Display::flip();
        pacer.finishPass([] {
            CL_System::keep_alive(1);
            deliverNetworkEvents();
        });
        // The "more messages not shown" lines of peers that went quiet.
        base::flushPeerLog();
        heapTrim.pass();
        // Without focus every pass sleeps an extra millisecond.
        if (!window->has_focus())
            CL_System::sleep(1);
    }
    // Reached only when the loop ends without a throw; an error from the loop skips finishSession.
    finishSession();
}

void cApplication::finishSession()
{
    demo.stopRecording(false);
    if (loginScene && loginScene->configLoaded())
        loginScene->saveConfig();
}

void cApplication::chooseFirstScene()
{
    // The mode follows from commandLineFile and linkServer, one of which is always empty.
    switch (chooseStartMode(commandLineFile, linkServer)) {
    // A replay opens straight in the game scene, with the login scene's intro off and its
    // configuration read first.
    case StartMode::Replay:
        loginScene->introEnabled = false;
        // Reads the configuration; the scene's own init runs again when it is first shown.
        loginScene->init();
        sceneManager.setCurrent(sceneid::game);
        enterReplayStartState(gameData);
        demo.speed = 1.0;
        demo.play(commandLinePlayPath(commandLineFile));
        // The overlay is closed and the banner reset so the replay shows at once.
        loginScene->overlayOpen = false;
        gameData.bannerState = 0;
        return;
    // A link connects at once from the login scene, its server field filled with the link;
    // initialised is set after init so the scene counts as set up.
    case StartMode::Link:
        sceneManager.setCurrent(sceneid::login);
        loginScene->introEnabled = false;
        loginScene->init();
        loginScene->initialised = true;
        loginScene->serverField.text = linkServer;
        loginScene->connectToServer(false);
        return;
    case StartMode::Normal:
        break;
    }
    sceneManager.setCurrent(sceneid::login);
}

void cApplication::onWindowClose() { quitRequested = true; }
void cApplication::onKeyPressed(const CL_InputEvent& event) { keys::keyPressed(event.id); }
void cApplication::onKeyReleased(const CL_InputEvent& event) { keys::keyReleased(event.id); }
// Without this, a key held when focus went would stay down, since its release goes to another
// window.
void cApplication::onLostFocus() { keys::releaseAll(); }

void cApplication::drawHelp()
{
    // step takes whether F1 is held and gives an alpha while the overlay shows, or nothing once it
    // has faded out, and then nothing is drawn.
    const std::optional<float> alpha = helpFade.step(keys::isHeld(keys::Key::F1));
    if (!alpha)
        return;
    CL_Surface* image = textureManager.get(20);
    if (!image)
        return;
    image->set_alpha(*alpha);
    // Centred on 512, 384, the middle of the 1024 x 768 window.
    image->draw(512 - image->get_width() / 2, 384 - image->get_height() / 2);
}

bool cApplication::toggleFullscreen()
{
    // Without a window there is nothing to switch, and that counts as success.
    if (!window)
        return true;
    WindowScreen screen(*window);
    return ::toggleFullscreen(fullscreen, screen);
}

void cApplication::applyFullscreen()
{
    if (!window)
        return;
    try {
        // The background is loaded anew for the new display.
        textureManager.load(4);
        WindowScreen screen(*window);
        fullscreen = enterFullscreen(screen);
        textureManager.unload(4);
    } catch (const CL_Error& e) {
        // A library error leaves the window as it was and fullscreen false.
        fullscreen = false;
        base::logf("Cannot switch to full screen: %s\n", base::printable(e.message).c_str());
    }
}

void cApplication::teardown()
{
    // A hosted game's remote players are told that it ends.
    if (embeddedServer.running)
        embeddedServer.stop();
    // Scenes go before the managers and the network they draw on.
    sceneManager.deleteAll();
    gameData.releaseMusic();
    soundManager.deinit();
    fontManager.deinit();
    textureManager.deinit();
    network.reset();
    slotContainer.reset();
    // Detached before the window it points at is destroyed.
    attachPointer(nullptr);
    window.reset();
}
