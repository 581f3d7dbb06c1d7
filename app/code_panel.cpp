/*
 * Wraps the panel calls for windows built in code. A caller makes a panel, adds controls to the
 * handle it gets back, and then waits on it. waitForAnswer runs the event loop itself until a
 * control handler sets the caller's flag, so the caller blocks while events still arrive.
 */
#include "app/code_panel.h"

namespace tk6v::codepanel {

namespace {

constexpr unsigned kGrey = 0xC0C0C0;

} // namespace

int newPanel(const char* title, const char* constantName, int height, int width) {
    const int panel = NewPanel(0, title, VAL_AUTO_CENTER, VAL_AUTO_CENTER, height, width);
    if (panel < 0)
        return panel;
    SetPanelAttribute(panel, ATTR_CONSTANT_NAME, constantName);
    SetPanelAttribute(panel, ATTR_BACKCOLOR, kGrey);
    SetPanelAttribute(panel, ATTR_SIZABLE, 0);
    return panel;
}

int addControl(int panel, int style, const char* name, const char* label, int top, int left, int width, int height) {
    const int id = NewCtrl(panel, style, label, top, left);
    SetCtrlAttribute(panel, id, ATTR_CONSTANT_NAME, name);
    SetCtrlAttribute(panel, id, ATTR_WIDTH, width);
    if (height > 0)
        SetCtrlAttribute(panel, id, ATTR_HEIGHT, height);
    return id;
}

int addButton(int panel, const char* name, const char* label, int top, int left, int width, int height,
              CtrlCallbackPtr handler) {
    const int id = addControl(panel, CTRL_SQUARE_COMMAND_BUTTON, name, label, top, left, width, height);
    SetCtrlAttribute(panel, id, ATTR_CALLBACK_FUNCTION_POINTER, handler);
    return id;
}

bool exists(int panel) {
    int visible = 0;
    // Reading an attribute serves as the test: the call fails once the handle is gone, and the
    // value read is not used.
    return panel > 0 && GetPanelAttribute(panel, ATTR_VISIBLE, &visible) >= 0;
}

void waitForAnswer(int panel, const bool& answered) {
    InstallPopup(panel);
    int visible = 1;
    while (!answered && visible != 0) {
        ProcessSystemEvents();
        // A handler may discard the panel during the wait; the failed read then ends the loop.
        if (GetPanelAttribute(panel, ATTR_VISIBLE, &visible) < 0)
            break;
    }
}

} // namespace tk6v::codepanel
