#pragma once
// Inside the panel run time: the table of panels and their controls, each
// control's value, and the delivery of events to callbacks. Only the run
// time's own sources and the operator driver include this.

#include "platform/ui/resource_model.h"
#include "platform/ui/ui.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QDialog;
class QLabel;

namespace tk6v::ui::detail {

struct Control {
    int id = 0;
    int style = 0;
    QString constantName;
    bool input = false;
    int dataType = 0;
    QString labelText; // as given, mnemonics written "__X"
    bool labelVisible = true;
    bool labelLeft = false;
    bool dimmed = false;
    QPointer<QWidget> body;
    QPointer<QLabel> label;
    CtrlCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    QString callbackName;
    std::optional<quint32> textColor, textBackColor, buttonColor;

    // numerics and switches: value; strings and text messages: text
    double value = 0, initialValue = 0;
    QString text, initialText;
    double minimum = 0, maximum = 0, step = 1;
    int format = 0, precision = 0;
    int maxLength = 255;
    // rings and lists
    std::vector<uir::Item> items;
    int index = -1, initialIndex = 0;
    uir::Item on, off;
    // tables: cells[column][row] as the columns of the resource
    std::vector<uir::Column> columns, initialColumns;
    std::vector<QString> rowHeaders;
    int rows = 0;
    // tab control: page panel handles in tab order
    std::vector<int> pages;
};

class PanelWidget;

struct Panel {
    int handle = 0;
    int parent = 0;
    QString constantName;
    QPointer<PanelWidget> widget;
    std::map<int, std::unique_ptr<Control>> controls;
    int nextId = 2;
    PanelCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    QString callbackName;
    int closeCtrl = 0;
    int activeCtrl = 0;
    quint32 backColor = 0xC0C0C0;
    int hostPanel = 0; // a tab page: the panel whose tab control holds it
};

// The window or child widget of a panel; passes what the operator does to
// the frame (close, resize, activation) on to the run time.
class PanelWidget final : public QWidget {
public:
    PanelWidget(int handle, QWidget* parent);
    int handle() const { return handle_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    int handle_;
};

bool initialized();
Panel* panel(int handle);
Control* control(int panelHandle, int controlId);
// Every live panel handle, in creation order.
std::vector<int> panelHandles();

// Looks both up and says what failed: 0, UIEBadPanelHandle or UIEBadControlId.
int find(int panelHandle, int controlId, Panel*& p, Control*& c);

// Delivery of events. While input is held (Delay), events are queued and
// delivered by the next ProcessSystemEvents, so no callback runs inside another.
void fireControl(int panelHandle, int controlId, int event, int eventData1 = 0, int eventData2 = 0);
void firePanel(int panelHandle, int event, int eventData1 = 0, int eventData2 = 0);

class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

// Building controls (build.cpp).
Control* addControl(Panel& p, const uir::Control& def);
// Shows the control's current value, label, colours and mode on its widgets.
void refresh(Control& c);
// Shows one table cell's value (column and row from 0); the rest of the table,
// its colours and mode stay as they are.
void refreshCell(Control& c, int column, int row);
void placeLabel(Control& c);

// Windows-1251 at the C boundary, Unicode inside.
QString fromCp1251(const char* text);
// Cuts to maxBytes; the bytes of a text the operator or the resource gave
// are all Windows-1251, so nothing is replaced.
std::string toCp1251(const QString& text, std::size_t maxBytes = MAX_TEXT_LEN);
void copyOut(const QString& text, char* out, std::size_t maxBytes);
QString qtMnemonic(const QString& label);

// Writes a value of a data type through a void* out argument (see GetCtrlVal).
void storeValue(int dataType, double value, void* out);
using uir::fitsDataType;

// Dropping the popup stack entry and the active-panel entry of a panel that
// is hidden or discarded (runtime.cpp).
void forgetShown(int handle);
void noteActivated(int handle);

// Popups as they open: the operator driver answers them through this hook.
// It is called from the event loop once the popup is up and waiting.
enum class PopupKind { Message, FileSelect, Panel };
struct PopupInfo {
    PopupKind kind;
    QString title;
    QString text;    // message popups: the message
    QDialog* dialog; // message popups and file choosers
    int panel;       // installed panels
};
using PopupObserver = std::function<void(const PopupInfo&)>;
void setPopupObserver(PopupObserver observer);
void notifyPopupLater(const PopupInfo& info);

// Tab pages (easytab.cpp): the page panel widget joins the host's tab control.
int attachPage(Panel& host, Control& tab, Panel& page);

} // namespace tk6v::ui::detail
