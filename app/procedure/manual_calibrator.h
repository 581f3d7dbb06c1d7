#pragma once
// The calibrator without remote control: for each level the program asks the
// operator to set it, in a popup ("Установите на калибраторе +1.000000 В и
// нажмите «Продолжить»"), and waits for the answer in the event loop, without
// spinning. "Прервать" cancels the step; so does closing the popup.

#include "app/procedure/calibrator.h"

namespace tk6v::procedure {

class ManualCalibrator final : public Calibrator {
public:
    std::string name() const override;
    // Asks the operator to set the level and switch the output on.
    CalibratorStep setVoltage(double volts) override;
    // Switching on is part of setting the level; switching off is asked for
    // only when the operator confirmed a level since the last time.
    CalibratorStep setOutput(bool on) override;
    double limitVolts() const override { return 1000.0; }

private:
    bool levelAsked_ = false;
};

// The popup (constant name "CAL_PROMPT"), built on first use: its panel, the
// request's text and the two buttons; all 0 before.
struct ManualPrompt {
    int panel = 0;
    int text = 0;
    int proceed = 0;
    int abort = 0;
};
ManualPrompt manualPrompt();

} // namespace tk6v::procedure
