// Start-up, the exit confirmation and shutdown of the program, run through the
// real panels with the operator acting on them.

#include "tests/app/app_test_support.h"

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"

#include <QApplication>
#include <QMessageBox>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/si/instruments.h"
#include "app/si/select_dialog.h"
#include "app/t_tk6v/about_box.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "driver/vortk6v.h"
#include "platform/ui/easytab.h"
#include "platform/ui/operator.h"
#include "platform/ui/utility.h"
#include "resources/t_tk6v.h"

namespace {

using tk6v::apptest::isVisible;
using tk6v::apptest::kNoCarrierBench;
using tk6v::apptest::textOf;
using tk6v::apptest::utf8;
using tk6v::ui::op::PopupScript;
namespace op = tk6v::ui::op;

// Records, in order, the main panel and message boxes as they are shown.
class ShowOrder : public QObject {
public:
    // The filter sits on the application object, so it sees the events of every widget, including
    // windows created after it. That is why it can be installed before the main panel exists. The
    // QApplication must exist by then.
    ShowOrder() { qApp->installEventFilter(this); }
    ~ShowOrder() override { qApp->removeEventFilter(this); }
    std::vector<std::string> seen;

protected:
    // Compares windows at the moment of each Show event, because the main panel is loaded during
    // startUp and has no handle before that. The check for a positive handle keeps windowOf from
    // being asked about a panel not yet loaded. Shows of other widgets leave no entry.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            if (panels.mp > 0 && o == op::windowOf(panels.mp))
                seen.push_back("MP");
            else if (qobject_cast<QMessageBox*>(o) != nullptr)
                seen.push_back("popup");
        }
        // The filter observes without consuming: returning true would swallow the Show event and
        // change the start-up being watched.
        return false;
    }
};

// Asks with VI_NULL in place of a session, so the revision can be read in demo mode, where no
// module is open. The instrument's text is required by the call and dropped.
std::string driverRevision() {
    char driver[VORTK6V_TEXT_SIZE] = {};
    char instrument[VORTK6V_TEXT_SIZE] = {};
    vortk6v_revision_query(VI_NULL, driver, instrument);
    return utf8(driver);
}

// A script records message boxes and panel popups in one list. The ExitPopup tests need the filter
// because their fixture has already answered the demo-mode message, which would otherwise be
// counted along with the exit popups.
std::vector<PopupScript::Shown> popupsOfKind(const PopupScript& s, tk6v::ui::detail::PopupKind kind) {
    std::vector<PopupScript::Shown> out;
    for (const auto& shown : s.shown())
        if (shown.kind == kind)
            out.push_back(shown);
    return out;
}

class StartUp : public tk6v::apptest::AppTest {};

// The script's answer and the recorder are set up before startUp, because the message box comes up
// inside that call and has to be answered for it to return.
TEST_F(StartUp, WithoutCarriersSaysDemoModeBeforeTheMainPanelShows) {
    useBench(kNoCarrierBench);
    PopupScript script;
    script.acknowledge();
    ShowOrder order;

    ASSERT_EQ(startUp(0, nullptr), 0);

    // Fatal on a wrong count, since the next lines index the first entry. The later two-popup
    // tests do the same before they read entries 0 and 1.
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(utf8(script.shown()[0].title), "ТК6В");
    EXPECT_EQ(utf8(script.shown()[0].text), "Инструмент не найден.\nПанель запускается в демо-режиме.");
    EXPECT_EQ(order.seen, (std::vector<std::string>{"popup", "MP"}));
    EXPECT_TRUE(isVisible(panels.mp));
    EXPECT_EQ(CurrentInstr, nullptr);
    EXPECT_EQ(baseSession, VI_NULL);
    EXPECT_EQ(mezSession, VI_NULL);
}

// The fault is placed so that its position can be predicted: "boxes" stands on the second line of
// the file and holds 3 instead of an array, so the reason starts with the file name and ":2:".
TEST_F(StartUp, BadBenchFileIsShownWithItsReasonBeforeTheDemoMode) {
    const std::string dir = ::testing::TempDir();
    const std::string benchFile = dir + "/startup-bad-bench.json";
    std::ofstream(benchFile) << "{\n  \"boxes\": 3\n}\n";
    // Both variables must be set before useBenchOfTheEnvironment, which takes the bench from them.
    setenv(tk6v::sim::kBenchFileVariable, benchFile.c_str(), 1);
    setenv(tk6v::sim::kStateFileVariable, (dir + "/startup-bad-bench.state.json").c_str(), 1);
    useBenchOfTheEnvironment();
    PopupScript script;
    // One answer for each expected message: first the reason the bench failed to load, then the
    // demo-mode text.
    script.acknowledge().acknowledge();

    testing::internal::CaptureStderr();
    const int started = startUp(0, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    // Unset before the first ASSERT, which leaves the test when it fails: the variables would
    // otherwise stay set for the tests that follow in this process.
    unsetenv(tk6v::sim::kBenchFileVariable);
    unsetenv(tk6v::sim::kStateFileVariable);

    ASSERT_EQ(started, 0);
    const std::string reason = benchFile + ":2: boxes: expected an array";
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(utf8(script.shown()[0].text), "Имитатор стенда не загружен:\n" + reason);
    EXPECT_EQ(utf8(script.shown()[1].text), "Инструмент не найден.\nПанель запускается в демо-режиме.");
    // Told once, though every VISA call tries the load anew; Qt may add its own lines.
    const std::string told = "simulated bench not loaded: " + reason + "\n";
    // Compares the beginning of the output and no more, so lines that follow from elsewhere do no
    // harm. The search from position 1 below skips this first copy and finds any repetition.
    EXPECT_EQ(err.substr(0, told.size()), told);
    EXPECT_EQ(err.find(told, 1), std::string::npos) << err;
    EXPECT_EQ(CurrentInstr, nullptr);
}

// The bench file itself is good here; the state file breaks off after a key, as if its writing had
// been cut short. The message must therefore speak of the state and not of the bench.
TEST_F(StartUp, AStateFileNotAppliedIsShownWithItsReasonBeforeTheDemoMode) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "startup-torn-state";
    // Clears what an earlier run may have left: a failed ASSERT below returns before the removal
    // at the end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bench.json") << kNoCarrierBench;
    std::ofstream(dir / "bench.state.json") << "{\"format\": 1, \"generation\"";
    useBenchFiles(dir / "bench.json", dir / "bench.state.json");
    PopupScript script;
    script.acknowledge().acknowledge();

    testing::internal::CaptureStderr();
    const int started = startUp(0, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_EQ(started, 0);
    ASSERT_EQ(script.shown().size(), 2u);
    const std::string shown = utf8(script.shown()[0].text);
    // The expected text stops at the colon after the path. What follows it, the position and
    // wording of the parse error, is not pinned down here.
    const std::string lead = "Состояние имитатора стенда не применено:\n" + (dir / "bench.state.json").string() + ":";
    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" check that does not scan the text.
    EXPECT_EQ(shown.rfind(lead, 0), 0u) << shown;
    EXPECT_EQ(utf8(script.shown()[1].text), "Инструмент не найден.\nПанель запускается в демо-режиме.");
    // Everything after the first line break of the message box is the path with its reason.
    // Reusing it checks that the error stream tells the same reason as the box, whatever its
    // wording.
    const std::string told = "simulated bench state not applied: " + shown.substr(shown.find('\n') + 1) + "\n";
    EXPECT_EQ(err.find(told), 0u) << err;
    EXPECT_EQ(err.find(told, 1), std::string::npos) << "told once: " << err;
    std::filesystem::remove_all(dir);
}

// The about panel is loaded with the others and stays hidden until its button is pressed, so its
// version fields can be read before it is shown.
TEST_F(StartUp, AboutPanelShowsTheVersionsAlsoInDemoMode) {
    useBench(kNoCarrierBench);
    PopupScript script;
    script.acknowledge();
    ASSERT_EQ(startUp(0, nullptr), 0);

    EXPECT_EQ(driverRevision(), "1.6.0");
    EXPECT_EQ(textOf(panels.about, ABOUT_DRVR_VERSION), driverRevision());
    EXPECT_EQ(textOf(panels.about, ABOUT_SOFT_VERSION), "1.7.1");
    EXPECT_FALSE(isVisible(panels.about));
    ASSERT_TRUE(op::press(panels.mp, MP_ABOUT));
    EXPECT_TRUE(isVisible(panels.about));
    ASSERT_TRUE(op::press(panels.about, ABOUT_COMMANDBUTTON));
    EXPECT_FALSE(isVisible(panels.about));
}

TEST_F(StartUp, LoadsTheTabPagesCalibrationMeasurementAndVerification) {
    useBench(kNoCarrierBench);
    PopupScript script;
    script.acknowledge();
    ASSERT_EQ(startUp(0, nullptr), 0);

    EXPECT_EQ(panels.tab, MP_CANVAS);
    // The order is that of the tabs: the index i selects the tab and must bring up pages[i].
    const int pages[] = {panels.cp, panels.pp, panels.tp};
    const char* titles[] = {"Калибровка", "Поверка", "Проверки по ТУ"};
    for (int i = 0; i < 3; ++i) {
        char title[MAX_TEXT_LEN + 1] = {};
        ASSERT_GE(GetPanelAttribute(pages[i], ATTR_TITLE, title), 0) << i;
        EXPECT_EQ(utf8(title), titles[i]);
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, i));
        int active = 0;
        EasyTab_GetActivePanel(panels.mp, panels.tab, &active);
        EXPECT_EQ(active, pages[i]);
    }
}

TEST_F(StartUp, OpensTheFirstSlotHoldingTheModuleOnTheChosenCarrier) {
    useDefaultBench();
    PopupScript script;
    // Queued before startUp because that call does not return until the dialog is answered. The
    // lambda asks siDialog() for the handles when it runs, by which time the dialog is up.
    later([] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });

    ASSERT_EQ(startUp(0, nullptr), 0);

    EXPECT_TRUE(script.shown().empty());
    ASSERT_EQ(CurrentInstr, &Instruments[0]);
    EXPECT_NE(baseSession, VI_NULL);
    EXPECT_EQ(CurrentInstr->baseHandle, baseSession);
    EXPECT_NE(mezSession, VI_NULL);
    int items = 0;
    GetNumListItems(panels.mp, MP_MEZ_NUM, &items);
    // The default bench holds modules in slots 2 and 4, and the list names slots, not positions.
    // The first entry is the one opened, hence slot 2 below and "N 2" in both titles.
    ASSERT_EQ(items, 2);
    char label[MAX_TEXT_LEN + 1] = {};
    GetLabelFromIndex(panels.mp, MP_MEZ_NUM, 0, label);
    EXPECT_STREQ(label, "2");
    GetLabelFromIndex(panels.mp, MP_MEZ_NUM, 1, label);
    EXPECT_STREQ(label, "4");
    // GetCtrlVal writes through an untyped pointer, so the variable must be as wide as the
    // control's value: 16 bits here, and a double for the sample period further down.
    std::uint16_t slot = 0;
    GetCtrlVal(panels.mp, MP_MEZ_NUM, &slot);
    EXPECT_EQ(slot, 2);
    char title[MAX_TEXT_LEN + 1] = {};
    GetPanelAttribute(panels.mp, ATTR_TITLE, title);
    EXPECT_EQ(utf8(title), "ТК6В N 2 на К.Б. №0417 — симулированный стенд");
    EXPECT_EQ(utf8(protTitle), "Протокол поверки мезонина ТК6В N 2 на К.Б. №0417");
    EXPECT_EQ(textOf(panels.mp, MP_ERROR_MESSAGE), "");
    // Both start at 1, which is neither expected value. Crate 0 in particular could not be told
    // from an untouched variable if it started at 0.
    std::uint16_t crate = 1, vxiSlot = 1;
    GetCtrlVal(panels.mp, MP_K, &crate);
    GetCtrlVal(panels.mp, MP_S, &vxiSlot);
    EXPECT_EQ(crate, 0);
    EXPECT_EQ(vxiSlot, 5);
}

TEST_F(StartUp, CancelledChoiceRunsWithoutCarrier) {
    useDefaultBench();
    PopupScript script;
    later([] { op::press(siDialog().panel, siDialog().cancel); });

    ASSERT_EQ(startUp(0, nullptr), 0);

    // Unlike a bench without carriers, a cancelled choice gives no demo-mode message; the program
    // goes on with no instrument and with its main panel shown.
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(CurrentInstr, nullptr);
    EXPECT_EQ(baseSession, VI_NULL);
    EXPECT_EQ(mezSession, VI_NULL);
    EXPECT_TRUE(isVisible(panels.mp));
}

TEST_F(StartUp, EveryPanelOfTheResourceLoadsWithTheProgramsCallbacks) {
    // Callbacks are registered before any panel is loaded, since loading ties the controls to
    // callbacks by name. A positive result of LoadPanel is a panel handle, a negative one an
    // error.
    ASSERT_GE(registerProgramCallbacks(), 0);
    ASSERT_GE(RegisterTk6vPanels(), 0);
    for (int id : {ABOUT, CHLP, CP, EXIT_POPUP, MP, P1, P2, PP, ST, TP, VP})
        EXPECT_GT(LoadPanel(0, "t_tk6v.uir", id), 0) << "panel " << id;
}

TEST_F(StartUp, VerificationPageShowsOnlyItsFirstRing) {
    useBench(kNoCarrierBench);
    PopupScript script;
    script.acknowledge();
    ASSERT_EQ(startUp(0, nullptr), 0);
    // Tab 2 has to be in front first: QWidget::isVisible is false for a child of a hidden page, so
    // even the controls expected to show would fail.
    ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 2));
    struct Shown {
        int control;
        bool visible;
    };
    for (const Shown& c : {Shown{TP_RING, true}, Shown{TP_RING_2, false}, Shown{TP_INPUT8_1, false},
                           Shown{TP_INPUT8_2, false}, Shown{TP_FILE_NAME, true}}) {
        QWidget* w = op::widgetOf(panels.tp, c.control);
        ASSERT_NE(w, nullptr) << c.control;
        EXPECT_EQ(w->isVisible(), c.visible) << c.control;
    }
    EXPECT_EQ(textOf(panels.tp, TP_FILE_NAME), "tk6v.log");
}

TEST_F(StartUp, OpeningResetsTheMainPanelToItsDefaultsBeforeShowingCrateAndSlot) {
    useDefaultBench();
    PopupScript script;
    later([] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });
    ASSERT_EQ(startUp(0, nullptr), 0);
    // Puts values other than the defaults into two controls, so that the reset shows when the
    // module is opened again by the button below.
    ASSERT_GE(SetCtrlVal(panels.mp, MP_SAMPLE_P, 1.0), 0);
    ASSERT_GE(SetCtrlVal(panels.mp, MP_ERROR_MESSAGE, "x"), 0);

    ASSERT_TRUE(op::press(panels.mp, MP_MEZ_SELECT));

    double period = 0;
    GetCtrlVal(panels.mp, MP_SAMPLE_P, &period);
    EXPECT_EQ(period, 0.0002);
    EXPECT_EQ(textOf(panels.mp, MP_ERROR_MESSAGE), "");
    std::uint16_t vxiSlot = 0;
    // The slot must be filled in after the reset. In the opposite order the defaults would
    // overwrite the 5.
    GetCtrlVal(panels.mp, MP_S, &vxiSlot);
    EXPECT_EQ(vxiSlot, 5);
}

class ExitPopup : public tk6v::apptest::AppTest {
protected:
    ExitPopup() {
        useBench(kNoCarrierBench);
        script_.acknowledge();
        // EXPECT, not ASSERT: a fatal assertion returns from its function, which a constructor
        // does not allow. The test body therefore runs even if start-up failed.
        EXPECT_EQ(startUp(0, nullptr), 0);
    }
    // A member, so that the same script answers the start-up message in the constructor and the
    // exit popups in the test body.
    PopupScript script_;
};

TEST_F(ExitPopup, YesEndsTheLoopWithThePopupStillUp) {
    // Queued, because mainLoop blocks this thread; the press happens once the loop is running.
    later([] { op::press(panels.mp, MP_MP_EXIT); });
    script_.onPanel([](int p) { op::press(p, EXIT_POPUP_EXIT_YES); });

    mainLoop();

    EXPECT_EQ(quitFlag, 1);
    EXPECT_EQ(exitRequest, 0);
    const auto asked = popupsOfKind(script_, tk6v::ui::detail::PopupKind::Panel);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].panel, panels.exitPopup);
    EXPECT_EQ(GetActivePanel(), panels.exitPopup);
}

TEST_F(ExitPopup, NoKeepsRunningAndTheExitButtonAsksAgain) {
    later([] { op::press(panels.mp, MP_MP_EXIT); });
    // Captured by reference from the popup handler. That is sound because mainLoop returns before
    // this variable goes out of scope.
    int activeAfterNo = 0;
    script_.onPanel([&](int p) {
        op::press(p, EXIT_POPUP_EXIT_NO);
        activeAfterNo = GetActivePanel();
        // The second press is queued from inside the first answer. Without it nothing would ask to
        // exit again and mainLoop would not return.
        later([] { op::press(panels.mp, MP_MP_EXIT); });
    });
    script_.onPanel([](int p) { op::press(p, EXIT_POPUP_EXIT_YES); });

    mainLoop();

    EXPECT_EQ(activeAfterNo, panels.mp);
    EXPECT_EQ(popupsOfKind(script_, tk6v::ui::detail::PopupKind::Panel).size(), 2u);
    EXPECT_EQ(quitFlag, 1);
}

// The button's callback merely sets exitRequest; the popup comes up when a pass of the loop picks
// the request up and clears it.
TEST_F(ExitPopup, ExitRequestIsServedOnlyByTheLoop) {
    ASSERT_TRUE(op::press(panels.mp, MP_MP_EXIT));
    EXPECT_EQ(exitRequest, 1);
    EXPECT_NE(GetActivePanel(), panels.exitPopup);
    // An empty task gives the pass something to process, so that it does not wait for an event.
    later([] {});
    EXPECT_TRUE(mainLoopPass());
    EXPECT_EQ(exitRequest, 0);
    EXPECT_EQ(GetActivePanel(), panels.exitPopup);
}

TEST_F(StartUp, ShutdownClosesSessionAndCarrierAndReleasesThePanels) {
    useDefaultBench();
    PopupScript script;
    later([] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });
    ASSERT_EQ(startUp(0, nullptr), 0);
    // Copies of the handles, because shutDown resets the globals and the checks below need the old
    // values.
    const ViSession mez = mezSession;
    const ViSession base = baseSession;
    const AppPanels loaded = panels;
    ASSERT_NE(mez, VI_NULL);
    ASSERT_NE(base, VI_NULL);

    shutDown();

    // Closing again is the probe: VI_ERROR_INV_OBJECT means that the handle no longer names an
    // open session. For the panels a negative result of GetPanelAttribute serves the same purpose.
    EXPECT_EQ(viClose(mez), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(base), VI_ERROR_INV_OBJECT);
    for (int p : {loaded.st, loaded.about, loaded.exitPopup, loaded.p1, loaded.p2, loaded.vp, loaded.mp, loaded.cp}) {
        int visible = 0;
        EXPECT_LT(GetPanelAttribute(p, ATTR_VISIBLE, &visible), 0) << p;
    }
}

TEST_F(StartUp, ShutdownShowsAFailedCarrierCloseAndStillReleasesEverything) {
    useDefaultBench();
    PopupScript script;
    later([] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });
    ASSERT_EQ(startUp(0, nullptr), 0);
    ASSERT_NE(baseSession, VI_NULL);
    // Added after startUp so that the fault meets the carrier's close during shutdown.
    bench().addFault({tk6v::sim::CarrierFunction::Close, VI_ERROR_IO, 0, "", 0});
    const AppPanels loaded = panels;
    // Moves the clock away from any message of the start-up, so an old msgTime cannot equal
    // closedAt. Shutdown discards the main panel, so the text itself cannot be read afterwards and
    // the time is what remains to check.
    clock_.advance(std::chrono::seconds(2));
    const double closedAt = Timer();

    shutDown();

    // Only a message put on the status line moves msgTime.
    EXPECT_EQ(msgTime, closedAt);
    EXPECT_EQ(mezSession, VI_NULL);
    EXPECT_EQ(baseSession, VI_NULL);
    for (int p : {loaded.st, loaded.about, loaded.exitPopup, loaded.mp}) {
        int visible = 0;
        EXPECT_LT(GetPanelAttribute(p, ATTR_VISIBLE, &visible), 0) << p;
    }
}

} // namespace
