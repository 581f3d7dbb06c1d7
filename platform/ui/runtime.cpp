/*
 * Runs the panels on top of Qt: it starts and ends the application object, builds panels from
 * registered resources or from code, and turns widget events into the program's callbacks. One
 * shared state holds the panels by handle, the callback bindings, the popup stack, the activation
 * order and the queues of held events and delayed calls. InitPanelRunTime must come first, and
 * resources and callbacks must be registered before LoadPanel. After that the program calls the
 * event functions repeatedly; they deliver what was held, run what is due, let Qt work, and delete
 * widgets discarded inside a callback.
 */
#include "platform/ui/runtime.h"

#include "platform/clock/clock.h"
#include "platform/text/cp1251.h"
#include "platform/ui/utility.h"
#include "sim/bench/bench_failure.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLibraryInfo>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <algorithm>
#if defined(__linux__)
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tk6v::ui::detail {
namespace {

// Counts every event the application delivers, so ProcessSystemEvents can
// tell whether anything was pending before it waits.
class EventCounter final : public QObject {
public:
    using QObject::QObject;
    unsigned long long count = 0;

protected:
    // Returning false lets the event go on to its receiver; the filter only counts.
    bool eventFilter(QObject*, QEvent*) override {
        ++count;
        return false;
    }
};

// An event that arrived while input was held. It names its target by handle and id, not by
// pointer, so a panel or control discarded in the meantime is simply not found on delivery.
struct HeldEvent {
    int panel, control, event, data1, data2;
    bool toPanel;
};

// The due time is a reading of the platform clock, not a remaining wait. data is passed on as it
// came and is not owned here, so it must stay valid until the call has run.
struct DelayedCall {
    tk6v::clock::Duration due;
    DelayedCallback function;
    void* data;
};

// There is one instance, reached through state(). Popups and activation hold handles, and
// destroyPanel removes a handle from both as it leaves the map.
struct State {
    QApplication* app = nullptr;
    bool ownsApp = false;
    EventCounter* counter = nullptr;
    QTranslator* translator = nullptr;
    std::map<int, std::unique_ptr<Panel>> panels;
    // Grows by one for each panel and is not reset by ClosePanelRunTime, so an old handle cannot
    // come to mean a newer panel. Starting at 1 leaves 0 free for "no parent" and "no panel".
    int nextHandle = 1;
    // Each resource is parsed once, when registered; nothing when it is not valid.
    std::map<QString, std::optional<tk6v::ui::uir::Resource>> resources;
    std::map<QString, CallbackBinding> callbacks;
    std::map<QString, QByteArray> names; // owns the name texts the bindings point to
    std::vector<int> popups;             // installed popups, topmost last
    std::vector<int> activation;         // top-level panels shown, last activated last
    // A count, not a flag, because holds can nest: events flow again when the outermost hold ends.
    int holdDepth = 0;
    int callbackDepth = 0;
    std::deque<HeldEvent> held;
    // QPointer turns null when Qt deletes the widget by another way first, and deleting null does
    // nothing.
    std::vector<QPointer<QWidget>> graveyard; // discarded inside a callback
    bool waitCursor = false;
    std::vector<DelayedCall> delayed; // in the order they were posted
};

State& state() {
    static State s;
    return s;
}

// Runs, in the order posted, the delayed calls whose time has come on the one
// clock; a call may post another. The number that ran.
int runDueCalls() {
    auto& s = state();
    const auto now = tk6v::clock::current().now();
    std::vector<DelayedCall> due;
    // Due calls leave the queue before the first of them runs. A call may therefore post another
    // without disturbing this loop, and a call that processes events itself does not start the
    // same entry twice. With entries due at 5 and 3 posted in that order and the clock at 6, the
    // one due at 5 runs first.
    std::erase_if(s.delayed, [&](const DelayedCall& c) {
        if (c.due > now)
            return false;
        due.push_back(c);
        return true;
    });
    for (const DelayedCall& c : due)
        c.function(c.data);
    return static_cast<int>(due.size());
}

// Marks that a program callback is on the stack. While the depth is above zero, discarded widgets
// are kept, because the widget whose event led to the callback is still running its own code and
// would return into freed memory.
class CallbackScope {
public:
    CallbackScope() { ++state().callbackDepth; }
    ~CallbackScope() { --state().callbackDepth; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

// Deletes the widgets put aside by destroyPanel, but only with no callback running. A call from an
// event function nested in a callback leaves them for a later pass.
void buryDead() {
    auto& s = state();
    if (s.callbackDepth > 0)
        return;
    // The list is taken out first, so the loop does not walk a vector that could change while
    // widgets are being destroyed.
    auto dead = std::move(s.graveyard);
    s.graveyard.clear();
    for (auto& w : dead)
        delete w.data();
}

void deliverHeld() {
    auto& s = state();
    // The depth is tested again for each event, as a delivered callback may itself take a hold.
    // Each event is popped before it is fired, so a callback that processes events goes on with
    // the next one instead of repeating its own.
    while (s.holdDepth == 0 && !s.held.empty()) {
        const HeldEvent e = s.held.front();
        s.held.pop_front();
        if (e.toPanel)
            firePanel(e.panel, e.event, e.data1, e.data2);
        else
            fireControl(e.panel, e.control, e.event, e.data1, e.data2);
    }
}

// Brings a window to the front; the offscreen platform has no stacking.
void raiseWindow(QWidget* w) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        w->raise();
    w->activateWindow();
}

// Removes a panel and the pages of its tab controls, without sending any event; DiscardPanel sends
// the discard events beforehand. An unknown handle is ignored, which lets ClosePanelRunTime walk a
// list of handles in which pages may already have gone with their host.
void destroyPanel(int handle) {
    auto& s = state();
    auto it = s.panels.find(handle);
    if (it == s.panels.end())
        return;
    // Pages of a tab control go with their host.
    std::vector<int> pages;
    for (auto& [id, c] : it->second->controls)
        pages.insert(pages.end(), c->pages.begin(), c->pages.end());
    for (int page : pages)
        destroyPanel(page);
    it = s.panels.find(handle);
    // The panel leaves the map before its widget is hidden or deleted, so events Qt sends during
    // the teardown no longer find a panel and reach no callback.
    std::unique_ptr<Panel> p = std::move(it->second);
    s.panels.erase(it);
    forgetShown(handle);
    if (p->widget) {
        p->widget->hide();
        if (s.callbackDepth > 0) {
            // Detached from its parent, the widget is not deleted along with a host that goes
            // first, and it waits in the graveyard until no callback is running.
            p->widget->setParent(nullptr);
            s.graveyard.emplace_back(p->widget.data());
        } else {
            delete p->widget.data();
        }
    }
}

} // namespace

// The reason the last start failed, written by InitPanelRunTime and cleared on success.
// PanelRunTimeStartFailure hands out a pointer into this string, which holds only until the text
// next changes.
std::string& startFailure() {
    static std::string why;
    return why;
}

bool initialized() {
    return state().app != nullptr;
}

Panel* panel(int handle) {
    auto& panels = state().panels;
    const auto it = panels.find(handle);
    return it == panels.end() ? nullptr : it->second.get();
}

Control* control(int panelHandle, int controlId) {
    Panel* p = panel(panelHandle);
    if (!p)
        return nullptr;
    const auto it = p->controls.find(controlId);
    return it == p->controls.end() ? nullptr : it->second.get();
}

// Returns a copy of the handles, so a caller can destroy panels while going through it.
std::vector<int> panelHandles() {
    std::vector<int> out;
    for (const auto& [h, p] : state().panels)
        out.push_back(h);
    return out;
}

// The common check at the start of calls on a control. Errors are ranked: run time not started,
// then unknown panel, then unknown control. p and c are both usable only when the result is 0;
// with an unknown control p is set and c is null.
int find(int panelHandle, int controlId, Panel*& p, Control*& c) {
    if (!initialized())
        return UIENotInitialized;
    p = panel(panelHandle);
    if (!p)
        return UIEBadPanelHandle;
    c = control(panelHandle, controlId);
    return c ? 0 : UIEBadControlId;
}

// Sends a control event to the program, or queues it while input is held. The control is looked up
// at the moment of delivery, and one that is missing or has no callback swallows the event.
void fireControl(int panelHandle, int controlId, int event, int eventData1, int eventData2) {
    auto& s = state();
    if (s.holdDepth > 0) {
        s.held.push_back({panelHandle, controlId, event, eventData1, eventData2, false});
        return;
    }
    Control* c = control(panelHandle, controlId);
    if (!c || !c->callback)
        return;
    // Function and data are copied out before the call: the callback may discard its own panel,
    // which destroys the Control they are stored in.
    const CtrlCallbackPtr cb = c->callback;
    void* data = c->callbackData;
    CallbackScope scope;
    cb(panelHandle, controlId, event, data, eventData1, eventData2);
}

// The panel counterpart of fireControl, with the same hold and lookup rules. A held panel event
// carries control 0 and toPanel, by which deliverHeld picks the right function.
void firePanel(int panelHandle, int event, int eventData1, int eventData2) {
    auto& s = state();
    if (s.holdDepth > 0) {
        s.held.push_back({panelHandle, 0, event, eventData1, eventData2, true});
        return;
    }
    Panel* p = panel(panelHandle);
    if (!p || !p->callback)
        return;
    const PanelCallbackPtr cb = p->callback;
    void* data = p->callbackData;
    CallbackScope scope;
    cb(panelHandle, event, data, eventData1, eventData2);
}

InputHold::InputHold() {
    ++state().holdDepth;
}
// Ending a hold only lowers the depth. What was queued goes out at the next ProcessSystemEvents or
// ProcessPendingEvents, not from this destructor.
InputHold::~InputHold() {
    --state().holdDepth;
}

PanelWidget::PanelWidget(int handle, QWidget* parent) : QWidget(parent), handle_(handle) {}

void PanelWidget::closeEvent(QCloseEvent* e) {
    // The window stays: closing is the program's decision, through its
    // close control or its panel callback.
    e->ignore();
    Panel* p = panel(handle_);
    if (!p)
        return;
    // A close control that still exists gets EVENT_COMMIT, as if the operator had used it. With
    // none set, or one that is gone, the panel callback gets EVENT_CLOSE instead.
    if (p->closeCtrl != 0 && control(handle_, p->closeCtrl))
        fireControl(handle_, p->closeCtrl, EVENT_COMMIT);
    else
        firePanel(handle_, EVENT_CLOSE);
}

void PanelWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Size changes made while the panel is hidden, such as the geometry NewPanel sets, and those
    // of child panels are not reported to the program.
    if (isVisible() && isWindow())
        firePanel(handle_, EVENT_PANEL_SIZE);
}

bool PanelWidget::event(QEvent* e) {
    // Covers windows the operator brings forward by hand as well, so GetActivePanel follows clicks
    // and not only calls made by the program.
    if (e->type() == QEvent::WindowActivate)
        noteActivated(handle_);
    return QWidget::event(e);
}

// Takes the handle out of both orders. RemovePopup relies on this, through HidePanel, to shorten
// the popup stack.
void forgetShown(int handle) {
    auto& s = state();
    std::erase(s.popups, handle);
    std::erase(s.activation, handle);
}

// Erasing before appending keeps each handle in the list at most once, with the newest last. Child
// panels are left out, since only top-level windows can be the active panel.
void noteActivated(int handle) {
    auto& s = state();
    Panel* p = panel(handle);
    if (!p || p->parent != 0)
        return;
    std::erase(s.activation, handle);
    s.activation.push_back(handle);
}

QString fromCp1251(const char* text) {
    return text ? QString::fromStdString(tk6v::text::toUtf8(text)) : QString();
}

// Windows-1251 uses one byte for each character, so cutting at maxBytes does not split one.
std::string toCp1251(const QString& text, std::size_t maxBytes) {
    std::string bytes = tk6v::text::fromUtf8(text.toStdString());
    if (bytes.size() > maxBytes)
        bytes.resize(maxBytes);
    return bytes;
}

// maxBytes does not count the closing zero: out needs room for maxBytes + 1 bytes. With maxBytes
// 3, "ABCDE" is written as A, B, C and the zero, four bytes in all.
void copyOut(const QString& text, char* out, std::size_t maxBytes) {
    const std::string bytes = toCp1251(text, maxBytes);
    std::copy(bytes.begin(), bytes.end(), out);
    out[bytes.size()] = '\0';
}

// Turns a label with "__" before its shortcut letter into Qt's form. Plain ampersands must be
// doubled first, or the shortcut mark made by the second step would be doubled too: "__Save &
// Exit" becomes "__Save && Exit" and then "&Save && Exit".
QString qtMnemonic(const QString& label) {
    QString out = label;
    out.replace(QLatin1String("&"), QLatin1String("&&"));
    out.replace(QLatin1String("__"), QLatin1String("&"));
    return out;
}

// Writes v through out in the width of dataType, so out must point to a variable of exactly that
// type; types not listed are written as a double. Integer types drop the fraction, 2.9 giving 2.
// The value must already lie in the range of the type, as C++ leaves the conversion undefined
// otherwise.
void storeValue(int dataType, double v, void* out) {
    switch (dataType) {
    case VAL_CHAR: *static_cast<int8_t*>(out) = static_cast<int8_t>(v); break;
    case VAL_UNSIGNED_CHAR: *static_cast<uint8_t*>(out) = static_cast<uint8_t>(v); break;
    case VAL_SHORT_INTEGER: *static_cast<int16_t*>(out) = static_cast<int16_t>(v); break;
    case VAL_UNSIGNED_SHORT_INTEGER: *static_cast<uint16_t*>(out) = static_cast<uint16_t>(v); break;
    case VAL_INTEGER: *static_cast<int32_t*>(out) = static_cast<int32_t>(v); break;
    case VAL_UNSIGNED_INTEGER: *static_cast<uint32_t*>(out) = static_cast<uint32_t>(v); break;
    case VAL_FLOAT: *static_cast<float*>(out) = static_cast<float>(v); break;
    default: *static_cast<double*>(out) = v; break;
    }
}

} // namespace tk6v::ui::detail

namespace {

using namespace tk6v::literals;
const char* const kBenchFailureTitle = "ТК6В"_cp1251;
const char* const kBenchFailureText = "Имитатор стенда не загружен:\n"_cp1251;

// The program learns of a bench that did not load only as "no instrument":
// the operator sees why, before the program goes on without it.
void showBenchFailure(const std::string& reason) {
    // The reason arrives in UTF-8, while the popup takes Windows-1251 like the fixed text before
    // it; joined unconverted, the message would mix two encodings.
    const std::string text = kBenchFailureText + tk6v::text::fromUtf8(reason);
    MessagePopup(kBenchFailureTitle, text.c_str());
}

const char* const kBenchStateText = "Состояние имитатора стенда не применено:\n"_cp1251;

// A bench without its state file has other EEPROM contents and faults than
// the operator left: said before the program measures on it.
void showBenchStateWarning(const std::string& warning) {
    const std::string text = kBenchStateText + tk6v::text::fromUtf8(warning);
    MessagePopup(kBenchFailureTitle, text.c_str());
}

// The platform named by a -platform argument, if any.
std::optional<std::string> platformArgument(int argc, char** argv) {
    // The loop stops one short of the end, so that a value can follow the option; a -platform
    // standing last counts as not given. The first match wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] && (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0))
            return std::string(argv[i + 1] ? argv[i + 1] : "");
    return std::nullopt;
}

// A connection to the X server of DISPLAY, made as Qt's own X plugin makes
// one (libxcb, loaded only for this look). It is held until Qt has connected
// too: an X server resets when its last client leaves, and a look that left at
// once could make Qt's connection fail in that reset.
class XServerLook {
public:
    XServerLook() {
#if defined(__linux__)
        xcb_ = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (xcb_ == nullptr)
            return; // Qt's X plugin cannot load without it either
        // The entry points are fetched by name, so the program does not need libxcb in order to
        // start. If one is missing no connection is tried and answers_ stays false.
        const auto connect = reinterpret_cast<Connect>(::dlsym(xcb_, "xcb_connect"));
        const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb_, "xcb_connection_has_error"));
        disconnect_ = reinterpret_cast<Disconnect>(::dlsym(xcb_, "xcb_disconnect"));
        if (connect && hasError && disconnect_) {
            // With null arguments xcb takes the display from DISPLAY. It returns a connection
            // object even on failure, so success has to be asked for separately and the object
            // must be released either way.
            connection_ = connect(nullptr, nullptr);
            answers_ = hasError(connection_) == 0;
        }
#else
        // No look is made on other systems: the answer is yes, and the decision is left to Qt.
        answers_ = true;
#endif
    }
    ~XServerLook() {
#if defined(__linux__)
        // The connection is closed before the library is unloaded, because disconnect_ points into
        // that library.
        if (connection_)
            disconnect_(connection_);
        if (xcb_)
            ::dlclose(xcb_);
#endif
    }
    XServerLook(const XServerLook&) = delete;
    XServerLook& operator=(const XServerLook&) = delete;

    bool answers() const {
        return answers_;
    }

private:
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    void* xcb_ = nullptr;
    Disconnect disconnect_ = nullptr;
    void* connection_ = nullptr;
    bool answers_ = false;
};

// The platforms Qt tries, in its order: the one named by -platform or
// QT_QPA_PLATFORM (a list separated by ';'), else Wayland when a Wayland
// display is named, then X.
std::vector<std::string> platformsTried(int argc, char** argv) {
    // The argument takes precedence over the environment variable. If the chosen one is empty, the
    // default list applies.
    std::string named = platformArgument(argc, argv).value_or(qgetenv("QT_QPA_PLATFORM").toStdString());
    if (named.empty())
        named = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb" : "wayland;xcb";
    std::vector<std::string> out;
    // Empty entries are skipped. For "a;;b" the first round takes "a" and moves to 2, the second
    // finds the separator right there and adds nothing, the third takes "b" from 3 and moves past
    // the end. An empty result is possible, for example from ";".
    for (std::size_t from = 0; from <= named.size();) {
        const std::size_t end = std::min(named.find(';', from), named.size());
        if (end > from)
            out.push_back(named.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

// Why a Wayland compositor cannot be reached, empty when one takes a connection.
std::string waylandRefusal() {
    const std::string display = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                    ? std::string("wayland-0")
                                    : qgetenv("WAYLAND_DISPLAY").toStdString();
    std::string path = display;
    // A name starting with '/' is already the full socket path; any other name is relative to
    // XDG_RUNTIME_DIR.
    if (display.front() != '/') {
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return "WAYLAND_DISPLAY=" + display + " but XDG_RUNTIME_DIR is not set";
        path = qgetenv("XDG_RUNTIME_DIR").toStdString() + "/" + display;
    }
#if defined(__linux__)
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison keeps one byte for the closing zero: with the 108 bytes sun_path has on
    // Linux, a path of 107 characters still fits and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path)
        return "WAYLAND_DISPLAY=" + display + ": the socket path is too long";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connecting is the test, because a socket file can outlast its compositor. Nothing is sent,
    // and the descriptor is closed at once whatever the outcome.
    const bool answers = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!answers)
        return "no Wayland compositor answers at " + path + " (WAYLAND_DISPLAY=" + display + ")";
#endif
    return {};
}

// Why the X server cannot be had, empty when look (made here) holds a connection.
std::string xRefusal(std::optional<XServerLook>& look) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return "DISPLAY is not set";
    // The look is built inside the caller's optional, so its connection outlives this function.
    if (!look.emplace().answers())
        return "the X server of DISPLAY=" + qgetenv("DISPLAY").toStdString() + " does not answer";
    return {};
}

// Qt ends the process when no platform it tries can start. What can be
// foreseen is asked first: the X server of DISPLAY (through libxcb, as Qt's X
// plugin does) and the Wayland compositor's socket. Empty when a platform may
// start, else the one-line reason; look keeps an X connection made for the
// question until Qt has connected too.
std::string windowSystemRefusal(int argc, char** argv, std::optional<XServerLook>& look) {
    std::string reasons;
    // The first platform without a known obstacle ends the search with an empty result. Names
    // other than xcb and wayland..., such as offscreen, are not examined and count as able to
    // start. With "wayland;xcb" and both refused, the two reasons are joined by "; ".
    for (const std::string& platform : platformsTried(argc, argv)) {
        std::string why;
        if (platform == "xcb")
            why = xRefusal(look);
        else if (platform.rfind("wayland", 0) == 0)
            why = waylandRefusal();
        if (why.empty())
            return {};
        reasons += (reasons.empty() ? "" : "; ") + why;
    }
    return reasons.empty() ? std::string("no platform named in QT_QPA_PLATFORM") : reasons;
}

// While QApplication starts: Qt's notes are kept back, and a platform that
// cannot start after all (a plugin Qt lacks, a compositor that refuses) ends
// the program with one line instead of Qt's abort.
class PlatformStartGuard {
public:
    // Qt's message handler is a plain function without a context argument, so the names and notes
    // it needs are static. Only one guard may exist at a time.
    PlatformStartGuard(const char* program, std::string platforms) {
        program_ = program;
        platforms_ = std::move(platforms);
        notes().clear();
        previous_ = qInstallMessageHandler(keep);
    }
    ~PlatformStartGuard() {
        // The former handler must be back before the notes are replayed. With keep still
        // installed, each replayed note would be appended to the very list being walked.
        qInstallMessageHandler(previous_);
        for (const Note& n : notes()) {
            const QMessageLogContext context(nullptr, 0, nullptr, n.category.c_str());
            qt_message_output(n.type, context, n.text);
        }
        notes().clear();
    }
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

private:
    struct Note {
        QtMsgType type;
        std::string category;
        QString text;
    };
    static std::vector<Note>& notes() {
        static std::vector<Note> n;
        return n;
    }
    // Ordinary notes are copied, category included, for the destructor to pass on. A fatal one
    // does not return: Qt would abort after the handler, so the process ends here first with
    // status 255.
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtFatalMsg) {
            notes().push_back({type, context.category ? context.category : "", text});
            return;
        }
        // Qt's first note says what failed ("Could not find the Qt platform plugin ...").
        const QString why = notes().empty() ? text.section(QLatin1Char('\n'), 0, 0) : notes().front().text;
        std::fprintf(stderr, "%s: no display: Qt cannot start the platform %s: %s\n", program_.c_str(),
                     platforms_.c_str(), why.toLocal8Bit().constData());
        // _Exit runs no destructors or exit handlers and need not flush streams, so the line is
        // pushed out explicitly.
        std::fflush(stderr);
        std::_Exit(255);
    }
    static inline std::string program_;
    static inline std::string platforms_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace

using namespace tk6v::ui::detail;

extern "C" {

const char* PanelRunTimeStartFailure(void) {
    return startFailure().c_str();
}

// Returns 0 when the run time is up, also on a repeated call, which changes nothing. On failure
// s.app stays null, the reason is left in startFailure(), and a later call may try again.
int InitPanelRunTime(int argc, char** argv) {
    auto& s = state();
    if (s.app)
        return 0;
    // QApplication keeps references to both for its whole life.
    static int storedArgc = 0;
    static char programName[] = "p_tk6v";
    static char* fallbackArgv[] = {programName, nullptr};
    storedArgc = argv && argc > 0 ? argc : 1;
    if (!argv || argc < 1)
        argv = fallbackArgv;
    // A QApplication made by someone else is used but not owned, so ClosePanelRunTime leaves it
    // alive. A plain core application cannot carry widgets and is refused.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        s.app = existing;
    } else if (QCoreApplication::instance()) {
        startFailure() = "another kind of Qt application object exists";
        return UIENotInitialized;
    } else {
        // Declared outside the optional's use below so that it lives to the end of this block: the
        // X connection is released only after QApplication has been constructed.
        std::optional<XServerLook> look;
        startFailure() = windowSystemRefusal(storedArgc, argv, look);
        if (!startFailure().empty()) {
            startFailure() = "no display: " + startFailure();
            return UIENotInitialized;
        }
        std::string platforms;
        for (const std::string& p : platformsTried(storedArgc, argv))
            platforms += (platforms.empty() ? "" : ";") + p;
        const std::string program = std::filesystem::path(argv[0] ? argv[0] : "").filename().string();
        // The guard covers just the construction of QApplication. On leaving the block it is
        // destroyed before look, and the notes it kept go to the normal handler.
        const PlatformStartGuard guard(program.empty() ? programName : program.c_str(), platforms);
        s.app = new QApplication(storedArgc, argv);
        s.ownsApp = true;
    }
    startFailure().clear();
    // QApplication takes the C locale from the environment; the program's
    // printf-formatted texts and numbers keep the decimal point whatever it says.
    std::setlocale(LC_NUMERIC, "C");
    tk6v::sim::setBenchFailureListener(showBenchFailure);
    tk6v::sim::setBenchStateListener(showBenchStateWarning);
    s.counter = new EventCounter(s.app);
    // A filter on the application object sees the events for all its objects, which is what
    // ProcessSystemEvents needs in order to tell an idle pass from a busy one.
    s.app->installEventFilter(s.counter);
    s.translator = new QTranslator(s.app);
    // Translates the texts of Qt's own dialogs, such as button captions. A missing translation
    // file is no error; those texts then stay untranslated.
    if (s.translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(s.translator);
    return 0;
}

// Undoes InitPanelRunTime, and does nothing when the run time is not up. The bench listeners go
// first, since they would open popups on an application being taken down. Panels vanish without
// discard events. Registered resources and callbacks stay, so a new start can load panels again.
void ClosePanelRunTime(void) {
    auto& s = state();
    if (!s.app)
        return;
    tk6v::sim::setBenchFailureListener(nullptr);
    tk6v::sim::setBenchStateListener(nullptr);
    for (int h : panelHandles())
        destroyPanel(h);
    buryDead();
    if (s.waitCursor)
        QGuiApplication::restoreOverrideCursor();
    s.waitCursor = false;
    s.held.clear();
    s.delayed.clear();
    delete s.counter;
    s.counter = nullptr;
    QCoreApplication::removeTranslator(s.translator);
    delete s.translator;
    s.translator = nullptr;
    // Panels, counter and translator are gone by now, so the application can go last, and only if
    // it was made here.
    if (s.ownsApp)
        delete s.app;
    s.app = nullptr;
    s.ownsApp = false;
}

// Replaces the whole set of bindings. The new maps are built aside and swapped in at the end, so a
// refused table leaves the former bindings in force. A count of 0 clears them.
int RegisterCallbacks(const CallbackBinding* table, int count) {
    if (count < 0 || (count > 0 && !table))
        return UIEBadArgument;
    std::map<QString, CallbackBinding> bindings;
    std::map<QString, QByteArray> names;
    for (int i = 0; i < count; ++i) {
        const CallbackBinding& b = table[i];
        // Exactly one of the two functions must be given: both null or both set makes the sides
        // equal, and the table is refused.
        if (!b.name || (b.ctrl == nullptr) == (b.panel == nullptr))
            return UIEBadArgument;
        const QString name = QString::fromLatin1(b.name);
        if (bindings.count(name))
            return UIEBadArgument;
        names[name] = QByteArray(b.name);
        // The stored name points into the copy held in names, not into the caller's table, which
        // may go away after the call. Both maps are moved together, and moving does not relocate
        // the texts.
        bindings[name] = {names[name].constData(), b.ctrl, b.panel};
    }
    state().callbacks = std::move(bindings);
    state().names = std::move(names);
    return 0;
}

// A text that does not parse still returns 0 here. It is stored as an empty entry, and LoadPanel
// reports it as UIEBadResource. Registering a name again replaces its resource, while panels
// already loaded are unaffected.
int RegisterPanelResource(const char* name, const char* text, size_t length) {
    if (!name || (!text && length > 0))
        return UIEBadArgument;
    state().resources[fromCp1251(name)] =
        tk6v::ui::uir::parse(QByteArray(text, static_cast<qsizetype>(length)), nullptr);
    return 0;
}

// Builds a hidden panel from a registered resource and returns its handle. All lookups and binding
// checks come before NewPanel, so these errors leave no half-built panel behind.
int LoadPanel(int parent, const char* resourceName, int panelId) {
    auto& s = state();
    if (!s.app)
        return UIENotInitialized;
    if (!resourceName)
        return UIEBadArgument;
    Panel* host = nullptr;
    if (parent != 0 && !(host = panel(parent)))
        return UIEBadPanelHandle;
    const auto res = s.resources.find(fromCp1251(resourceName));
    if (res == s.resources.end())
        return UIEResourceNotFound;
    if (!res->second)
        return UIEBadResource;
    const tk6v::ui::uir::Panel* def = res->second->find(panelId);
    if (!def)
        return UIEPanelNotFound;

    // Every name must be bound before anything is built.
    const auto bound = [&](const QString& name, bool panelCallback) {
        if (name.isEmpty())
            return true;
        const auto it = s.callbacks.find(name);
        return it != s.callbacks.end() && (panelCallback ? it->second.panel != nullptr : it->second.ctrl != nullptr);
    };
    if (!bound(def->callback, true))
        return UIECallbackNotFound;
    for (const auto& c : def->controls)
        if (!bound(c.callback, false))
            return UIECallbackNotFound;

    const int handle = NewPanel(parent, nullptr, def->top, def->left, def->height, def->width);
    Panel* p = panel(handle);
    p->constantName = def->name;
    p->widget->setWindowTitle(def->title);
    p->backColor = def->backColor;
    QPalette pal = p->widget->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(def->backColor));
    p->widget->setPalette(pal);
    QFont font = p->widget->font();
    if (!def->font.isEmpty())
        font.setFamily(def->font);
    font.setPixelSize(def->fontSize);
    p->widget->setFont(font);
    // NewPanel fixes the size of the window; a sizable panel has that limit lifted again, down to
    // a floor of 120 by 80.
    if (def->sizable) {
        p->widget->setMinimumSize(120, 80);
        p->widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (!def->callback.isEmpty()) {
        p->callback = s.callbacks[def->callback].panel;
        p->callbackName = def->callback;
    }
    for (const auto& cs : def->controls) {
        Control* c = addControl(*p, cs);
        if (!cs.callback.isEmpty()) {
            c->callback = s.callbacks[cs.callback].ctrl;
            c->callbackName = cs.callback;
        }
    }
    // Resource controls have the ids from 2 on, so with three of them 2, 3 and 4 are taken and the
    // next control added in code gets 5.
    p->nextId = static_cast<int>(def->controls.size()) + 2;
    return handle;
}

// Makes an empty, hidden panel and returns its handle; DisplayPanel shows it. Height comes before
// width in the arguments, and both must be at least 1. With a parent the widget becomes a child
// inside the host, otherwise a window of its own.
int NewPanel(int parent, const char* title, int top, int left, int height, int width) {
    auto& s = state();
    if (!s.app)
        return UIENotInitialized;
    if (height < 1 || width < 1)
        return UIEBadArgument;
    Panel* host = nullptr;
    if (parent != 0 && !(host = panel(parent)))
        return UIEBadPanelHandle;
    auto p = std::make_unique<Panel>();
    p->handle = s.nextHandle++;
    p->parent = parent;
    p->widget = new PanelWidget(p->handle, host ? host->widget.data() : nullptr);
    p->widget->setAutoFillBackground(true);
    QPalette pal = p->widget->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(p->backColor));
    p->widget->setPalette(pal);
    QFont font = p->widget->font();
    font.setPixelSize(12);
    p->widget->setFont(font);
    if (title)
        p->widget->setWindowTitle(fromCp1251(title));
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    // A child is centred in its host's area, a window in the usable part of the primary screen.
    // For a window 400 wide on an area 1024 wide starting at 0, x is (1024 - 400) / 2 = 312.
    const QRect area = host ? host->widget->rect() : screen;
    const int x = left == VAL_AUTO_CENTER ? area.x() + (area.width() - width) / 2 : left;
    const int y = top == VAL_AUTO_CENTER ? area.y() + (area.height() - height) / 2 : top;
    p->widget->setGeometry(x, y, width, height);
    p->widget->setFixedSize(width, height);
    p->widget->hide();
    // Read before p is moved into the map, after which p is null.
    const int handle = p->handle;
    s.panels[handle] = std::move(p);
    return handle;
}

// Shows the panel; a window is also raised and noted as the latest activated. The parameter hides
// the lookup function of the same name, hence the qualified call.
int DisplayPanel(int panel) {
    if (!initialized())
        return UIENotInitialized;
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    p->widget->show();
    if (p->parent == 0) {
        raiseWindow(p->widget);
        noteActivated(panel);
    }
    // Gives the focus back to the control last made active, once the widget is visible.
    if (p->activeCtrl)
        SetActiveCtrl(panel, p->activeCtrl);
    return 0;
}

// Also ends the popup state: modality is reset, so a later plain DisplayPanel does not block the
// other windows, and the handle leaves the popup stack and the activation order.
int HidePanel(int panel) {
    if (!initialized())
        return UIENotInitialized;
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    p->widget->hide();
    p->widget->setWindowModality(Qt::NonModal);
    forgetShown(panel);
    return 0;
}

// Tells the controls first and the panel last, while all of them can still be looked up, then
// destroys the panel. Called from a callback, it leaves the widget's deletion to a later event
// pass.
int DiscardPanel(int panel) {
    if (!initialized())
        return UIENotInitialized;
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    // The ids are copied because a discard callback may change the controls; fireControl looks
    // each one up again.
    std::vector<int> ids;
    for (const auto& [id, c] : p->controls)
        ids.push_back(id);
    {
        // The discard events go out at once: holding them would deliver
        // them to a panel that no longer exists.
        auto& s = state();
        const int depth = s.holdDepth;
        s.holdDepth = 0;
        for (int id : ids)
            fireControl(panel, id, EVENT_DISCARD);
        firePanel(panel, EVENT_DISCARD);
        // The caller's hold is put back, so events after the discard are queued as before.
        s.holdDepth = depth;
    }
    destroyPanel(panel);
    return 0;
}

int InstallPopup(int panel) {
    if (!initialized())
        return UIENotInitialized;
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    if (p->parent != 0)
        return UIEBadPanelHandle;
    auto& s = state();
    // Installing a popup again moves it to the top instead of listing it twice.
    std::erase(s.popups, panel);
    s.popups.push_back(panel);
    // Qt applies a change of modality only when a window is next shown, so a panel already visible
    // has to be hidden first.
    p->widget->hide();
    p->widget->setWindowModality(Qt::ApplicationModal);
    DisplayPanel(panel);
    notifyPopupLater({PopupKind::Panel, p->widget->windowTitle(), QString(), nullptr, panel});
    return 0;
}

int RemovePopup(int removeAll) {
    if (!initialized())
        return UIENotInitialized;
    auto& s = state();
    if (s.popups.empty())
        return UIEPopupNotInstalled;
    do {
        // HidePanel takes the handle out of s.popups, which is what moves this loop on. Without
        // removeAll only the topmost popup goes.
        HidePanel(s.popups.back());
    } while (removeAll && !s.popups.empty());
    return 0;
}

// Popups come before ordinary windows, the newest first in both lists, and hidden panels are
// passed over. The result is 0 when no panel is visible.
int GetActivePanel(void) {
    if (!initialized())
        return UIENotInitialized;
    auto& s = state();
    for (auto it = s.popups.rbegin(); it != s.popups.rend(); ++it)
        if (Panel* p = panel(*it); p && p->widget->isVisible())
            return *it;
    for (auto it = s.activation.rbegin(); it != s.activation.rend(); ++it)
        if (Panel* p = panel(*it); p && p->widget->isVisible())
            return *it;
    return 0;
}

// For a child panel this succeeds without effect, as only windows are activated.
int SetActivePanel(int panel) {
    if (!initialized())
        return UIENotInitialized;
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    if (p->parent == 0) {
        noteActivated(panel);
        raiseWindow(p->widget);
    }
    return 0;
}

int SetActiveCtrl(int panel, int control) {
    Panel* p = nullptr;
    Control* c = nullptr;
    if (const int e = find(panel, control, p, c))
        return e;
    // Remembered even when the control has no body to focus, so DisplayPanel and GetActiveCtrl can
    // use it later.
    p->activeCtrl = control;
    if (c->body)
        c->body->setFocus(Qt::OtherFocusReason);
    return 0;
}

int GetActiveCtrl(int panel) {
    if (!initialized())
        return UIENotInitialized;
    Panel* p = tk6v::ui::detail::panel(panel);
    if (!p)
        return UIEBadPanelHandle;
    // Each window keeps its own focus, active or not.
    const QWidget* focus = p->widget->window()->focusWidget();
    for (const auto& [id, c] : p->controls)
        if (focus && c->body && (c->body == focus || c->body->isAncestorOf(focus)))
            return id;
    return p->activeCtrl;
}

// One pass of the program's main wait: delayed calls that are due, then held events, then Qt's
// queue. Called inside a callback it works the same, except that discarded widgets stay until the
// callback has returned.
int ProcessSystemEvents(void) {
    auto& s = state();
    if (!s.app)
        return UIENotInitialized;
    buryDead();
    const unsigned long long before = s.counter->count;
    const std::size_t heldBefore = s.held.size();
    const int ran = runDueCalls();
    deliverHeld();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Waits only if this pass found nothing to do. After an event, a held event or a delayed call,
    // control returns at once, so the program can react to what its callbacks changed instead of
    // sleeping until the next input.
    if (s.counter->count == before && heldBefore == 0 && ran == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    buryDead();
    return 0;
}

// Like ProcessSystemEvents but without the wait, for use in the middle of long work. It does not
// look for due calls itself; the timers of PostDelayedCall can still run them from Qt's queue.
int ProcessPendingEvents(void) {
    auto& s = state();
    if (!s.app)
        return UIENotInitialized;
    buryDead();
    deliverHeld();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    buryDead();
    return 0;
}

// Brings the windows up to date without letting the program's callbacks in: events fired meanwhile
// are queued by the hold and go out at a later event pass.
int ProcessDrawEvents(void) {
    auto& s = state();
    if (!s.app)
        return UIENotInitialized;
    InputHold hold;
    // Qt paints only a window the window system has exposed: one shown since
    // the last pass gets its exposure first, or it would stay blank until the
    // program waits for the operator again. Input stays held, timers wait.
    const bool unexposed = std::any_of(s.panels.begin(), s.panels.end(), [](const auto& entry) {
        const auto& p = entry.second;
        return p->parent == 0 && p->widget && p->widget->isVisible() && p->widget->windowHandle() &&
               !p->widget->windowHandle()->isExposed();
    });
    if (unexposed)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    // Pending layout changes are settled before painting, so the widgets are drawn at their new
    // places.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const auto& [h, p] : s.panels)
        if (p->parent == 0 && p->widget && p->widget->isVisible())
            p->widget->repaint();
    return 0;
}

// Queues function to run once, after the given seconds, from an event pass. Negative and
// non-finite times are refused; 0 is allowed and still waits for a later pass instead of running
// here.
int PostDelayedCall(DelayedCallback function, void* data, double seconds) {
    auto& s = state();
    if (!s.app)
        return UIENotInitialized;
    if (function == nullptr || !std::isfinite(seconds) || seconds < 0)
        return UIEBadArgument;
    const auto wait = tk6v::clock::fromSeconds(seconds);
    s.delayed.push_back({tk6v::clock::current().now() + wait, function, data});
    // A timer wakes the waiting event loop when the time comes; on the tests'
    // manual clock the next ProcessSystemEvents after the time runs the call.
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(wait), Qt::PreciseTimer, s.app,
                       [] { runDueCalls(); });
    return 0;
}

// Returns the former state, 1 or 0, so that a caller can restore it. Qt stacks override cursors,
// so one is pushed only on the change to on and popped only on the change to off; switching on
// twice still needs a single off.
int SetWaitCursor(int on) {
    auto& s = state();
    if (!s.app)
        return UIENotInitialized;
    const int previous = s.waitCursor ? 1 : 0;
    if (on && !s.waitCursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!on && s.waitCursor)
        QGuiApplication::restoreOverrideCursor();
    s.waitCursor = on != 0;
    return previous;
}

} // extern "C"
