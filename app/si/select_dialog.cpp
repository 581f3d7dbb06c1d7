/*
 * Builds the carrier selection window in code and runs it until the operator answers.
 * SelectInstrument creates the panel when there is none, refills the list from Instruments and
 * processes events while the panel is visible. The handlers record the choice and hide the panel,
 * which ends that loop. The state lives in file-level variables, so there is one dialog at a time,
 * and Instruments has to be filled beforehand.
 */
#include "app/si/select_dialog.h"

#include <cstddef>

#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"

using namespace tk6v::literals;

namespace {

struct Box {
    int top, left, width, height;
};
constexpr Box kPanelBox{VAL_AUTO_CENTER, VAL_AUTO_CENTER, 517, 335};
constexpr Box kOkBox{41, 408, 103, 25};
constexpr Box kCancelBox{84, 408, 103, 25};
constexpr Box kListBox{3, 14, 385, 323};
constexpr int kBackColor = 0xC0C0C0;
constexpr int kButtonColor = 0xC0C0C0;
// A label is built from at most this much of the display text.
constexpr std::size_t kLabelSource = 256;
constexpr std::size_t kLabelSize = 512;

SiDialog dialog{};
InstrRecord* selected = nullptr;

// The panel is hidden after a successful choice; with nothing valid selected the dialog stays
// open.
int choose(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT && SetCurInstr() == 0)
        HidePanel(dialog.panel);
    return 0;
}

int cancel(int, int, int event, void*, int, int) {
    // Discarding the button counts as cancelling too, so no earlier choice is returned once the
    // dialog is gone.
    if (event == EVENT_COMMIT || event == EVENT_DISCARD) {
        HidePanel(dialog.panel);
        selected = nullptr;
    }
    return 0;
}

int chooseFromList(int, int, int event, void*, int, int) {
    if ((event == EVENT_COMMIT || event == EVENT_LEFT_DOUBLE_CLICK) && SetCurInstr() == 0)
        HidePanel(dialog.panel);
    return 0;
}

int newButton(int panel, const char* name, const char* label, const Box& box, CtrlCallbackPtr handler) {
    const int id = NewCtrl(panel, CTRL_SQUARE_COMMAND_BUTTON, label, box.top, box.left);
    SetCtrlAttribute(panel, id, ATTR_CONSTANT_NAME, name);
    SetCtrlAttribute(panel, id, ATTR_WIDTH, box.width);
    SetCtrlAttribute(panel, id, ATTR_HEIGHT, box.height);
    SetCtrlAttribute(panel, id, ATTR_CMD_BUTTON_COLOR, kButtonColor);
    SetCtrlAttribute(panel, id, ATTR_CALLBACK_FUNCTION_POINTER, handler);
    return id;
}

void buildLabel(const char* descr, char (&label)[kLabelSize]) {
    std::size_t n = 0;
    // A line break becomes two spaces, so a label can outgrow its source. Keeping n + 2 below the
    // size leaves room for both spaces and the terminator: 256 line breaks would need 513 bytes.
    for (std::size_t i = 0; i < kLabelSource && descr[i] != '\0' && n + 2 < kLabelSize; ++i) {
        if (descr[i] == '\n') {
            label[n++] = ' ';
            label[n++] = ' ';
        } else {
            label[n++] = descr[i];
        }
    }
    label[n] = '\0';
}

} // namespace

int BuildSI(const char* title) {
    // NewPanel takes height before width, the reverse of their order in Box.
    const int panel = NewPanel(0, title, kPanelBox.top, kPanelBox.left, kPanelBox.height, kPanelBox.width);
    if (panel < 0)
        return panel;
    SetPanelAttribute(panel, ATTR_CONSTANT_NAME, "SI");
    SetPanelAttribute(panel, ATTR_BACKCOLOR, kBackColor);
    SetPanelAttribute(panel, ATTR_SIZABLE, 0);
    dialog.panel = panel;
    dialog.ok = newButton(panel, "OK", "Выбрать"_cp1251, kOkBox, choose);
    dialog.cancel = newButton(panel, "CANCEL", "Отмена"_cp1251, kCancelBox, cancel);
    dialog.list = NewCtrl(panel, CTRL_LIST, "", kListBox.top, kListBox.left);
    SetCtrlAttribute(panel, dialog.list, ATTR_CONSTANT_NAME, "LIST");
    SetCtrlAttribute(panel, dialog.list, ATTR_WIDTH, kListBox.width);
    SetCtrlAttribute(panel, dialog.list, ATTR_HEIGHT, kListBox.height);
    SetCtrlAttribute(panel, dialog.list, ATTR_LABEL_VISIBLE, 0);
    SetCtrlAttribute(panel, dialog.list, ATTR_CALLBACK_FUNCTION_POINTER, chooseFromList);
    // Closing the window then acts as the cancel button.
    SetPanelAttribute(panel, ATTR_CLOSE_CTRL, dialog.cancel);
    return panel;
}

int SetListInstrs() {
    ClearListCtrl(dialog.panel, dialog.list);
    for (std::size_t i = 0; i < kMaxInstruments; ++i) {
        if (Instruments[i].modelCode == 0)
            continue;
        char label[kLabelSize];
        buildLabel(Instruments[i].descr, label);
        // The item's value is its index in Instruments, which SetCurInstr reads back, so the list
        // position need not match the table.
        InsertListItem(dialog.panel, dialog.list, -1, label, static_cast<int>(i));
    }
    int count = 0;
    GetNumListItems(dialog.panel, dialog.list, &count);
    return count;
}

// On -1 the earlier choice stays untouched; the handlers rely on this result to decide whether to
// hide the panel.
int SetCurInstr() {
    int count = 0;
    if (GetNumListItems(dialog.panel, dialog.list, &count) < 0 || count == 0)
        return -1;
    int index = -1;
    if (GetCtrlVal(dialog.panel, dialog.list, &index) < 0 || index < 0 ||
        static_cast<std::size_t>(index) >= kMaxInstruments)
        return -1;
    selected = &Instruments[index];
    return 0;
}

InstrRecord* SelectInstrument(const char* title) {
    int visible = 0;
    // A stored handle alone does not prove that the panel still exists. If the query fails, the
    // panel is built anew.
    const bool exists = dialog.panel > 0 && GetPanelAttribute(dialog.panel, ATTR_VISIBLE, &visible) >= 0;
    if (!exists && BuildSI(title) < 0)
        return nullptr;
    SetPanelAttribute(dialog.panel, ATTR_TITLE, title);
    // With no carrier to offer, the dialog is not shown and null is returned.
    if (SetListInstrs() == 0)
        return nullptr;
    DisplayPanel(dialog.panel);
    visible = 1;
    while (visible != 0) {
        ProcessSystemEvents();
        // A failed query means the panel has been discarded, and without the break the loop would
        // not end.
        if (GetPanelAttribute(dialog.panel, ATTR_VISIBLE, &visible) < 0)
            break;
    }
    return selected;
}

SiDialog siDialog() {
    return dialog;
}
