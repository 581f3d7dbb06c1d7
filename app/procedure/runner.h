#pragma once
// Runs a procedure through the pages' own functions: at every point the
// calibrator's output off, the module's range, the level, the output on, the
// input relay on, the settling wait, the page's measurement, the relay off and
// the output off. The calibration writes the EEPROM only when all six points
// were taken and the table passes the plausibility windows. Any failure, a
// "Стоп" or the window closed stops the run with its reason; the output is then
// switched off and the relay opened.

#include <string>
#include <vector>

#include "app/procedure/calibrator.h"
#include "app/procedure/procedure.h"

namespace tk6v::procedure {

enum class RunMode { Calibration, Verification, CalibrationAndVerification };

enum class StepState { Waiting, Running, Done, Failed, Stopped };

struct Step {
    enum class Kind { CalibrationPoint, WriteEeprom, VerificationPoint } kind;
    std::size_t point = 0;  // into the procedure's calibration or verification points
    std::string label;      // Windows-1251
    double expectedSeconds; // the waits it requires
    StepState state = StepState::Waiting;
};

// The steps of a run of the procedure in that mode.
std::vector<Step> planSteps(const Procedure& procedure, RunMode mode);

// What the runner tells its window and asks it between steps.
class RunView {
public:
    virtual ~RunView() = default;
    virtual void stepChanged(const std::vector<Step>& steps, std::size_t index) = 0;
    // Delivers the operator's input; true when the run is to stop.
    virtual bool stopRequested() = 0;
};

struct RunOutcome {
    bool completed = false;
    std::string reason; // why it stopped (Windows-1251); empty when completed
};

RunOutcome runProcedure(const Procedure& procedure, RunMode mode, Calibrator& calibrator, std::vector<Step>& steps,
                        RunView& view);

} // namespace tk6v::procedure
