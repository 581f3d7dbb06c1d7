/*
 * Panel tests share one process-wide log of events. UiTest::SetUp starts the run time, binds each
 * callback name of the resource to a recorder and registers the panels. While a test loads panels
 * and acts on them, the recorders append what arrives to the vector that events() owns, and the
 * test reads it back from there. TearDown discards the panels and empties the log, but the run
 * time is closed by a global environment after the tests.
 */
#include "tests/ui/ui_fixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLineEdit>

#include "tests/qt_message_filter.h"

// Before main: the expected notes of Qt stay out of every run's output.
[[maybe_unused]] static const bool kQtNotesFiltered = tk6v::testsupport::installQtNoteFilter();

namespace tk6v::ui::testing {
namespace {

// Control 0 stands for the panel itself, which is how recordPanel asks. The buffer starts empty,
// so a query that writes nothing yields an empty name.
std::string nameOf(int panel, int control) {
    char name[MAX_TEXT_LEN + 1] = "";
    if (control == 0)
        GetPanelAttribute(panel, ATTR_CALLBACK_NAME, name);
    else
        GetCtrlAttribute(panel, control, ATTR_CALLBACK_NAME, name);
    return name;
}

class Environment final : public ::testing::Environment {
public:
    void TearDown() override { ClosePanelRunTime(); }
};

[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

#define TK6V_RECORD_CTRL(name) CallbackBinding{#name, recordControl, nullptr},
#define TK6V_RECORD_PANEL(name) CallbackBinding{#name, nullptr, recordPanel},
const CallbackBinding kAll[] = {T_TK6V_CTRL_CALLBACKS(TK6V_RECORD_CTRL) T_TK6V_PANEL_CALLBACKS(TK6V_RECORD_PANEL)};

} // namespace

std::vector<Event>& events() {
    // Built on the first call, so it is ready whatever the order of static initialisation. A later
    // push_back may move the elements, so keep no pointers into it.
    static std::vector<Event> log;
    return log;
}

std::vector<Event> eventsOf(int event) {
    std::vector<Event> out;
    for (const auto& e : events())
        if (e.event == event)
            out.push_back(e);
    return out;
}

bool panelVisible(int panel) {
    int visible = 0;
    return GetPanelAttribute(panel, ATTR_VISIBLE, &visible) == 0 && visible != 0;
}

void waitWhileVisible(int panel) {
    // Also ends when the handle is gone, as panelVisible is then false. A failed ASSERT_EQ leaves
    // only this function; the calling test goes on.
    while (panelVisible(panel))
        ASSERT_EQ(ProcessSystemEvents(), 0);
}

int recordControl(int panel, int control, int event, void*, int data1, int data2) {
    events().push_back({nameOf(panel, control), panel, control, event, data1, data2});
    return 0;
}

int recordPanel(int panel, int event, void*, int data1, int data2) {
    events().push_back({nameOf(panel, 0), panel, 0, event, data1, data2});
    return 0;
}

std::vector<CallbackBinding> recordingBindings(const std::vector<CallbackBinding>& replace) {
    std::vector<CallbackBinding> out;
    for (const auto& b : kAll) {
        CallbackBinding chosen = b;
        // Names are compared by content, and the last match in replace wins. A name that kAll
        // lacks is dropped without notice.
        for (const auto& r : replace)
            if (std::string(r.name) == b.name)
                chosen = r;
        out.push_back(chosen);
    }
    return out;
}

void UiTest::SetUp() {
    ASSERT_EQ(InitPanelRunTime(0, nullptr), 0);
    const auto bindings = recordingBindings();
    ASSERT_EQ(RegisterCallbacks(bindings.data(), static_cast<int>(bindings.size())), 0);
    ASSERT_EQ(RegisterTk6vPanels(), 0);
    // Cleared last, so whatever the steps above may have recorded is not in the test's log.
    events().clear();
}

void UiTest::TearDown() {
    // Panels go before the log is cleared; events recorded while they are discarded would
    // otherwise reach the next test.
    tk6v::ui::op::discardAll();
    events().clear();
}

int UiTest::load(int panelId) {
    const int handle = LoadPanel(0, "t_tk6v.uir", panelId);
    EXPECT_GT(handle, 0) << "panel " << panelId;
    return handle;
}

std::string UiTest::shown(int panel, int control) {
    QWidget* w = tk6v::ui::op::widgetOf(panel, control);
    QString text;
    // A null widget fails all three casts and gives an empty text, as does a widget of another
    // kind.
    if (auto* box = qobject_cast<QAbstractSpinBox*>(w))
        text = box->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        text = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
    return tk6v::text::fromUtf8(text.toStdString());
}

} // namespace tk6v::ui::testing
