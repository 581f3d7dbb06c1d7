// What the operator does reaches the callbacks: through the real widgets,
// with the platform's events, never inside another callback.

#include "tests/ui/ui_fixture.h"

#include "platform/ui/easytab.h"
#include "platform/ui/utility.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTimer>

#include <cmath>

using namespace tk6v::literals;

namespace tk6v::ui::testing {
namespace {

// One row of the button table. panel is the resource id that load() turns into a run-time handle,
// so it must not be compared with the panel an event carries.
struct ButtonCase {
    int panel, control;
    const char* callback;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ButtonCase. A failing case then prints its callback name instead of raw bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.callback;
}

class Buttons : public UiTest, public ::testing::WithParamInterface<ButtonCase> {};

// Loads and shows one panel, presses one control and expects exactly one event. No callback is set
// here, so the name checked is the one the panel resource gives the control.
TEST_P(Buttons, SendTheCommitEventWhenPressed) {
    const auto& c = GetParam();
    const int panel = load(c.panel);
    DisplayPanel(panel);
    ASSERT_TRUE(op::press(panel, c.control));
    ASSERT_EQ(events().size(), 1u);
    const Event& e = events()[0];
    EXPECT_EQ(e.callback, c.callback);
    EXPECT_EQ(e.panel, panel);
    EXPECT_EQ(e.control, c.control);
    EXPECT_EQ(e.event, EVENT_COMMIT);
    // The checks above compare against the constant itself and would still pass if its number
    // changed. This one pins the number.
    EXPECT_EQ(EVENT_COMMIT, 1);
}

// Two rows expect closeP, on ABOUT and on ST, so the panel and control checks are what tell them
// apart. A new row needs a control that can be pressed as soon as its panel shows, because the
// body does nothing else to make it reachable.
INSTANTIATE_TEST_SUITE_P(Some, Buttons,
                         ::testing::Values(ButtonCase{MP, MP_MP_EXIT, "mp_exit"}, ButtonCase{MP, MP_ABOUT, "aboutCB"},
                                           ButtonCase{MP, MP_OK, "okCB"}, ButtonCase{MP, MP_MEZ_SELECT, "selMezonin"},
                                           ButtonCase{EXIT_POPUP, EXIT_POPUP_EXIT_YES, "exit_yes"},
                                           ButtonCase{ABOUT, ABOUT_COMMANDBUTTON, "closeP"},
                                           ButtonCase{ST, ST_CLOSE, "closeP"},
                                           ButtonCase{CP, CP_WRITE_EEPROM, "writeEEPROM"},
                                           ButtonCase{P2, P2_COMMANDBUTTON_2, "CancelVP"}));

// Each refused action must return false and also leave the event list empty. The last one aims at
// a panel that is loaded but never displayed.
TEST_F(UiTest, ControlsAnOperatorCannotReachSendNothing) {
    const int mp = load(MP), tp = load(TP), hidden = load(ABOUT);
    DisplayPanel(mp);
    DisplayPanel(tp);
    SetCtrlAttribute(mp, MP_SELFTEST, ATTR_DIMMED, 1);
    EXPECT_FALSE(op::press(mp, MP_SELFTEST));
    EXPECT_FALSE(op::pick(tp, TP_RING_2, 1));
    EXPECT_FALSE(op::type(mp, MP_S, "3"));
    EXPECT_FALSE(op::press(hidden, ABOUT_COMMANDBUTTON));
    EXPECT_TRUE(events().empty());
}

TEST_F(UiTest, PickingARingItemChangesTheValueAndCommits) {
    const int pp = load(PP);
    DisplayPanel(pp);
    // The argument of pick is not the value of the item: picking 1 here reads back as 2.
    ASSERT_TRUE(op::pick(pp, PP_DIAP, 1));
    uint16_t code = 0;
    // GetCtrlVal writes through the pointer, so the variable must have the type the control holds:
    // uint16_t for this ring, double for the voltage fields, a char buffer for strings.
    GetCtrlVal(pp, PP_DIAP, &code);
    EXPECT_EQ(code, 2);
    // The order matters: the change is told first and the commit last, so a callback that acts on
    // the commit already finds the new value.
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[0].event, EVENT_VAL_CHANGED);
    EXPECT_EQ(events()[1].event, EVENT_COMMIT);
    EXPECT_EQ(events()[1].callback, "changeDiap");
    // The same item again commits without a change.
    events().clear();
    ASSERT_TRUE(op::pick(pp, PP_DIAP, 1));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].event, EVENT_COMMIT);
}

// One row of the typing table. The flag commits is checked against EVENT_VAL_CHANGED, so it says
// whether the value changes, not whether EVENT_COMMIT arrives.
struct TypeCase {
    int panel, control;
    const char* typed;
    double value;
    bool commits;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << "\"" << c.typed << "\"";
}

class Typing : public UiTest, public ::testing::WithParamInterface<TypeCase> {};

// Types the text through the widget, then checks the value read back and the number of changes
// told.
TEST_P(Typing, EntersANumberIntoTheFieldsRange) {
    const auto& c = GetParam();
    const int panel = load(c.panel);
    DisplayPanel(panel);
    // Showing the field and giving it recordControl lets one body serve every row, whatever
    // visibility or callback the panel resource sets.
    SetCtrlAttribute(panel, c.control, ATTR_VISIBLE, 1);
    SetCtrlAttribute(panel, c.control, ATTR_CALLBACK_FUNCTION_POINTER, recordControl);
    ASSERT_TRUE(op::type(panel, c.control, QString::fromUtf8(c.typed)));
    // No row expects -1, so a read that wrote nothing would fail instead of passing by chance.
    double v = -1;
    GetCtrlVal(panel, c.control, &v);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(eventsOf(EVENT_VAL_CHANGED).size(), c.commits ? 1u : 0u);
}

// "1,5" reads as 1.5, so the comma is taken as a decimal separator. Typing "5" into a field that
// already holds 5 tells no change. "-3" ends as 0 and still counts as a change, so that row relies
// on the field not being 0 when loaded.
INSTANTIATE_TEST_SUITE_P(Fields, Typing,
                         ::testing::Values(TypeCase{PP, PP_U, "1,5", 1.5, true},
                                           TypeCase{CP, CP_U, "-1.0000E-1", -0.1, true},
                                           TypeCase{P1, P1_I_12, "250", 250, true},
                                           // Letters are refused as typed: the value stays.
                                           TypeCase{P1, P1_U_5, "abc", 5, false}, TypeCase{P1, P1_U_5, "5", 5, false},
                                           // Below the minimum the field takes its minimum.
                                           TypeCase{TP, TP_INPUT8_1, "-3", 0, true}));

TEST_F(UiTest, TheArrowsStepANumericByItsIncrementWithinItsRange) {
    const int p1 = load(P1), tp = load(TP);
    DisplayPanel(p1);
    // The cast is unchecked: widgetOf must return a spin box for this control, or the call is
    // undefined behaviour. Stepping the widget directly also skips the checks op makes on what an
    // operator can reach.
    static_cast<QAbstractSpinBox*>(op::widgetOf(p1, P1_U_12))->stepUp();
    double v = 0;
    GetCtrlVal(p1, P1_U_12, &v);
    // The result of adding a decimal increment may be off in the last bits, hence the comparison
    // with a tolerance of a few units in the last place.
    EXPECT_DOUBLE_EQ(v, 12.1);
    SetCtrlAttribute(tp, TP_INPUT8_1, ATTR_VISIBLE, 1);
    // Eleven steps down would pass the minimum. The field must stop at 0 instead of going negative
    // or refusing the whole move.
    static_cast<QAbstractSpinBox*>(op::widgetOf(tp, TP_INPUT8_1))->stepBy(-11);
    GetCtrlVal(tp, TP_INPUT8_1, &v);
    EXPECT_EQ(v, 0);
    // An indicator does not step.
    const int mp = load(MP);
    static_cast<QAbstractSpinBox*>(op::widgetOf(mp, MP_S))->stepBy(3);
    uint16_t s = 0;
    GetCtrlVal(mp, MP_S, &s);
    EXPECT_EQ(s, 1);
}

// The text goes in as Unicode and comes out as one byte per character: "протокол.log" is 12 bytes
// here, where UTF-8 would take 20.
TEST_F(UiTest, TypingIntoAStringCommitsItsWindows1251Text) {
    const int pp = load(PP);
    DisplayPanel(pp);
    SetCtrlAttribute(pp, PP_FILE_NAME, ATTR_CALLBACK_FUNCTION_POINTER, recordControl);
    ASSERT_TRUE(op::type(pp, PP_FILE_NAME, QStringLiteral("протокол.log")));
    // One byte more than the longest text, for the terminating zero.
    char text[MAX_TEXT_LEN + 1];
    GetCtrlVal(pp, PP_FILE_NAME, text);
    EXPECT_STREQ(text, "протокол.log"_cp1251);
    EXPECT_EQ(eventsOf(EVENT_COMMIT).size(), 1u);
    // A character Windows-1251 lacks does not go in.
    ASSERT_TRUE(op::type(pp, PP_FILE_NAME, QStringLiteral("a\u2603b")));
    // Only the snowman is dropped, and its neighbours stay: three characters typed, two stored.
    // The typing itself still counts as done, so op::type returns true.
    GetCtrlVal(pp, PP_FILE_NAME, text);
    EXPECT_STREQ(text, "ab");
}

TEST_F(UiTest, TheRelaySwitchTogglesAndCommits) {
    const int cp = load(CP);
    DisplayPanel(cp);
    // Starts at 9, which is neither switch state, so a read that wrote nothing is noticed.
    uint16_t state = 9;
    ASSERT_TRUE(op::press(cp, CP_RELE_SWITCH));
    GetCtrlVal(cp, CP_RELE_SWITCH, &state);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(shown(cp, CP_RELE_SWITCH), "вкл"_cp1251);
    ASSERT_TRUE(op::press(cp, CP_RELE_SWITCH));
    GetCtrlVal(cp, CP_RELE_SWITCH, &state);
    EXPECT_EQ(state, 0);
    // Two presses, two commits: the switch goes 0, 1, 0 and reports both ways. The callback is the
    // one named in the resource, as none is set here.
    const auto commits = eventsOf(EVENT_COMMIT);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].callback, "releSwitch");
}

TEST_F(UiTest, EditingATableCellCommitsWithItsRowAndColumn) {
    const int p2 = load(P2);
    DisplayPanel(p2);
    SetCtrlAttribute(p2, P2_TABLE, ATTR_CALLBACK_FUNCTION_POINTER, recordControl);
    // editCell takes the row first and then the column, while MakePoint takes the column first.
    // Row 3, column 2 is therefore (3, 2) here and MakePoint(2, 3) below. The event carries the
    // row in data1 and the column in data2.
    ASSERT_TRUE(op::editCell(p2, P2_TABLE, 3, 2, QStringLiteral("500")));
    int r = 0;
    GetTableCellVal(p2, P2_TABLE, MakePoint(2, 3), &r);
    EXPECT_EQ(r, 500);
    const auto commits = eventsOf(EVENT_COMMIT);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].data1, 3);
    EXPECT_EQ(commits[0].data2, 2);
    // Column 1 names the channels: not for the operator. A number column refuses words.
    EXPECT_FALSE(op::editCell(p2, P2_TABLE, 1, 1, QStringLiteral("9")));
    // The edit itself is possible, so this returns true, but no letter goes in. The cell reads 0
    // and the commit count stays at the one from the first edit.
    ASSERT_TRUE(op::editCell(p2, P2_TABLE, 1, 2, QStringLiteral("много")));
    GetTableCellVal(p2, P2_TABLE, MakePoint(2, 1), &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(eventsOf(EVENT_COMMIT).size(), 1u);
}

TEST_F(UiTest, ANumberCellRefusesALetterAsItIsTypedAndKeepsTheNumber) {
    const int p2 = load(P2);
    DisplayPanel(p2);
    SetCtrlAttribute(p2, P2_TABLE, ATTR_CALLBACK_FUNCTION_POINTER, recordControl);

    // The letter is dropped as it is typed, so the keys that get through are 6, 0, 0 and the cell
    // commits 600. A check made only at the end of the entry would have to refuse all of it.
    ASSERT_TRUE(op::editCell(p2, P2_TABLE, 2, 2, QStringLiteral("6ш00")));

    int r = 0;
    GetTableCellVal(p2, P2_TABLE, MakePoint(2, 2), &r);
    EXPECT_EQ(r, 600) << "the slip of a finger does not throw the entry away";
    EXPECT_EQ(eventsOf(EVENT_COMMIT).size(), 1u);
}

// The carrier dialog's parts: a panel and controls made in code.
class CodePanel : public UiTest {
protected:
    // A fatal failure in here keeps googletest from running the test body, so the tests may use
    // the three handles without checking them.
    void SetUp() override {
        UiTest::SetUp();
        // Positions go top before left and sizes height before width: the panel is 335 high and
        // 517 wide.
        panel_ = NewPanel(0, "Выбор носителя"_cp1251, VAL_AUTO_CENTER, VAL_AUTO_CENTER, 335, 517);
        ASSERT_GT(panel_, 0);
        list_ = NewCtrl(panel_, CTRL_LIST, "", 3, 14);
        ok_ = NewCtrl(panel_, CTRL_SQUARE_COMMAND_BUTTON, "Выбрать"_cp1251, 41, 408);
        ASSERT_GT(list_, 0);
        // Control ids grow in the order of creation.
        ASSERT_GT(ok_, list_);
        for (int i : {0, 1})
            ASSERT_EQ(SetCtrlAttribute(panel_, i == 0 ? list_ : ok_, ATTR_CALLBACK_FUNCTION_POINTER, recordControl), 0);
        // Index -1 appends. The items get the values 0 and 7, so for the second one the index (1)
        // and the value (7) differ and the tests can tell which of them they were given.
        InsertListItem(panel_, list_, -1, "К.Б.  Л.А.крейта:0x01, слот:3  (VXI0::5::INSTR)"_cp1251, 0);
        InsertListItem(panel_, list_, -1, "RondaQ, USB"_cp1251, 7);
        DisplayPanel(panel_);
    }
    int panel_ = 0, list_ = 0, ok_ = 0;
};

// A double click selects the item, reports itself and commits once. The control's value is the
// item's value, 7, while data1 of the commit is its index, 1.
TEST_F(CodePanel, DoubleClickingAListItemChoosesIt) {
    ASSERT_TRUE(op::doubleClickItem(panel_, list_, 1));
    int value = -1;
    GetCtrlVal(panel_, list_, &value);
    EXPECT_EQ(value, 7);
    ASSERT_EQ(eventsOf(EVENT_LEFT_DOUBLE_CLICK).size(), 1u);
    const auto commits = eventsOf(EVENT_COMMIT);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].data1, 1);
}

// The first item has the value 0, so the variable starts at -1 to show that the value was really
// read.
TEST_F(CodePanel, EnterOnAListItemCommitsIt) {
    ASSERT_TRUE(op::enterOnItem(panel_, list_, 0));
    int value = -1;
    GetCtrlVal(panel_, list_, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(eventsOf(EVENT_COMMIT).size(), 1u);
}

// Hides the panel on a commit, which is what ends a loop waiting for it to disappear, and then
// records the event. The control and the event data are replaced by zeros, so tests that use this
// callback cannot check them in the record.
int hideOnChoice(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        HidePanel(panel);
    return recordControl(panel, 0, event, nullptr, 0, 0);
}

// The wait blocks until the panel is hidden, so the operator's action has to be queued before it.
// The queued double click runs inside the wait, its commit reaches hideOnChoice, the panel hides
// and the loop returns.
TEST_F(CodePanel, ADialogWaitingInItsOwnLoopEndsWithTheOperatorsChoice) {
    SetPanelAttribute(panel_, ATTR_CONSTANT_NAME, "SI");
    SetCtrlAttribute(panel_, list_, ATTR_CALLBACK_FUNCTION_POINTER, hideOnChoice);
    op::soon([this] { EXPECT_TRUE(op::doubleClickItem(op::panelNamed("SI"), list_, 1)); });
    waitWhileVisible(panel_);
    int value = -1;
    GetCtrlVal(panel_, list_, &value);
    EXPECT_EQ(value, 7);
    // The lookup by constant name no longer finds the panel once it is hidden, and 0 stands for
    // not found.
    EXPECT_EQ(op::panelNamed("SI"), 0);
}

// Top and left come back as NewCtrl got them, and the panel's width is the last argument NewPanel
// got. A width of 0 is refused with an error code.
TEST_F(CodePanel, SizesPositionsAndNamesAreAttributes) {
    ASSERT_EQ(SetCtrlAttribute(panel_, ok_, ATTR_WIDTH, 103), 0);
    ASSERT_EQ(SetCtrlAttribute(panel_, ok_, ATTR_HEIGHT, 25), 0);
    ASSERT_EQ(SetCtrlAttribute(panel_, ok_, ATTR_CONSTANT_NAME, "OK"), 0);
    ASSERT_EQ(SetCtrlAttribute(panel_, ok_, ATTR_CMD_BUTTON_COLOR, VAL_LT_GRAY), 0);
    int top = 0, left = 0, width = 0, height = 0, panelWidth = 0;
    char name[MAX_TEXT_LEN + 1];
    GetCtrlAttribute(panel_, ok_, ATTR_TOP, &top);
    GetCtrlAttribute(panel_, ok_, ATTR_LEFT, &left);
    GetCtrlAttribute(panel_, ok_, ATTR_WIDTH, &width);
    GetCtrlAttribute(panel_, ok_, ATTR_HEIGHT, &height);
    GetCtrlAttribute(panel_, ok_, ATTR_CONSTANT_NAME, name);
    GetPanelAttribute(panel_, ATTR_WIDTH, &panelWidth);
    EXPECT_EQ(top, 41);
    EXPECT_EQ(left, 408);
    EXPECT_EQ(width, 103);
    EXPECT_EQ(height, 25);
    EXPECT_STREQ(name, "OK");
    EXPECT_EQ(panelWidth, 517);
    EXPECT_EQ(SetCtrlAttribute(panel_, ok_, ATTR_WIDTH, 0), UIEBadAttributeValue);
}

// The close request becomes a commit of the named control. Nothing hides the window by itself:
// that is left to the callback, and recordControl does not do it.
TEST_F(CodePanel, ClosingTheWindowCommitsItsCloseControlAndTheWindowStays) {
    ASSERT_EQ(SetPanelAttribute(panel_, ATTR_CLOSE_CTRL, ok_), 0);
    ASSERT_TRUE(op::closeWindow(panel_));
    const auto commits = eventsOf(EVENT_COMMIT);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].control, ok_);
    EXPECT_TRUE(panelVisible(panel_));
}

// Both close requests return true, but only chlp has a callback to tell. For mp the request has no
// effect and the window stays.
TEST_F(UiTest, ClosingAWindowWithoutCloseControlTellsThePanelCallback) {
    const int chlp = load(CHLP), mp = load(MP);
    DisplayPanel(chlp);
    DisplayPanel(mp);
    ASSERT_TRUE(op::closeWindow(chlp));
    ASSERT_TRUE(op::closeWindow(mp));
    ASSERT_EQ(eventsOf(EVENT_CLOSE).size(), 1u);
    EXPECT_EQ(eventsOf(EVENT_CLOSE)[0].callback, "chlpCB");
    EXPECT_TRUE(panelVisible(mp));
}

TEST_F(UiTest, ResizingTheCheckLogTellsItsPanelCallback) {
    const int chlp = load(CHLP), mp = load(MP);
    DisplayPanel(chlp);
    DisplayPanel(mp);
    // Drops what displaying the panels may have recorded, so that only the resize counts.
    events().clear();
    ASSERT_TRUE(op::resizeWindow(chlp, 700, 500));
    EXPECT_FALSE(op::resizeWindow(mp, 700, 500));
    const auto sizes = eventsOf(EVENT_PANEL_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].panel, chlp);
    int width = 0;
    GetPanelAttribute(chlp, ATTR_WIDTH, &width);
    EXPECT_EQ(width, 700);
}

// Discards the panel while the event of its own button is still being handled. After that the
// handle is dead, so nothing here may use it again.
int discardOwnPanel(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        DiscardPanel(panel);
    return 0;
}

TEST_F(UiTest, APanelCanBeDiscardedFromItsOwnCallback) {
    const int panel = NewPanel(0, "x", 10, 10, 100, 100);
    const int button = NewCtrl(panel, CTRL_SQUARE_COMMAND_BUTTON, "x", 10, 10);
    SetCtrlAttribute(panel, button, ATTR_CALLBACK_FUNCTION_POINTER, discardOwnPanel);
    DisplayPanel(panel);
    ASSERT_TRUE(op::press(panel, button));
    int visible = 0;
    // The handle is invalid as soon as the press returns, without waiting for an event pass.
    EXPECT_EQ(GetPanelAttribute(panel, ATTR_VISIBLE, &visible), UIEBadPanelHandle);
    // The empty timer gives the following pass something to process. That pass runs after the
    // discard and must cope with the panel being gone.
    QTimer::singleShot(0, [] {});
    ProcessSystemEvents();
    EXPECT_TRUE(op::panels().empty());
}

// The control's callback, closeSp, hears the discard before the panel's own, chlpCB. The panel
// need not have been shown for this.
TEST_F(UiTest, DiscardingAPanelSendsTheDiscardEvent) {
    const int chlp = load(CHLP);
    ASSERT_EQ(DiscardPanel(chlp), 0);
    std::vector<std::string> told;
    for (const auto& e : eventsOf(EVENT_DISCARD))
        told.push_back(e.callback);
    EXPECT_EQ(told, (std::vector<std::string>{"closeSp", "chlpCB"}));
}

TEST_F(UiTest, APopupTakesAllInputUntilRemoved) {
    const int mp = load(MP), popup = load(EXIT_POPUP);
    DisplayPanel(mp);
    EXPECT_EQ(GetActivePanel(), mp);
    ASSERT_EQ(InstallPopup(popup), 0);
    EXPECT_EQ(GetActivePanel(), popup);
    // The press on the covered panel is refused, not queued: after the popup is gone the list
    // holds only exit_no and the later mp_exit.
    EXPECT_FALSE(op::press(mp, MP_MP_EXIT));
    EXPECT_TRUE(op::press(popup, EXIT_POPUP_EXIT_NO));
    ASSERT_EQ(RemovePopup(0), 0);
    EXPECT_FALSE(panelVisible(popup));
    EXPECT_EQ(GetActivePanel(), mp);
    EXPECT_TRUE(op::press(mp, MP_MP_EXIT));
    std::vector<std::string> told;
    for (const auto& e : events())
        told.push_back(e.callback);
    EXPECT_EQ(told, (std::vector<std::string>{"exit_no", "mp_exit"}));
}

// Popups stack. RemovePopup(0) takes b off and uncovers a; with b installed again, RemovePopup(1)
// clears both and mp is active. With none left the call returns an error, and with no panel
// visible the active panel is 0.
TEST_F(UiTest, RemovePopupTakesTheTopmostOrAll) {
    const int a = load(P1), b = load(P2), mp = load(MP);
    DisplayPanel(mp);
    InstallPopup(a);
    InstallPopup(b);
    ASSERT_EQ(RemovePopup(0), 0);
    EXPECT_EQ(GetActivePanel(), a);
    InstallPopup(b);
    ASSERT_EQ(RemovePopup(1), 0);
    EXPECT_EQ(GetActivePanel(), mp);
    EXPECT_EQ(RemovePopup(0), UIEPopupNotInstalled);
    HidePanel(mp);
    EXPECT_EQ(GetActivePanel(), 0);
}

TEST_F(UiTest, TheActiveControlAndPanelFollowTheProgram) {
    const int mp = load(MP), about = load(ABOUT);
    // Chosen before the panel shows, the control gets the focus when it does.
    ASSERT_EQ(SetActiveCtrl(mp, MP_MEZ_NUM), 0);
    DisplayPanel(mp);
    EXPECT_EQ(GetActiveCtrl(mp), MP_MEZ_NUM);
    // QWidget::focusWidget gives the focus child of this window even when the platform has not
    // activated the window, so the check does not depend on the desktop.
    EXPECT_EQ(op::windowOf(mp)->focusWidget(), op::widgetOf(mp, MP_MEZ_NUM));
    ASSERT_EQ(SetActiveCtrl(mp, MP_MEZ_SELECT), 0);
    EXPECT_EQ(GetActiveCtrl(mp), MP_MEZ_SELECT);
    DisplayPanel(about);
    EXPECT_EQ(GetActivePanel(), about);
    ASSERT_EQ(SetActivePanel(mp), 0);
    EXPECT_EQ(GetActivePanel(), mp);
    // Hiding the active panel hands activity to the one still visible.
    HidePanel(mp);
    EXPECT_EQ(GetActivePanel(), about);
    EXPECT_EQ(SetActiveCtrl(mp, 99), UIEBadControlId);
}

// The attribute takes effect on a panel already shown, in both directions. The refused second
// resize leaves the width at 600 from the first.
TEST_F(UiTest, OnlySizablePanelsCanBeResized) {
    const int mp = load(MP), chlp = load(CHLP);
    int sizable = -1;
    GetPanelAttribute(chlp, ATTR_SIZABLE, &sizable);
    EXPECT_EQ(sizable, 1);
    GetPanelAttribute(mp, ATTR_SIZABLE, &sizable);
    EXPECT_EQ(sizable, 0);
    DisplayPanel(mp);
    ASSERT_EQ(SetPanelAttribute(mp, ATTR_SIZABLE, 1), 0);
    EXPECT_TRUE(op::resizeWindow(mp, 600, 450));
    ASSERT_EQ(SetPanelAttribute(mp, ATTR_SIZABLE, 0), 0);
    EXPECT_FALSE(op::resizeWindow(mp, 531, 428));
    int width = 0;
    GetPanelAttribute(mp, ATTR_WIDTH, &width);
    EXPECT_EQ(width, 600);
}

TEST_F(UiTest, DelayLetsTimePassWithoutDeliveringInput) {
    const int mp = load(MP);
    DisplayPanel(mp);
    // A zero timer fires only when events are processed. If Delay ran an event pass, the press
    // would be delivered before the event list is checked for being empty.
    QTimer::singleShot(0, [mp] { op::press(mp, MP_MP_EXIT); });
    const double before = Timer();
    ASSERT_EQ(Delay(1.0), 0);
    EXPECT_DOUBLE_EQ(Timer() - before, 1.0);
    EXPECT_TRUE(events().empty());
    ProcessSystemEvents();
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].callback, "mp_exit");
}

TEST_F(UiTest, InputArrivingWhileHeldWaitsForTheNextEventPass) {
    const int mp = load(MP);
    DisplayPanel(mp);
    {
        detail::InputHold hold;
        ASSERT_TRUE(op::press(mp, MP_ABOUT));
        EXPECT_TRUE(events().empty());
    }
    EXPECT_TRUE(events().empty());
    ProcessSystemEvents();
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].callback, "aboutCB");
}

// Two presses are held, one on each panel, and then chlp is discarded. The discard events do not
// wait for the hold to end, while the held press on chlp goes with the panel. Only the press on mp
// is left to deliver.
TEST_F(UiTest, APanelDiscardedWhileInputIsHeldHearsItAtOnceAndLosesItsHeldInput) {
    const int chlp = load(CHLP), mp = load(MP);
    DisplayPanel(chlp);
    DisplayPanel(mp);
    {
        detail::InputHold hold;
        ASSERT_TRUE(op::press(chlp, CHLP_COMMANDBUTTON_2));
        ASSERT_TRUE(op::press(mp, MP_ABOUT));
        ASSERT_EQ(DiscardPanel(chlp), 0);
        std::vector<std::string> told;
        for (const auto& e : events())
            told.push_back(e.callback);
        EXPECT_EQ(told, (std::vector<std::string>{"closeSp", "chlpCB"})) << "only the discard, and at once";
        EXPECT_TRUE(eventsOf(EVENT_COMMIT).empty());
    }
    // Removes the discard events, so the count after the pass covers held input alone.
    events().clear();
    ProcessSystemEvents();
    ASSERT_EQ(events().size(), 1u) << "the held press of the discarded panel is dropped";
    EXPECT_EQ(events()[0].callback, "aboutCB");
}

TEST_F(UiTest, DelayRefusesTimesThatAreNoTimes) {
    const double before = Timer();
    EXPECT_EQ(Delay(-0.1), UIEBadArgument);
    // A NaN compares false with everything, so a test for negative times alone would let it
    // through.
    EXPECT_EQ(Delay(std::numeric_limits<double>::quiet_NaN()), UIEBadArgument);
    EXPECT_EQ(Delay(std::numeric_limits<double>::infinity()), UIEBadArgument);
    // A refused delay must not move the clock at all, hence the exact comparison.
    EXPECT_EQ(Timer(), before);
}

TEST_F(UiTest, TimerReadsTheOneClock) {
    const double before = Timer();
    // Only the fixture's clock moves and no real time passes, which is why the tests can expect
    // exact differences.
    clock_.advance(tk6v::clock::fromSeconds(2.5));
    EXPECT_DOUBLE_EQ(Timer() - before, 2.5);
}

// The press happens inside the event pass, and its callback must have run by the time the pass
// returns.
TEST_F(UiTest, ProcessSystemEventsDeliversWhatIsPending) {
    const int mp = load(MP);
    DisplayPanel(mp);
    QTimer::singleShot(0, [mp] { op::press(mp, MP_OK); });
    ProcessSystemEvents();
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].callback, "okCB");
}

// Each call returns the state before it: off, on, on, off. Setting the same state twice does not
// stack, so one call with 0 ends it.
TEST_F(UiTest, TheWaitCursorReportsItsPreviousState) {
    EXPECT_EQ(SetWaitCursor(1), 0);
    EXPECT_EQ(SetWaitCursor(1), 1);
    EXPECT_EQ(SetWaitCursor(0), 1);
    EXPECT_EQ(SetWaitCursor(0), 0);
}

TEST_F(UiTest, TheCanvasBecomesATabControlWithThePages) {
    const int mp = load(MP);
    EXPECT_EQ(EasyTab_ConvertFromCanvas(mp, MP_SAMPLE_P), UIEWrongControlKind);
    // The tab control keeps the canvas's id, so code that uses MP_CANVAS still reaches it.
    const int tab = EasyTab_ConvertFromCanvas(mp, MP_CANVAS);
    ASSERT_EQ(tab, MP_CANVAS);
    int cp = 0, pp = 0;
    // The list is pairs of a resource id and a pointer for the loaded handle, ended by 0.
    // EasyTab_AddPanels takes panels already loaded, also ended by 0. The tabs follow the order of
    // adding: cp, pp, tp.
    ASSERT_EQ(EasyTab_LoadPanels(mp, tab, 0, "t_tk6v.uir", CP, &cp, PP, &pp, 0), 0);
    ASSERT_GT(cp, 0);
    ASSERT_GT(pp, 0);
    const int tp = load(TP);
    ASSERT_EQ(EasyTab_AddPanels(mp, tab, 0, tp, 0), 0);
    DisplayPanel(mp);
    auto* tabs = static_cast<QTabWidget*>(op::widgetOf(mp, tab));
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Калибровка"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Поверка"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Проверки по ТУ"));
    int page = 0;
    EasyTab_GetActivePanel(mp, tab, &page);
    EXPECT_EQ(page, cp);
    // Only the page shown takes input.
    EXPECT_FALSE(op::press(pp, PP_START));
    ASSERT_TRUE(op::selectTab(mp, tab, 1));
    EasyTab_GetActivePanel(mp, tab, &page);
    EXPECT_EQ(page, pp);
    ASSERT_TRUE(op::press(pp, PP_START));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].panel, pp);
    EXPECT_EQ(events()[0].callback, "startTest");
    // The tab's label follows the panel's title, also after the page was added.
    ASSERT_EQ(SetPanelAttribute(pp, ATTR_TITLE, "Измерение"_cp1251), 0);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Измерение"));
    ASSERT_EQ(EasyTab_SetActivePanel(mp, tab, tp), 0);
    EXPECT_TRUE(op::press(tp, TP_INPUT));
    // The host is not one of its own pages and is refused like an unknown handle.
    EXPECT_EQ(EasyTab_SetActivePanel(mp, tab, mp), UIEBadPanelHandle);
    // The pages go with their host.
    ASSERT_EQ(DiscardPanel(mp), 0);
    EXPECT_TRUE(op::panels().empty());
}

} // namespace
} // namespace tk6v::ui::testing

namespace tk6v::ui::testing {
namespace {

// Shared by the tests because the callback is a plain function and cannot capture. It lives as
// long as the process, so each test has to start by clearing it.
std::vector<int> delayedCalls;
// Reads the int when the call runs, not when it is posted, so the variable must still exist by
// then.
void recordDelayed(void* data) {
    delayedCalls.push_back(*static_cast<int*>(data));
}

class DelayedCall : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        delayedCalls.clear();
    }
};

// Due time decides first and the order of posting second. At 499 ms only the call posted with no
// delay runs. At 500 ms the two half-second calls run in posting order. At 2500 ms the two-second
// call runs last, although it was posted first.
TEST_F(DelayedCall, RunsOnceItsTimeHasComeInTheOrderPosted) {
    int now = 0, first = 1, second = 2, later = 3;
    ASSERT_EQ(PostDelayedCall(recordDelayed, &later, 2.0), 0);
    ASSERT_EQ(PostDelayedCall(recordDelayed, &first, 0.5), 0);
    ASSERT_EQ(PostDelayedCall(recordDelayed, &second, 0.5), 0);
    clock_.advance(std::chrono::milliseconds(499));
    ASSERT_EQ(PostDelayedCall(recordDelayed, &now, 0.0), 0); // due at once: the pass does not wait
    ProcessSystemEvents();
    EXPECT_EQ(delayedCalls, (std::vector<int>{0}));

    clock_.advance(std::chrono::milliseconds(1));
    ProcessSystemEvents();
    EXPECT_EQ(delayedCalls, (std::vector<int>{0, 1, 2}));

    clock_.advance(std::chrono::seconds(2));
    ProcessSystemEvents();
    EXPECT_EQ(delayedCalls, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(DelayedCall, RefusesBadArgumentsAndIsDroppedWithTheRunTime) {
    int data = 7;
    EXPECT_EQ(PostDelayedCall(nullptr, &data, 1.0), UIEBadArgument);
    EXPECT_EQ(PostDelayedCall(recordDelayed, &data, -1.0), UIEBadArgument);
    EXPECT_EQ(PostDelayedCall(recordDelayed, &data, std::nan("")), UIEBadArgument);
    ASSERT_EQ(PostDelayedCall(recordDelayed, &data, 1.0), 0);
    // Closing drops the call that is waiting, and posting fails until the run time is started
    // again.
    ClosePanelRunTime();
    EXPECT_EQ(PostDelayedCall(recordDelayed, &data, 1.0), UIENotInitialized);
    ASSERT_EQ(InitPanelRunTime(0, nullptr), 0);
    // Passes the one second the dropped call was due after. Had closing only suspended it, it
    // would run in the pass below.
    clock_.advance(std::chrono::seconds(2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(delayedCalls.empty());
}

} // namespace
} // namespace tk6v::ui::testing
