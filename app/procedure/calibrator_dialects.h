#pragma once
// The command sets of the calibrators the program drives, one row a dialect.
// A calibrator is known by the start of its reply to "*IDN?" (maker and model);
// another calibrator is one more row of kCalibratorDialects (docs/procedure.md).

#include <optional>
#include <span>
#include <string_view>

namespace tk6v::procedure {

struct CalibratorDialect {
    const char* name;           // shown to the operator
    const char* identification; // the reply to "*IDN?" begins with this
    const char* reset;          // the output off, a known state
    const char* clearErrors;    // empties the error queue
    const char* setVoltage;     // printf format of one double, the level in volts
    const char* outputOn;
    const char* outputOff;
    const char* errorQuery; // answers the oldest error
    const char* noError;    // an answer to errorQuery beginning with this means none
    double limitVolts;      // the largest level it gives
    double settlingSeconds; // a new level needs this long to reach the inputs
};

inline constexpr CalibratorDialect kCalibratorDialects[] = {
    {"METRONIX MC-7010", "METRONIX,MC-7010,", "*RST", "*CLS", "SOUR:VOLT %+.6E", "OUTP ON", "OUTP OFF", "SYST:ERR?",
     "0,", 11.0, 0.2},
    {"KALIBRA K-520", "KALIBRA,K-520,", "*RST", "*CLS", "OUT %+.6E V", "OPER", "STBY", "ERR?", "0,", 1020.0, 1.0},
};

// The dialect of a calibrator that gave this identification; none for another instrument.
std::optional<CalibratorDialect> dialectFor(std::string_view identification,
                                            std::span<const CalibratorDialect> dialects = kCalibratorDialects);

} // namespace tk6v::procedure
