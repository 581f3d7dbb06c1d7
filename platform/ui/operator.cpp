/*
 * Works the panels as an operator would, by sending mouse and key events to the widgets behind the
 * controls. An action first looks up its control or window and returns false when the kind is
 * wrong, the index is out of range or the widget cannot take input; true means that the input was
 * sent, not what came of it. PopupScript covers popups: its answers are queued beforehand, and an
 * observer plays them as the popups appear.
 */
#include "platform/ui/operator.h"

#include "platform/text/cp1251.h"
#include "platform/ui/widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace tk6v::ui::op {
namespace {

using detail::Control;
using detail::Panel;

// True when the widget could take input now: shown, enabled, not behind a
// modal popup.
bool reachable(const QWidget* w) {
    if (!w || !w->isVisible() || !w->isEnabled())
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    // With a modal popup open, only widgets inside that popup count as reachable.
    return !modal || modal == w->window() || modal->isAncestorOf(w);
}

// Finds a control of the given style that can take input now, or null. It does not look at the
// control's input flag; callers for which that matters check it themselves.
Control* hot(int panel, int control, int style) {
    Control* c = detail::control(panel, control);
    if (!c || c->style != style || !reachable(c->body))
        return nullptr;
    return c;
}

void selectAllAndType(QWidget* w, const QString& text) {
    // Selecting and deleting first makes the typed text replace the old one; the Return at the end
    // completes the entry.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    for (const QChar ch : text) {
        // Letters beyond ASCII come as the text of a key without a code,
        // as from a Cyrillic keyboard layout.
        if (ch.unicode() < 0x80)
            QTest::keyClick(w, static_cast<char>(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QTest::keyClick(w, Qt::Key_Return);
}

} // namespace

bool press(int panel, int control) {
    Control* c = detail::control(panel, control);
    if (!c || (c->style != CTRL_SQUARE_COMMAND_BUTTON && c->style != CTRL_BINARY_SWITCH) || !reachable(c->body))
        return false;
    // A switch without the input flag only displays a state, so a click on it is refused; a
    // command button needs no such flag.
    if (c->style == CTRL_BINARY_SWITCH && !c->input)
        return false;
    QTest::mouseClick(c->body, Qt::LeftButton);
    return true;
}

bool pick(int panel, int control, int index) {
    Control* c = hot(panel, control, CTRL_RING);
    if (!c || !c->input || index < 0 || index >= static_cast<int>(c->items.size()))
        return false;
    auto* combo = static_cast<QComboBox*>(c->body.data());
    // Choosing in the open list and pressing Return makes the combo box report a choice by the
    // user, which setting its index from code would not do in full.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    return true;
}

bool type(int panel, int control, const QString& text) {
    Control* c = detail::control(panel, control);
    if (!c || (c->style != CTRL_NUMERIC && c->style != CTRL_STRING) || !c->input || !reachable(c->body))
        return false;
    c->body->setFocus(Qt::MouseFocusReason);
    selectAllAndType(c->body, text);
    return true;
}

// Rows and columns count from 1, the table's model from 0: row 3, column 2 is the model's index
// (2, 1).
bool editCell(int panel, int control, int row, int column, const QString& text) {
    Control* c = hot(panel, control, CTRL_TABLE);
    if (!c || row < 1 || row > c->rows || column < 1 || column > static_cast<int>(c->columns.size()) ||
        !c->columns[static_cast<std::size_t>(column - 1)].input)
        return false;
    auto* table = static_cast<QTableWidget*>(c->body.data());
    const QModelIndex index = table->model()->index(row - 1, column - 1);
    // visualRect gives viewport coordinates, so the cell must be scrolled into view before its
    // centre can be clicked.
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    QTest::keyClick(table, Qt::Key_F2);
    // Editors closed before linger hidden until deleted: take the open one.
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    // By now the cell has been clicked, so this false, unlike the one above, comes after input was
    // sent.
    if (!editor)
        return false;
    selectAllAndType(editor, text);
    // The editor hands its text over on the next pass of the event loop.
    QCoreApplication::sendPostedEvents(table->itemDelegate(), QEvent::MetaCall);
    return true;
}

// index counts from 0. The list is scrolled first so that the item's centre lies inside the
// viewport when it is clicked.
bool doubleClickItem(int panel, int control, int index) {
    Control* c = hot(panel, control, CTRL_LIST);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()))
        return false;
    auto* list = static_cast<QListWidget*>(c->body.data());
    list->scrollToItem(list->item(index));
    const QPoint at = list->visualItemRect(list->item(index)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

bool enterOnItem(int panel, int control, int index) {
    Control* c = hot(panel, control, CTRL_LIST);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()))
        return false;
    auto* list = static_cast<QListWidget*>(c->body.data());
    list->scrollToItem(list->item(index));
    // The click makes the item current, so that Return applies to it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
    QTest::keyClick(list, Qt::Key_Return);
    return true;
}

// index is the position of the tab, which attachPage keeps equal to the position in pages.
bool selectTab(int panel, int tabControl, int index) {
    Control* c = hot(panel, tabControl, CTRL_TAB);
    if (!c || index < 0 || index >= static_cast<int>(c->pages.size()))
        return false;
    QTabBar* bar = static_cast<QTabWidget*>(c->body.data())->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    return true;
}

bool closeWindow(int panel) {
    QWidget* w = windowOf(panel);
    // A panel that is a page or child of another has no window of its own to close. The close
    // itself may still be turned down by the window's close event.
    if (!w || !w->isWindow() || !w->isVisible())
        return false;
    w->close();
    return true;
}

bool resizeWindow(int panel, int width, int height) {
    QWidget* w = windowOf(panel);
    // Equal minimum and maximum sizes mean a fixed window, which an operator could not resize
    // either.
    if (!w || !w->isWindow() || !w->isVisible() || w->minimumSize() == w->maximumSize())
        return false;
    w->resize(width, height);
    return true;
}

// The action runs on a later pass of the event loop, not inside this call. Scheduled before a call
// that runs a loop of its own, such as a modal popup, it can act while that call is still waiting.
void soon(std::function<void()> action) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

int panelNamed(const std::string& name) {
    const QString wanted = QString::fromStdString(tk6v::text::toUtf8(name));
    const auto handles = detail::panelHandles();
    // Searched from the back, so that among visible panels of the same name the one latest in the
    // list is found; 0 when there is none.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        Panel* p = detail::panel(*it);
        if (p && p->constantName == wanted && p->widget && p->widget->isVisible())
            return *it;
    }
    return 0;
}

QWidget* widgetOf(int panel, int control) {
    Control* c = detail::control(panel, control);
    return c ? c->body.data() : nullptr;
}

QWidget* windowOf(int panel) {
    Panel* p = detail::panel(panel);
    return p ? static_cast<QWidget*>(p->widget.data()) : nullptr;
}

QImage grab(int panel) {
    QWidget* w = windowOf(panel);
    return w ? w->grab().toImage() : QImage();
}

std::vector<int> panels() {
    return detail::panelHandles();
}

// Clears up in order: popups until RemovePopup reports a failure, then top-level panels, then
// whatever panels are left. Each handle is looked up again in the first loop, as discarding one
// panel may take others with it.
void discardAll() {
    while (RemovePopup(1) == 0) {
    }
    for (int h : detail::panelHandles())
        if (detail::panel(h) && detail::panel(h)->parent == 0)
            DiscardPanel(h);
    for (int h : detail::panelHandles())
        DiscardPanel(h);
    ProcessDrawEvents();
}

PopupScript::PopupScript() {
    // The observer holds a pointer to this object, so the destructor has to withdraw it, and the
    // script must stay at its address meanwhile.
    detail::setPopupObserver([this](const detail::PopupInfo& info) { handle(info); });
}

PopupScript::~PopupScript() {
    detail::setPopupObserver(nullptr);
}

// Message and file answers share one queue and must be given in the order in which the popups will
// appear; panel actions have their own.
PopupScript& PopupScript::acknowledge() {
    dialogs_.push_back({detail::PopupKind::Message, {}, true});
    return *this;
}

PopupScript& PopupScript::chooseFile(const QString& path) {
    dialogs_.push_back({detail::PopupKind::FileSelect, path, true});
    return *this;
}

PopupScript& PopupScript::cancelFile() {
    dialogs_.push_back({detail::PopupKind::FileSelect, {}, false});
    return *this;
}

PopupScript& PopupScript::onPanel(std::function<void(int)> act) {
    panels_.push_back(std::move(act));
    return *this;
}

void PopupScript::handle(const detail::PopupInfo& info) {
    shown_.push_back({info.kind, detail::toCp1251(info.title), detail::toCp1251(info.text), info.panel});
    if (info.kind == detail::PopupKind::Panel) {
        // A panel popup without a queued action is recorded and left open; it does not count as
        // unanswered.
        if (panels_.empty())
            return;
        // Taken off the queue before it runs, as the action may open another popup and so enter
        // handle again.
        auto act = std::move(panels_.front());
        panels_.pop_front();
        act(info.panel);
        return;
    }
    // Only the front answer is considered. If chooseFile waits there and a message appears, the
    // message is still closed with OK and counted as unanswered, and chooseFile keeps its place.
    // An unexpected file popup is cancelled.
    const bool expected = !dialogs_.empty() && dialogs_.front().kind == info.kind;
    const Answer answer = expected ? dialogs_.front() : Answer{info.kind, {}, false};
    if (expected)
        dialogs_.pop_front();
    else
        ++unanswered_;
    if (info.kind == detail::PopupKind::Message) {
        auto* box = static_cast<QMessageBox*>(info.dialog);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        return;
    }
    // The child widgets sought below exist only in Qt's own file dialog, not in a native one of
    // the platform.
    auto* chooser = static_cast<QFileDialog*>(info.dialog);
    if (!answer.accept) {
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        return;
    }
    // The path goes into the name field as if pasted, then the accept button.
    chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(answer.path);
    auto* buttons = chooser->findChild<QDialogButtonBox*>();
    // The button is found by its role, since it may be an Open or a Save button depending on the
    // dialog.
    for (QAbstractButton* b : buttons->buttons())
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
}

} // namespace tk6v::ui::op
