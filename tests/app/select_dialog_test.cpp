// The carrier selection dialog: what it lists and what each way of leaving it returns.

#include "tests/app/app_test_support.h"

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "app/si/instruments.h"
#include "app/si/select_dialog.h"
#include "platform/text/cp1251.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"

using namespace tk6v::literals;

namespace {

namespace op = tk6v::ui::op;
using tk6v::apptest::isVisible;
using tk6v::apptest::utf8;

// Resets the whole entry first, so no field of an earlier carrier survives in it. The copy stops
// one byte short of the array and the fresh record is zeroed, so a description that is too long is
// cut but still ends in a null. The index is not checked.
void putCarrier(std::size_t index, const char* descr) {
    Instruments[index] = InstrRecord{};
    Instruments[index].modelCode = kModelKb;
    std::strncpy(Instruments[index].descr, descr, sizeof Instruments[index].descr - 1);
}

// The gap at entry 2 makes list position and table index differ: position 2 of the list stands for
// Instruments[3]. A dialog that mixed up the two would pass for entries 0 and 1 and fail there.
class SelectDialog : public tk6v::apptest::AppTest {
protected:
    SelectDialog() {
        // Entries 0, 1 and 3 in use; entry 2 is not and must not be listed.
        putCarrier(0, "К.Б.  Л.А.крейта:0x00, слот:5\n(VXI0::3::INSTR)"_cp1251);
        putCarrier(1, "RondaQ, USB (№:RQ0522)"_cp1251);
        putCarrier(3, "К.Б.Р.  Л.А.крейта:0x01, слот:7\n(VXI0::9::INSTR)"_cp1251);
    }
    // Asked anew at each use, so a queued action gets the handles as they are when it runs, not as
    // they were before SelectInstrument was called.
    static SiDialog d() { return siDialog(); }
};

TEST_F(SelectDialog, ListsTheEntriesInUseOnOneLineEachWithTheirIndex) {
    // Queued before the call, because SelectInstrument returns only once the dialog is left. The
    // list is then read from the closed dialog, so its panel must outlive the call.
    later([] { op::press(d().panel, d().cancel); });
    SelectInstrument("Выбор носителя"_cp1251);

    int count = 0;
    GetNumListItems(d().panel, d().list, &count);
    ASSERT_EQ(count, 3);
    // A line feed in a description becomes two spaces: "слот:5\n(VXI0" is listed as "слот:5
    // (VXI0". The second description has none and stays as it is.
    const char* labels[] = {"К.Б.  Л.А.крейта:0x00, слот:5  (VXI0::3::INSTR)", "RondaQ, USB (№:RQ0522)",
                            "К.Б.Р.  Л.А.крейта:0x01, слот:7  (VXI0::9::INSTR)"};
    const int values[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        char label[MAX_TEXT_LEN + 1] = {};
        GetLabelFromIndex(d().panel, d().list, i, label);
        EXPECT_EQ(utf8(label), labels[i]);
        // Starts at -1, which is no table index, so a failed read cannot pass for entry 0.
        int value = -1;
        GetValueFromIndex(d().panel, d().list, i, &value);
        EXPECT_EQ(value, values[i]);
    }
}

TEST_F(SelectDialog, IsShownEvenForASingleCarrierAndWaitsForTheOperator) {
    // Leaves entry 0 as the only carrier.
    Instruments[1] = InstrRecord{};
    Instruments[3] = InstrRecord{};
    bool shownWhileWaiting = false;
    later([&] {
        shownWhileWaiting = isVisible(d().panel);
        op::press(d().panel, d().cancel);
    });
    EXPECT_EQ(SelectInstrument("Выбор носителя"_cp1251), nullptr);
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_FALSE(isVisible(d().panel));
}

TEST_F(SelectDialog, WithNoCarrierReturnsNullWithoutShowing) {
    // No action is queued here, so a dialog that did wait would have nothing to end it.
    Instruments[0] = Instruments[1] = Instruments[3] = InstrRecord{};
    EXPECT_EQ(SelectInstrument("Выбор носителя"_cp1251), nullptr);
    EXPECT_FALSE(isVisible(d().panel));
}

// The second title differs from the first, so a title set only when the panel is first made would
// show.
TEST_F(SelectDialog, TakesTheTitleOfEachCall) {
    later([] { op::press(d().panel, d().cancel); });
    SelectInstrument("Первый"_cp1251);
    later([] { op::press(d().panel, d().cancel); });
    SelectInstrument("Второй"_cp1251);
    char title[MAX_TEXT_LEN + 1] = {};
    GetPanelAttribute(d().panel, ATTR_TITLE, title);
    EXPECT_EQ(utf8(title), "Второй");
}

// The action runs while the dialog waits. It works on list positions, whereas the expected result
// is a table index.
struct Leaving {
    const char* name;
    std::function<void()> act;
    int chosen; // index into Instruments, -1 for none
};

const Leaving kLeavings[] = {
    {"ChooseButtonTakesTheCurrentItem",
     [] {
         // Position 2 holds the third entry in use, Instruments[3], hence the 3 expected below.
         SetCtrlIndex(siDialog().panel, siDialog().list, 2);
         op::press(siDialog().panel, siDialog().ok);
     },
     3},
    {"DoubleClickTakesTheItem", [] { op::doubleClickItem(siDialog().panel, siDialog().list, 1); }, 1},
    {"EnterOnAnItemTakesIt", [] { op::enterOnItem(siDialog().panel, siDialog().list, 0); }, 0},
    {"CancelReturnsNull", [] { op::press(siDialog().panel, siDialog().cancel); }, -1},
    {"ClosingTheWindowReturnsNull", [] { op::closeWindow(siDialog().panel); }, -1},
};

// Cases print as their names in test listings.
void PrintTo(const Leaving& c, std::ostream* os) {
    *os << c.name;
}

class DialogLeaving : public SelectDialog, public testing::WithParamInterface<Leaving> {};

TEST_P(DialogLeaving, ReturnsTheEntryChosen) {
    later(GetParam().act);
    InstrRecord* chosen = SelectInstrument("Выбор носителя"_cp1251);
    if (GetParam().chosen < 0) {
        EXPECT_EQ(chosen, nullptr);
    } else {
        // Compares addresses: the caller must get the table's own entry, not a copy of it.
        EXPECT_EQ(chosen, &Instruments[GetParam().chosen]);
    }
    EXPECT_FALSE(isVisible(d().panel));
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogLeaving, testing::ValuesIn(kLeavings),
                         [](const auto& info) { return std::string(info.param.name); });

// The first call must really choose entry 1, or the second could not show that an old choice is
// forgotten.
TEST_F(SelectDialog, CancelAfterAnEarlierChoiceReturnsNull) {
    later([] { op::enterOnItem(d().panel, d().list, 1); });
    ASSERT_EQ(SelectInstrument("Выбор носителя"_cp1251), &Instruments[1]);
    later([] { op::press(d().panel, d().cancel); });
    EXPECT_EQ(SelectInstrument("Выбор носителя"_cp1251), nullptr);
}

// Kept outside the test because the callback is a plain function pointer and can capture nothing;
// the test sets it back to zero.
int pressesElsewhere = 0;

int countPress(int, int, int event, void*, int, int) {
    // Other events of the control do not count, so one press adds exactly one.
    if (event == EVENT_COMMIT)
        ++pressesElsewhere;
    return 0;
}

TEST_F(SelectDialog, LeavesTheOtherWindowsUsableWhileItWaits) {
    pressesElsewhere = 0;
    const int other = NewPanel(0, "main", 10, 10, 100, 200);
    const int button = NewCtrl(other, CTRL_SQUARE_COMMAND_BUTTON, "x", 10, 10);
    SetCtrlAttribute(other, button, ATTR_CALLBACK_FUNCTION_POINTER, countPress);
    DisplayPanel(other);
    bool pressed = false;
    later([&] {
        // The other window is pressed before Cancel, while SelectInstrument is still waiting. The
        // press must be accepted and its callback must also run, which the counter shows.
        pressed = op::press(other, button);
        op::press(d().panel, d().cancel);
    });
    EXPECT_EQ(SelectInstrument("Выбор носителя"_cp1251), nullptr);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(pressesElsewhere, 1);
}

TEST_F(SelectDialog, HasTheLayoutOfTheDialog) {
    later([] { op::press(d().panel, d().cancel); });
    SelectInstrument("Выбор носителя"_cp1251);
    struct Expect {
        int control, attribute, value;
    };
    // Control 0 stands for the panel itself. The table is filled after the call, when the dialog's
    // control ids are known. The last row ties the window's close box to Cancel, so closing the
    // window acts as pressing it.
    const Expect expected[] = {
        {0, ATTR_WIDTH, 517},          {0, ATTR_HEIGHT, 335},
        {0, ATTR_BACKCOLOR, 0xC0C0C0}, {d().ok, ATTR_TOP, 41},
        {d().ok, ATTR_LEFT, 408},      {d().ok, ATTR_WIDTH, 103},
        {d().ok, ATTR_HEIGHT, 25},     {d().cancel, ATTR_TOP, 84},
        {d().cancel, ATTR_LEFT, 408},  {d().list, ATTR_TOP, 3},
        {d().list, ATTR_LEFT, 14},     {d().list, ATTR_WIDTH, 385},
        {d().list, ATTR_HEIGHT, 323},  {0, ATTR_CLOSE_CTRL, d().cancel},
    };
    for (const Expect& e : expected) {
        int value = -1;
        if (e.control == 0)
            GetPanelAttribute(d().panel, e.attribute, &value);
        else
            GetCtrlAttribute(d().panel, e.control, e.attribute, &value);
        EXPECT_EQ(value, e.value) << "control " << e.control << " attribute " << e.attribute;
    }
    char label[MAX_TEXT_LEN + 1] = {};
    GetCtrlAttribute(d().panel, d().ok, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(utf8(label), "Выбрать");
    GetCtrlAttribute(d().panel, d().cancel, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(utf8(label), "Отмена");
}

} // namespace
