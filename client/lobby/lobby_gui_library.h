#pragma once
// The lobby's GUI drawn by the library through the lobby's styles: the
// server list, the chat box and the chat input under one GUI manager.
#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gui.h>
#include <ClanLib/signals.h>

#include <memory>
#include <vector>

#include "client/lobby/lobby_gui.h"

namespace lobby {

class cChatBox;
class cStyleManager;

// The library's tree view keeps the nodes of a cleared list, and with them
// their rows, until the view itself goes (and then removes the rows one by
// one, each removal searching all the others). This one frees them as the
// list is cleared; never call it from a row's own signal.
class ServerListView : public CL_TreeView {
public:
    using CL_TreeView::CL_TreeView;
    void clearAndFree()
    {
        clear();
        clear_delete_list();
    }
};

class LibraryLobbyGui : public LobbyGui {
public:
    // Reads "resGui.xml" from the archive; input starts disabled.
    explicit LibraryLobbyGui(CL_InputSourceProvider* archive);
    ~LibraryLobbyGui() override;

    void clearRows() override;
    void addRow(const ServerRow& row) override;
    void setPing(std::size_t position, const std::string& ping) override;
    void draw() override;
    void enableInput() override;
    void disableInput() override;
    ChatHistory& chat() override;
    std::string inputText() override;
    void clearInput() override;

    CL_GUIManager* manager() const { return gui_; }
    CL_TreeView* list() const { return list_; }
    CL_InputBox* input() const { return input_; }

private:
    void selectionSlot(const CL_TreeNode& node);
    void returnSlot();

    CL_ResourceManager* resources_;
    cStyleManager* styles_;
    CL_GUIManager* gui_;
    ServerListView* list_;
    cChatBox* chatBox_;
    CL_InputBox* input_;
    std::vector<CL_TreeItem*> rows_;
    std::unique_ptr<CL_SlotContainer> slots_;
};

} // namespace lobby
