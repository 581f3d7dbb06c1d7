// The status line on the manual clock: which message stands after a sequence
// of errors, warnings, successes and information texts, and in which colour.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/operator.h"
#include "resources/t_tk6v.h"
#include "tests/app/app_test_support.h"

using namespace tk6v::literals;

namespace {

using tk6v::apptest::textColorOf;
using tk6v::apptest::textOf;
using tk6v::apptest::utf8;

// The two errors must have different driver texts, or a case could not tell which of them stands
// on the line; MessageTextsAreTheDriversOwn checks that.
constexpr ViStatus kError1 = VI_ERROR_TMO;
constexpr ViStatus kError2 = VI_ERROR_RSRC_NFOUND;
constexpr ViStatus kWarning = VORTK6V_WARN_INIT;
// The controls take their text in code page 1251, so these are kept that way and go through utf8()
// for comparison.
const char* const kInfo = "Модуль в процессе измерения"_cp1251;
const char* const kUnheld = "Идет инициализация"_cp1251;

// One action of a case. The kind decides which field counts: status for Status, seconds for Wait,
// neither for the rest.
struct Step {
    enum Kind { Status, Info, AfterHold, Unheld, PressOk, Wait, Events } kind;
    ViStatus status = 0;
    double seconds = 0;
};
Step status(ViStatus s) {
    return {Step::Status, s, 0};
}
Step wait(double s) {
    return {Step::Wait, 0, s};
}
const Step kInfoStep{Step::Info};
const Step kAfterHoldStep{Step::AfterHold};
// One pass of the program's event processing, where a text waiting for the end
// of a hold is shown (only after the hold: a pass with nothing due would wait).
const Step kEvents{Step::Events};
const Step kUnheldStep{Step::Unheld};
const Step kPressOk{Step::PressOk};

// What stands on the line at the end: the message of a status, an info text, or nothing.
struct Shown {
    // UnheldText is kept apart from InfoText so that a case can tell which of the two information
    // calls wrote the line.
    enum Kind { Nothing, MessageOf, InfoText, UnheldText } kind;
    ViStatus status = 0;
};
// Negative, so it equals no RGB colour; the test then skips the colour check.
constexpr int kAnyColor = -1;

// The name also becomes part of the test's name in GoogleTest, so it must be unique and made of
// letters, digits and underscores.
struct StatusCase {
    const char* name;
    std::vector<Step> steps;
    Shown shown;
    int color;
};

std::string messageOf(ViStatus s) {
    char text[VORTK6V_TEXT_SIZE] = {};
    vortk6v_error_message(VI_NULL, s, text);
    return utf8(text);
}

// Nothing leaves the switch and gives the empty string. With no default label, a compiler can warn
// about a kind added later and not handled.
std::string expectedText(const Shown& s) {
    switch (s.kind) {
    case Shown::MessageOf: return messageOf(s.status);
    case Shown::InfoText: return utf8(kInfo);
    case Shown::UnheldText: return utf8(kUnheld);
    case Shown::Nothing: break;
    }
    return "";
}

// The fixture starts the clock at 10 s, so a first error stands from 10. An info text is dropped
// at 11.0 and shown at 11.001, while a success is ignored at 10.999 and clears the line at 11.0:
// the limit itself counts differently for the two. An unheld text at 10.9 starts no new hold, so a
// success at 11.1 clears it. A text left waiting at 10.5 appears in the event pass at 11.1, but is
// given up if another error comes at 10.7.
const StatusCase kCases[] = {
    {"SecondErrorReplacesTheFirstAtOnce",
     {status(kError1), wait(0.5), status(kError2)},
     {Shown::MessageOf, kError2},
     static_cast<int>(kErrorColor)},
    {"InfoWithinASecondOfAnErrorIsDropped",
     {status(kError1), wait(0.5), kInfoStep},
     {Shown::MessageOf, kError1},
     static_cast<int>(kErrorColor)},
    {"InfoExactlyOneSecondAfterIsDropped",
     {status(kError1), wait(1.0), kInfoStep},
     {Shown::MessageOf, kError1},
     static_cast<int>(kErrorColor)},
    {"InfoMoreThanOneSecondAfterShowsInWhite",
     {status(kError1), wait(1.001), kInfoStep},
     {Shown::InfoText},
     static_cast<int>(kInfoColor)},
    {"SecondInfoWithinASecondIsDropped",
     {wait(2), kInfoStep, wait(0.5), status(0)},
     {Shown::InfoText},
     static_cast<int>(kInfoColor)},
    {"SuccessWithinASecondKeepsTheMessage",
     {status(kError1), wait(0.999), status(0)},
     {Shown::MessageOf, kError1},
     static_cast<int>(kErrorColor)},
    {"SuccessOneSecondAfterClearsTheLineInYellow",
     {status(kError1), wait(1.0), status(0)},
     {Shown::Nothing},
     static_cast<int>(kWarningColor)},
    {"WarningShowsInYellowAndHolds",
     {status(kWarning), wait(0.5), status(0)},
     {Shown::MessageOf, kWarning},
     static_cast<int>(kWarningColor)},
    {"WarningHoldsOffAnInfoText",
     {status(kWarning), wait(0.5), kInfoStep},
     {Shown::MessageOf, kWarning},
     static_cast<int>(kWarningColor)},
    {"ErrorReplacesAnInfoTextAtOnce",
     {wait(2), kInfoStep, wait(0.1), status(kError1)},
     {Shown::MessageOf, kError1},
     static_cast<int>(kErrorColor)},
    {"OkClearsTheLineWithinTheHold", {status(kError1), wait(0.1), kPressOk}, {Shown::Nothing}, kAnyColor},
    {"UnheldInfoShowsAtOnce",
     {status(kError1), wait(0.1), kUnheldStep},
     {Shown::UnheldText},
     static_cast<int>(kInfoColor)},
    {"AfterHoldTextShowsAtOnceWhenNothingHolds",
     {wait(2), kAfterHoldStep},
     {Shown::InfoText},
     static_cast<int>(kInfoColor)},
    {"AfterHoldTextWaitsWhileAnErrorStands",
     {status(kError1), wait(0.5), kAfterHoldStep, wait(0.4)},
     {Shown::MessageOf, kError1},
     static_cast<int>(kErrorColor)},
    {"AfterHoldTextFollowsTheErrorOnceItHasStood",
     {status(kError1), wait(0.5), kAfterHoldStep, wait(0.6), kEvents},
     {Shown::InfoText},
     static_cast<int>(kInfoColor)},
    {"AfterHoldTextGivesWayToANewerMessage",
     {status(kError1), wait(0.5), kAfterHoldStep, wait(0.2), status(kError2), wait(2), kEvents},
     {Shown::MessageOf, kError2},
     static_cast<int>(kErrorColor)},
    {"UnheldInfoLeavesTheHoldOfTheError",
     {status(kError1), wait(0.9), kUnheldStep, wait(0.2), status(0)},
     {Shown::Nothing},
     static_cast<int>(kWarningColor)},
};

// Cases print as their names in test listings.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

// Loads the main panel alone and skips startUp, so no bench, session or start-up message can touch
// the line or its hold.
class StatusLineTest : public tk6v::apptest::AppTest {
protected:
    // Registration precedes LoadPanel so that the OK button finds its callback. Displaying the
    // panel makes it the active one, without which checkErr writes nothing.
    StatusLineTest() {
        registerProgramCallbacks();
        RegisterTk6vPanels();
        panels.mp = LoadPanel(0, "t_tk6v.uir", MP);
        DisplayPanel(panels.mp);
        // msgTime starts at 0: begin well past the hold of that.
        clock_.advance(std::chrono::seconds(10));
    }

    // The Status step also checks that checkErr hands its argument back. The ASSERT in PressOk
    // leaves this function alone; the remaining steps of the case still run.
    void run(const Step& s) {
        switch (s.kind) {
        case Step::Status: EXPECT_EQ(checkErr(s.status), s.status); break;
        case Step::Info: showInfo(kInfo); break;
        case Step::AfterHold: showInfoAfterHold(kInfo); break;
        case Step::Events: ProcessSystemEvents(); break;
        case Step::Unheld: showInfoUnheld(kUnheld); break;
        case Step::PressOk: ASSERT_TRUE(tk6v::ui::op::press(panels.mp, MP_OK)); break;
        // Moves the manual clock without processing events, so a waiting text does not appear by
        // time alone; the case needs kEvents after the wait.
        case Step::Wait: clock_.advance(tk6v::clock::fromSeconds(s.seconds)); break;
        }
    }
};

class StatusLine : public StatusLineTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLine, ShowsTheMessageThatHasStoodLongEnough) {
    const StatusCase& c = GetParam();
    for (const Step& s : c.steps)
        run(s);
    // Checked once, after the last step, so a case pins the final state and not what stood in
    // between.
    EXPECT_EQ(textOf(panels.mp, MP_ERROR_MESSAGE), expectedText(c.shown));
    if (c.color != kAnyColor) {
        EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), c.color);
    }
}

// Names each case after its name field instead of its index, so a case can be moved in the table
// without changing its test's name.
INSTANTIATE_TEST_SUITE_P(Timing, StatusLine, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Guards the table above: with an empty driver text, a case expecting a message would pass on a
// blank line.
TEST_F(StatusLineTest, MessageTextsAreTheDriversOwn) {
    ASSERT_FALSE(messageOf(kError1).empty());
    ASSERT_FALSE(messageOf(kWarning).empty());
    EXPECT_NE(messageOf(kError1), messageOf(kError2));
}

TEST_F(StatusLineTest, NothingIsWrittenWhileNoPanelIsActiveButTheStatusComesBack) {
    // Hiding the sole panel leaves no active one, which the next check confirms before the error
    // is reported.
    HidePanel(panels.mp);
    ASSERT_EQ(GetActivePanel(), 0);
    EXPECT_EQ(checkErr(kError1), kError1);
    DisplayPanel(panels.mp);
    EXPECT_EQ(textOf(panels.mp, MP_ERROR_MESSAGE), "");
    // The hidden error set no hold: an info text shows at once.
    showInfo(kInfo);
    EXPECT_EQ(textOf(panels.mp, MP_ERROR_MESSAGE), utf8(kInfo));
}

// Covers the paths through checkErr that write a message, clear the line or find no active panel,
// since an early return on one of them could leave the cursor busy.
TEST_F(StatusLineTest, TurnsTheBusyCursorOffWhateverItShows) {
    struct CursorCase {
        ViStatus status;
        bool panelActive;
    };
    for (const CursorCase& c : {CursorCase{VI_SUCCESS, true}, CursorCase{kError1, true}, CursorCase{kWarning, true},
                                CursorCase{kError1, false}, CursorCase{VI_SUCCESS, false}}) {
        // Set anew for every case, because the panel keeps the state the previous case left it in.
        if (c.panelActive)
            DisplayPanel(panels.mp);
        else
            HidePanel(panels.mp);
        SetWaitCursor(1);
        EXPECT_EQ(checkErr(c.status), c.status);
        // SetWaitCursor returns the state before the call, so 0 shows that checkErr had already
        // turned the cursor off. The call also leaves it off for the next case if the check fails.
        EXPECT_EQ(SetWaitCursor(0), 0) << "status " << c.status << (c.panelActive ? ", panel shown" : ", no panel");
    }
}

} // namespace
