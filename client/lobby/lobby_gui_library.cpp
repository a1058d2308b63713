/*
 * Builds the lobby's GUI on the library: one GUI manager draws through the lobby's style manager
 * and holds the server list, the chat box and the chat input at fixed screen areas. Rows are kept
 * in rows_ in the order they were added, so a ping update finds its row by that position. The
 * list's selection and the input's return are passed on to the onRowClicked and onReturn hooks.
 * Teardown runs in reverse of construction: the signal connections first, then the components,
 * then the manager, styles and resources they were built on.
 */
#include "client/lobby/lobby_gui_library.h"

#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gui.h>

#include <exception>
#include <vector>

#include "base/log.h"
#include "client/lobby/chat_box.h"
#include "client/lobby/gui_styles.h"

namespace lobby {
namespace {

// Screen rectangles for the list, the chat box and the input, top to bottom; the column headers
// above the list are drawn by the scene, since the list's own header is hidden.
const CL_Rect listArea(96, 168, 905, 466);
const CL_Rect chatArea(96, 528, 905, 695);
const CL_Rect inputArea(96, 715, 905, 737);

} // namespace

LibraryLobbyGui::LibraryLobbyGui(CL_InputSourceProvider* archive)
{
    // Each object is built on the one before it: the styles read these resources, the manager
    // draws through the styles, and the components belong to the manager.
    resources_ = new CL_ResourceManager("resGui.xml", archive, false);
    styles_ = new cStyleManager(resources_);
    gui_ = new CL_GUIManager(styles_);
    gui_->disable_input();
    list_ = new ServerListView(listArea, gui_);
    list_->show_root_decoration(false);
    list_->show_header(false);
    for (const ListColumn& column : listColumns)
        list_->add_column(column.name, column.width);
    chatBox_ = new cChatBox(chatArea, gui_);
    input_ = new CL_InputBox(inputArea, gui_);
    // Connected once both components exist, and held in a container so the destructor can cut
    // every connection before deleting what the slots point at.
    slots_ = std::make_unique<CL_SlotContainer>();
    slots_->connect(list_->sig_selection_changed(), this, &LibraryLobbyGui::selectionSlot);
    slots_->connect(input_->sig_return_pressed(), this, &LibraryLobbyGui::returnSlot);
}

LibraryLobbyGui::~LibraryLobbyGui()
{
    // The connections are cut before anything they reach is deleted; the manager, styles and
    // resources are deleted after the components that were built on them.
    slots_.reset();
    delete list_;
    delete input_;
    delete chatBox_;
    delete gui_;
    delete styles_;
    delete resources_;
}

void LibraryLobbyGui::clearRows()
{
    // The old rows are freed at once here, so rows_ must be emptied with them or its pointers
    // would be left pointing at freed items.
    list_->clearAndFree();
    rows_.clear();
}

void LibraryLobbyGui::addRow(const ServerRow& row)
{
    // The returned item is kept in insertion order, so the first row added after a clear is
    // position 0 for setPing.
    rows_.push_back(list_->insert_item(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]));
}

void LibraryLobbyGui::setPing(std::size_t position, const std::string& ping)
{
    // A ping for a position the list no longer has is dropped, for example position 5 arriving
    // after a clear left 3 rows.
    if (position < rows_.size())
        rows_[position]->set_text(Column::ping, ping);
}

void LibraryLobbyGui::draw()
{
    // Any exception from drawing is logged and not passed on, so the frame goes on; the clip
    // rectangle is reset because an interrupted draw may have left a narrower one set.
    try {
        gui_->show();
    } catch (...) {
        base::logText("Catched crash @ guimanager->show\n");
        // Whatever the drawing left pushed: the whole screen again.
        CL_Display::set_cliprect(CL_Rect(0, 0, 1024, 768));
    }
}

void LibraryLobbyGui::enableInput() { gui_->enable_input(); }
void LibraryLobbyGui::disableInput() { gui_->disable_input(); }
ChatHistory& LibraryLobbyGui::chat() { return chatBox_->history(); }
std::string LibraryLobbyGui::inputText() { return input_->get_text(); }
void LibraryLobbyGui::clearInput() { input_->clear(); }

void LibraryLobbyGui::selectionSlot(const CL_TreeNode& node)
{
    // Only tree items carry row text; a node with any other component, or an unset hook, is
    // ignored.
    const auto* item = dynamic_cast<const CL_TreeItem*>(node.get_component());
    if (item && onRowClicked)
        onRowClicked(item->get_text(Column::ip));
}

void LibraryLobbyGui::returnSlot()
{
    if (onReturn)
        onReturn();
}

std::unique_ptr<LobbyGui> makeLibraryLobbyGui(CL_InputSourceProvider* archive)
{
    return std::make_unique<LibraryLobbyGui>(archive);
}

} // namespace lobby
