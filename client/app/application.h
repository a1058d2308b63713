#pragma once
// The game program's spine: start-up, the main loop and teardown, and two
// services the scenes call (full screen and the F1 help overlay).
#include <memory>
#include <string>

#include <ClanLib/core.h>
#include <ClanLib/display.h>

#include "client/client_network.h"
#include "client/login/help_overlay.h"

class cApplication {
public:
    cApplication() = default;
    cApplication(const cApplication&) = delete;
    cApplication& operator=(const cApplication&) = delete;
    virtual ~cApplication() = default;

    // The entry, called once with the command line. Returns 0; a failed start
    // ends the process through fatalError.
    virtual int main(int argc, char** argv);

    // Creates the window and the session, chooses the first scene and runs
    // the main loop until quitRequested or a stop signal (SIGINT, SIGTERM,
    // SIGHUP; a second one ends the process at once).
    void run();
    void registerScenes();
    void onWindowClose();
    // The keyboard's events, for the Alt and Shift state of the keys module.
    void onKeyPressed(const CL_InputEvent& event);
    void onKeyReleased(const CL_InputEvent& event);
    void onLostFocus();
    void drawHelp();
    // False when full screen was asked for and the display has no mode for it.
    bool toggleFullscreen();
    // Full screen at 1024 x 768 as the configuration asks at start-up;
    // without such a mode `fullscreen` becomes false.
    void applyFullscreen();

    std::unique_ptr<CL_SlotContainer> slotContainer; // the window's close request
    HelpFade helpFade;
    std::string commandLineFile;
    std::string startDirectory;
    std::string linkServer;
    bool quitRequested = false;
    bool fullscreen = false;
    std::unique_ptr<CL_DisplayWindow> window;
    std::unique_ptr<ClientNetwork> network; // the client's session and its connection to a game server

private:
    void chooseFirstScene();
    // What leaving the program does, however it is asked for (the window
    // closed, Esc or [Exit], a stop signal): a running recording ends with
    // its end record and its final name, and the settings are saved.
    void finishSession();
    // Everything the program built, in the order that lets the library exit
    // cleanly; the library modules and the archive follow in main.
    void teardown();

    bool loopEntered_ = false;
};
