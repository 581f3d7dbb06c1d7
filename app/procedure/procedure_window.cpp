/*
 * Builds the procedure window in code and runs the loaded procedure from its buttons.
 * showProcedureWindow reloads the procedure, searches for calibrators and shows the full plan; a
 * command button then calls run, which opens the chosen calibrator and hands control to
 * runProcedure until the work ends. Meanwhile WindowView is the link back: it redraws the steps
 * and processes events, so that the stop button can set stopAsked. The handles, the procedure, the
 * calibrators found and the run flags are shared by the callbacks as file-level variables.
 */
#include "app/procedure/procedure_window.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/code_panel.h"
#include "app/procedure/manual_calibrator.h"
#include "app/procedure/remote_calibrator.h"
#include "app/procedure/runner.h"
#include "app/session/session_start_dialog.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"

using namespace tk6v::literals;
using namespace tk6v::procedure;

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 430;

ProcedureWindow window;
// A copy taken when the window is shown, so a changed procedure file takes effect at the next
// showProcedureWindow, not at the next run.
Procedure loaded;
// The ring's item values are positions in this vector plus one, so the vector and the ring have to
// be refilled together.
std::vector<FoundCalibrator> found;
std::vector<Step> shownSteps;
bool running = false;
// Set by the callbacks and read by WindowView::stopRequested; run clears it before each procedure,
// or the previous stop would end the new one at once.
bool stopAsked = false;
double startedAt = 0.0;
int openButton = 0;

// The words are UTF-8 here and are converted to Windows-1251 by showSteps together with the
// brackets around them.
const char* stateWord(StepState s) {
    switch (s) {
    case StepState::Waiting: return "ожидает";
    case StepState::Running: return "идёт";
    case StepState::Done: return "выполнен";
    case StepState::Failed: return "ошибка";
    case StepState::Stopped: return "остановлен";
    }
    return "";
}

// Rebuilds the list and weighs progress by expected seconds, not by the number of steps. In the
// built-in plan of 19.42 s, two finished calibration points of 1.52 s give 100 * 3.04 / 19.42 +
// 0.5, shown as 16 %.
void showSteps(const std::vector<Step>& steps) {
    ClearListCtrl(window.panel, window.steps);
    double total = 0.0, done = 0.0, left = 0.0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        total += s.expectedSeconds;
        // A running, failed or stopped step still counts in full as remaining, so the remaining
        // time drops when a step is done and not during it.
        if (s.state == StepState::Done)
            done += s.expectedSeconds;
        else
            left += s.expectedSeconds;
        const std::string line = tk6v::text::fromUtf8(std::string("[") + stateWord(s.state) + "]  ") + s.label;
        InsertListItem(window.panel, window.steps, -1, line.c_str(), static_cast<int>(i));
    }
    // An empty plan has a total of zero; the test avoids dividing by it.
    SetCtrlVal(window.panel, window.progress, total > 0 ? static_cast<int>(100.0 * done / total + 0.5) : 0);
    SetCtrlVal(window.panel, window.elapsed, running ? Timer() - startedAt : 0.0);
    SetCtrlVal(window.panel, window.remaining, left);
}

class WindowView final : public RunView {
public:
    void stepChanged(const std::vector<Step>& steps, std::size_t index) override {
        showSteps(steps);
        SetCtrlIndex(window.panel, window.steps, static_cast<int>(index));
        // The runner holds the thread, so the new states have to be drawn here to be seen before
        // the step's work begins.
        ProcessDrawEvents();
    }
    bool stopRequested() override {
        // This lets onStop and onPanel run while run is still on the stack; without it a stop
        // could not be noticed before the procedure ended.
        ProcessPendingEvents();
        SetCtrlVal(window.panel, window.elapsed, Timer() - startedAt);
        return stopAsked || exitRequest != 0;
    }
};

void setRunning(bool on) {
    running = on;
    // The commands and the stop button are dimmed in opposition, so only one side can be used at a
    // time.
    for (int c : {window.calibrate, window.verify, window.both})
        SetCtrlAttribute(window.panel, c, ATTR_DIMMED, on ? 1 : 0);
    SetCtrlAttribute(window.panel, window.stop, ATTR_DIMMED, on ? 0 : 1);
}

// Value 0 is the manual calibrator and value n is found[n - 1], so 2 opens the second one found. A
// value past the end also gives the manual one. Null comes only from a failed remote opening, with
// reason filled in.
std::unique_ptr<Calibrator> chosenCalibrator(std::string& reason) {
    int choice = kManualCalibratorChoice;
    GetCtrlVal(window.panel, window.calibrator, &choice);
    if (choice == kManualCalibratorChoice || choice > static_cast<int>(found.size()))
        return std::make_unique<ManualCalibrator>();
    const FoundCalibrator& f = found[static_cast<std::size_t>(choice - 1)];
    return RemoteCalibrator::open(f.resource, f.dialect, &reason);
}

void run(RunMode mode) {
    // Events are processed during a procedure, so a command could arrive inside a running one; the
    // flag keeps runs from nesting.
    if (running)
        return;
    std::string reason;
    std::unique_ptr<Calibrator> calibrator = chosenCalibrator(reason);
    // Starts as a failure with the opening's reason, which is what gets reported when there is no
    // calibrator.
    RunOutcome outcome{false, reason};
    if (calibrator) {
        stopAsked = false;
        startedAt = Timer();
        setRunning(true);
        SetCtrlVal(window.panel, window.result, "Выполняется..."_cp1251);
        InstallPopup(window.panel);
        WindowView view;
        // shownSteps is replaced by the plan for this mode, so the list then shows just the steps
        // of this run.
        outcome = runProcedure(loaded, mode, *calibrator, shownSteps, view);
        // Taken before running is cleared: showSteps writes 0 as the elapsed time of an idle
        // window, and the real value is put back after it.
        const double elapsed = Timer() - startedAt;
        RemovePopup(0);
        DisplayPanel(window.panel);
        setRunning(false);
        showSteps(shownSteps);
        SetCtrlVal(window.panel, window.elapsed, elapsed);
    }
    if (outcome.completed) {
        SetCtrlVal(window.panel, window.result, "Процедура выполнена"_cp1251);
        showInfoUnheld("Процедура выполнена"_cp1251);
    } else {
        SetCtrlVal(window.panel, window.result, outcome.reason.c_str());
        showRefusal(outcome.reason.c_str());
    }
}

int onCalibrate(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        run(RunMode::Calibration);
    return 0;
}
int onVerify(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        run(RunMode::Verification);
    return 0;
}
int onBoth(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        run(RunMode::CalibrationAndVerification);
    return 0;
}
int onStop(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        stopAsked = true;
    return 0;
}
int onPanel(int panel, int event, void*, int, int) {
    if (event == EVENT_CLOSE) {
        // The panel has to stay while run is using it, so closing only asks for a stop; an idle
        // window is hidden and shown again later with the same controls.
        if (running)
            stopAsked = true;
        else
            HidePanel(panel);
    }
    return 0;
}

int control(int style, const char* name, const char* label, int top, int left, int width, int height = 0) {
    return tk6v::codepanel::addControl(window.panel, style, name, label, top, left, width, height);
}

int button(const char* name, const char* label, int top, int left, int width, CtrlCallbackPtr handler) {
    return tk6v::codepanel::addButton(window.panel, name, label, top, left, width, 26, handler);
}

int indicator(int style, const char* name, const char* label, int top, int left, int width) {
    const int id = control(style, name, label, top, left, width);
    // The operator cannot edit an indicator, but SetCtrlVal still changes it.
    SetCtrlAttribute(window.panel, id, ATTR_CTRL_MODE, VAL_INDICATOR);
    return id;
}

void build() {
    window = {};
    window.panel = tk6v::codepanel::newPanel("Процедура калибровки и поверки"_cp1251, "PROC", kHeight, kWidth);
    // The negative handle stays in window.panel, and showProcedureWindow gives up on it.
    if (window.panel < 0)
        return;
    SetPanelAttribute(window.panel, ATTR_CALLBACK_FUNCTION_POINTER, onPanel);
    window.procedure = indicator(CTRL_STRING, "PROCEDURE", "Процедура"_cp1251, 24, 10, 500);
    window.calibrator = control(CTRL_RING, "CALIBRATOR", "Калибратор"_cp1251, 70, 10, 500);
    window.standard = indicator(CTRL_STRING, "STANDARD", "Эталон"_cp1251, 116, 10, 500);
    window.calibrate = button("CALIBRATE", "Калибровка"_cp1251, 150, 10, 150, onCalibrate);
    window.verify = button("VERIFY", "Поверка"_cp1251, 150, 170, 150, onVerify);
    window.both = button("BOTH", "Калибровка и поверка"_cp1251, 150, 330, 180, onBoth);
    window.progress = control(CTRL_PROGRESS_BAR, "PROGRESS", "Выполнено"_cp1251, 200, 10, 500);
    window.steps = control(CTRL_LIST, "STEPS", "Шаги"_cp1251, 244, 10, 500, 110);
    window.elapsed = indicator(CTRL_NUMERIC, "ELAPSED", "Прошло, с"_cp1251, 374, 10, 90);
    window.remaining = indicator(CTRL_NUMERIC, "REMAINING", "Осталось, с"_cp1251, 374, 110, 90);
    for (int c : {window.elapsed, window.remaining})
        SetCtrlAttribute(window.panel, c, ATTR_PRECISION, 1);
    window.stop = button("STOP", "Стоп"_cp1251, 372, 410, 100, onStop);
    window.result = indicator(CTRL_STRING, "RESULT", "", 404, 10, 500);
    SetCtrlAttribute(window.panel, window.result, ATTR_LABEL_VISIBLE, 0);
    SetCtrlAttribute(window.panel, window.stop, ATTR_DIMMED, 1);
}

int openWindow(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        showProcedureWindow();
    return 0;
}

} // namespace

ProcedureWindow procedureWindow() {
    // A panel that no longer exists gives all-zero handles instead of stale ones.
    return tk6v::codepanel::exists(window.panel) ? window : ProcedureWindow{};
}

void showProcedureWindow() {
    if (!tk6v::codepanel::exists(window.panel)) {
        running = false;
        build();
    }
    if (window.panel <= 0)
        return;
    const LoadedProcedure procedure = loadProcedure();
    loaded = procedure.procedure;
    SetCtrlVal(window.panel, window.procedure, loaded.name.c_str());
    found = findCalibrators();
    ClearListCtrl(window.panel, window.calibrator);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string label = std::string(found[i].dialect.name) + " (" + found[i].resource + ")";
        // The values start at 1 because 0 belongs to the manual calibrator: two found instruments
        // give the values 1, 2 and 0 from top to bottom.
        InsertListItem(window.panel, window.calibrator, -1, label.c_str(), static_cast<int>(i + 1));
    }
    InsertListItem(window.panel, window.calibrator, -1, "Ручной калибратор"_cp1251, kManualCalibratorChoice);
    // This is the first calibrator found, or the manual one when the search found none.
    SetCtrlIndex(window.panel, window.calibrator, 0);
    // Chosen at the session's start, and recorded with its conditions.
    SetCtrlVal(window.panel, window.standard,
               sessionStandard().empty() ? "не указан в начале сеанса"_cp1251 : sessionStandard().c_str());
    // The preview covers both jobs; a run of one of them replaces it with a shorter plan.
    shownSteps = planSteps(loaded, RunMode::CalibrationAndVerification);
    showSteps(shownSteps);
    if (!procedure.warning.empty()) {
        std::fprintf(stderr, "%s\n", procedure.warning.c_str());
        SetCtrlVal(window.panel, window.result, procedure.warning.c_str());
        showRefusal(procedure.warning.c_str());
    } else {
        SetCtrlVal(window.panel, window.result, "");
    }
    DisplayPanel(window.panel);
}

int procedureButton() {
    return openButton;
}

int addProcedureButton(int mainPanel) {
    openButton = tk6v::codepanel::addButton(mainPanel, "PROCEDURE", "Процедура"_cp1251, 214, 444, 112, 28, openWindow);
    return openButton;
}
