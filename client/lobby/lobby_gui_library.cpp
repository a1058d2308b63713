#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gui.h>

#include <exception>
#include <vector>

#include "base/log.h"
#include "client/lobby/chat_box.h"
#include "client/lobby/gui_styles.h"
#include "client/lobby/lobby_gui.h"

namespace lobby {
namespace {

const CL_Rect listArea(96, 168, 905, 466);
const CL_Rect chatArea(96, 528, 905, 695);
const CL_Rect inputArea(96, 715, 905, 737);

class LibraryLobbyGui : public LobbyGui {
public:
    explicit LibraryLobbyGui(CL_InputSourceProvider* archive)
    {
        resources_ = new CL_ResourceManager("resGui.xml", archive, false);
        styles_ = new cStyleManager(resources_);
        gui_ = new CL_GUIManager(styles_);
        gui_->disable_input();
        list_ = new CL_TreeView(listArea, gui_);
        list_->show_root_decoration(false);
        list_->show_header(false);
        for (const ListColumn& column : listColumns)
            list_->add_column(column.name, column.width);
        chatBox_ = new cChatBox(chatArea, gui_);
        input_ = new CL_InputBox(inputArea, gui_);
        slots_ = std::make_unique<CL_SlotContainer>();
        slots_->connect(list_->sig_selection_changed(), this, &LibraryLobbyGui::selectionSlot);
        slots_->connect(input_->sig_return_pressed(), this, &LibraryLobbyGui::returnSlot);
    }

    ~LibraryLobbyGui() override
    {
        slots_.reset();
        delete list_;
        delete input_;
        delete chatBox_;
        delete gui_;
        delete styles_;
        delete resources_;
    }

    void clearRows() override
    {
        list_->clear();
        rows_.clear();
    }
    void addRow(const ServerRow& row) override
    {
        rows_.push_back(list_->insert_item(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]));
    }
    void setPing(std::size_t position, const std::string& ping) override
    {
        if (position < rows_.size())
            rows_[position]->set_text(Column::ping, ping);
    }
    void draw() override
    {
        try {
            gui_->show();
        } catch (...) {
            base::logText("Catched crash @ guimanager->show\n");
            // Whatever the drawing left pushed: the whole screen again.
            CL_Display::set_cliprect(CL_Rect(0, 0, 1024, 768));
        }
    }
    void enableInput() override { gui_->enable_input(); }
    void disableInput() override { gui_->disable_input(); }
    ChatHistory& chat() override { return chatBox_->history(); }
    std::string inputText() override { return input_->get_text(); }
    void clearInput() override { input_->clear(); }

private:
    void selectionSlot(const CL_TreeNode& node)
    {
        const auto* item = dynamic_cast<const CL_TreeItem*>(node.get_component());
        if (item && onRowClicked)
            onRowClicked(item->get_text(Column::ip));
    }
    void returnSlot()
    {
        if (onReturn)
            onReturn();
    }

    CL_ResourceManager* resources_;
    cStyleManager* styles_;
    CL_GUIManager* gui_;
    CL_TreeView* list_;
    cChatBox* chatBox_;
    CL_InputBox* input_;
    std::vector<CL_TreeItem*> rows_;
    std::unique_ptr<CL_SlotContainer> slots_;
};

} // namespace

std::unique_ptr<LobbyGui> makeLibraryLobbyGui(CL_InputSourceProvider* archive)
{
    return std::make_unique<LibraryLobbyGui>(archive);
}

} // namespace lobby
