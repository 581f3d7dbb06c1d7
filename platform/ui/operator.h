#pragma once
// Acting as the operator: tests (and the screenshot tool) press buttons,
// pick ring items, type into fields and answer popups through the real
// widgets, with the mouse and keyboard events an operator would cause.
// Each action returns false when an operator could not do it: the control is
// hidden, dimmed, an indicator, or behind a modal popup.

#include "platform/ui/runtime.h"

#include <QImage>
#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tk6v::ui::op {

// Clicks a command button or a binary switch.
bool press(int panel, int control);
// Opens a ring's list, moves to item index and confirms it with Enter.
bool pick(int panel, int control, int index);
// Selects everything in a numeric or string field, types text, presses Enter.
bool type(int panel, int control, const QString& text);
// Clicks a table cell (row and column from 1), opens its editor, types, Enter.
bool editCell(int panel, int control, int row, int column, const QString& text);
// Double-clicks list item index.
bool doubleClickItem(int panel, int control, int index);
// Clicks list item index, then presses Enter.
bool enterOnItem(int panel, int control, int index);
// Clicks the tab of page index (from 0) of a tab control.
bool selectTab(int panel, int tabControl, int index);
// Closes the panel's window as with its frame's close button.
bool closeWindow(int panel);
// Drags the window of a sizable panel to a new size.
bool resizeWindow(int panel, int width, int height);

// Runs action at the next pass of the event loop: from inside the program's
// own wait (a dialog's loop around ProcessSystemEvents, a popup), where the
// operator acts while the program waits for them.
void soon(std::function<void()> action);
// The newest shown panel whose constant name (ATTR_CONSTANT_NAME) is name,
// e.g. a dialog made in code; 0 when none.
int panelNamed(const std::string& name);

// The widget of a control and the window of a panel, for looking closer.
QWidget* widgetOf(int panel, int control);
QWidget* windowOf(int panel);
// What the panel looks like now.
QImage grab(int panel);
// Every panel handle that exists.
std::vector<int> panels();
// Discards every panel: a clean start for the next test.
void discardAll();

// Answers popups as they open, in order; every popup is still a real dialog.
// While a script exists, a message popup or file chooser with no answer
// queued is closed at once (OK, cancel) and counted in unanswered(), so a
// test never hangs on a popup it did not expect.
class PopupScript {
public:
    struct Shown {
        detail::PopupKind kind;
        std::string title; // Windows-1251, as the program passed it
        std::string text;
        int panel;
    };

    PopupScript();
    ~PopupScript();
    PopupScript(const PopupScript&) = delete;
    PopupScript& operator=(const PopupScript&) = delete;

    // The next message popup: press its OK button.
    PopupScript& acknowledge();
    // The next file chooser: type path into its name field and accept.
    PopupScript& chooseFile(const QString& path);
    // The next file chooser: press its cancel button.
    PopupScript& cancelFile();
    // The next panel installed as a popup: act on it (press its buttons...).
    PopupScript& onPanel(std::function<void(int panel)> act);

    const std::vector<Shown>& shown() const { return shown_; }
    int unanswered() const { return unanswered_; }

private:
    struct Answer {
        detail::PopupKind kind;
        QString path;
        bool accept;
    };
    void handle(const detail::PopupInfo& info);

    std::deque<Answer> dialogs_;
    std::deque<std::function<void(int)>> panels_;
    std::vector<Shown> shown_;
    int unanswered_ = 0;
};

} // namespace tk6v::ui::op
