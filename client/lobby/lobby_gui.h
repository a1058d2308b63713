#pragma once
// The lobby's GUI objects as the scene sees them: the server list, the chat
// box and the chat input. The library's version draws them through the
// lobby's styles; tests put a recording stand-in in its place.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "client/lobby/chat_history.h"
#include "client/lobby/server_list_lines.h"

class CL_InputSourceProvider;

namespace lobby {

struct ListColumn {
    const char* name;
    int width;
};
inline constexpr ListColumn listColumns[] = {{"Name", 280}, {"Players", 90},  {"Spectators", 130},
                                             {"IP", 130},   {"Ping", 70},     {"Password", 110}};

class LobbyGui {
public:
    virtual ~LobbyGui() = default;

    virtual void clearRows() = 0;
    virtual void addRow(const ServerRow& row) = 0;
    // A position past the last row is ignored.
    virtual void setPing(std::size_t position, const std::string& ping) = 0;
    // The list, the chat box and the input; an error inside is logged and
    // the frame goes on.
    virtual void draw() = 0;
    virtual void enableInput() = 0;
    virtual void disableInput() = 0;
    virtual ChatHistory& chat() = 0;
    virtual std::string inputText() = 0;
    virtual void clearInput() = 0;

    // Called with the "IP" text of the row under every left click on a row.
    std::function<void(const std::string&)> onRowClicked;
    // Return in the chat input.
    std::function<void()> onReturn;
};

// The library's GUI over "resGui.xml" of the data archive; created on the
// lobby's first visit, input disabled.
std::unique_ptr<LobbyGui> makeLibraryLobbyGui(CL_InputSourceProvider* archive);

} // namespace lobby
