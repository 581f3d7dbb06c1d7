#pragma once
// A calibrator the procedure drives: one on the bus, spoken to in its dialect,
// or the manual calibrator, which asks the operator to set it. Every step
// answers whether it was done, and when not, why, in the operator's words
// (Windows-1251), for the procedure window and the status line.

#include <string>

namespace tk6v::procedure {

struct CalibratorStep {
    bool done = true;
    std::string reason; // Windows-1251; empty when done
    static CalibratorStep ok() { return {}; }
    static CalibratorStep failed(std::string why) { return {false, std::move(why)}; }
};

class Calibrator {
public:
    virtual ~Calibrator() = default;
    // What the procedure window names it by (Windows-1251).
    virtual std::string name() const = 0;
    // The level to give; the output is not switched by it.
    virtual CalibratorStep setVoltage(double volts) = 0;
    virtual CalibratorStep setOutput(bool on) = 0;
    // Largest level it gives, in volts.
    virtual double limitVolts() const = 0;
};

} // namespace tk6v::procedure
