#pragma once
// A procedure as data: the calibration points (one a range and polarity) and the
// verification points, with the settling time to wait after the calibrator's
// output is switched on and the number of measurement blocks at a
// verification point. The built-in procedure is the calibration page's six
// points and, on each range, 90 % of it in both polarities; a lab names its own
// file with TK6V_PROCEDURE (docs/procedure.md gives the format).

#include <string>
#include <vector>

namespace tk6v::procedure {

inline constexpr int kProcedureFormat = 1;
inline constexpr const char* kProcedureSetting = "TK6V_PROCEDURE";
inline constexpr double kDefaultSettlingSeconds = 0.5;

struct CalibrationPoint {
    double volts = 0.0;
    double settlingSeconds = kDefaultSettlingSeconds;
};

struct VerificationPoint {
    int rangeCode = 3; // 1 = 0.1 V, 2 = 1 V, 3 = 10 V
    double volts = 0.0;
    double settlingSeconds = kDefaultSettlingSeconds;
    int blocks = 1; // measurement blocks of 100 samples each
};

struct Procedure {
    std::string name;   // Windows-1251
    std::string origin; // the file, or empty for the built-in procedure
    std::vector<CalibrationPoint> calibration;
    std::vector<VerificationPoint> verification;
};

// The upper end of a range code's span, in volts.
double rangeVolts(int rangeCode);

Procedure builtInProcedure();
std::string_view builtInProcedureText();

// Parses a procedure file's text; throws std::runtime_error with one line
// "<file>:<line>: <field>: <what is wrong>".
Procedure parseProcedure(const std::string& text, const std::string& fileName);

struct LoadedProcedure {
    Procedure procedure;
    std::string warning; // why the named file was not used (one line); empty otherwise
};
// The file named by TK6V_PROCEDURE, or the built-in procedure without it or
// when the file is bad (the warning says why).
LoadedProcedure loadProcedure();
LoadedProcedure loadProcedureFile(const std::string& file);

} // namespace tk6v::procedure
