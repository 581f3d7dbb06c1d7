/*
 * Turns procedure JSON into checked calibration and verification points, and falls back to the
 * built-in text when a named file cannot be used. loadProcedure picks the source,
 * loadProcedureFile reads it and parseProcedure checks it; the built-in text goes through the same
 * parser. Later code may rely on what parsing enforces: nonzero levels within their range,
 * settling from 0 to 600 s, and six calibration points or none. A bad field leaves parseProcedure
 * as std::runtime_error, which loadProcedureFile turns into a warning beside the built-in
 * procedure.
 */
#include "app/procedure/procedure.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/json/fields.h"
#include "platform/json/text_file.h"
#include "platform/text/cp1251.h"
#include "platform/text/printable.h"

namespace tk6v::procedure {

namespace {

using json::Fields;

// The six points of the calibration page and 90 % of each range, both polarities.
constexpr const char* kBuiltIn = R"json({
  "format": 1,
  "name": "Калибровка и поверка ТК6В",
  "settling": 0.5,
  "calibration": [
    { "volts": 0.1 }, { "volts": 1.0 }, { "volts": 10.0 },
    { "volts": -0.1 }, { "volts": -1.0 }, { "volts": -10.0 }
  ],
  "verification": [
    { "range": "0.1", "volts": 0.09 }, { "range": "0.1", "volts": -0.09 },
    { "range": "1", "volts": 0.9 }, { "range": "1", "volts": -0.9 },
    { "range": "10", "volts": 9.0 }, { "range": "10", "volts": -9.0 }
  ]
}
)json";

// The calibration page's choice of range by the voltage.
int rangeForVoltage(double volts) {
    // The sign is ignored and the bounds are inclusive: 0.1 gives code 1, -1.0 gives 2 and 1.01
    // gives 3.
    const double a = std::fabs(volts);
    return a <= 0.1 ? 1 : a <= 1.0 ? 2 : 3;
}

double settling(const Fields& f, double fallback) {
    const double s = f.numberOr("settling", fallback);
    // The negated comparison also refuses NaN, which a plain s < 0.0 would let through.
    if (!(s >= 0.0) || s > 600.0)
        f.fail("settling", "expected seconds from 0 to 600");
    return s;
}

int parseRange(const Fields& p) {
    const Fields r = p.member("range");
    const std::string name = r.isString() ? r.asString() : "";
    if (name == "0.1")
        return 1;
    if (name == "1")
        return 2;
    if (name == "10")
        return 3;
    r.failHere("expected \"0.1\", \"1\" or \"10\"");
}

} // namespace

double rangeVolts(int rangeCode) {
    constexpr std::array<double, 3> kTop = {0.1, 1.0, 10.0};
    // An unknown code gives 0.0, so a limit check against it refuses any nonzero level and the
    // table is not read out of bounds.
    return rangeCode >= 1 && rangeCode <= 3 ? kTop[static_cast<std::size_t>(rangeCode - 1)] : 0.0;
}

std::string_view builtInProcedureText() {
    return kBuiltIn;
}

Procedure builtInProcedure() {
    Procedure p = parseProcedure(kBuiltIn, "(built-in procedure)");
    // The parser stored its label for error messages here; an empty origin marks the built-in
    // procedure.
    p.origin.clear();
    return p;
}

Procedure parseProcedure(const std::string& text, const std::string& fileName) try {
    const Fields root = Fields::parse(text, fileName);
    root.expectObject();
    root.allowOnly({"format", "name", "settling", "calibration", "verification"});
    if (root.integer("format", 1, INT32_MAX) != kProcedureFormat)
        root.fail("format", "unsupported procedure format, expected " + std::to_string(kProcedureFormat));
    Procedure p;
    p.origin = fileName;
    p.name = text::fromUtf8(root.stringOr("name", fileName));
    // The file's own settling time becomes the default for the points that give none.
    const double settle = settling(root, kDefaultSettlingSeconds);
    // One point a row of the coefficient table: range and polarity.
    std::array<bool, 6> rows{};
    for (const Fields& c : root.member("calibration").elements()) {
        c.expectObject();
        c.allowOnly({"volts", "settling"});
        CalibrationPoint point{c.number("volts"), settling(c, settle)};
        if (point.volts == 0.0 || std::fabs(point.volts) > 10.0)
            c.fail("volts", "expected a voltage from -10 to 10 V, not 0");
        // Rows 0 to 2 are the positive ranges and 3 to 5 the negative ones: -1.0 V gives 3 * 1 + 2
        // - 1 = 4, and 0.1 V gives 0.
        const std::size_t row =
            static_cast<std::size_t>(3 * (point.volts < 0 ? 1 : 0) + rangeForVoltage(point.volts) - 1);
        if (rows[row])
            c.fail("volts", "a second point on the same range and polarity");
        rows[row] = true;
        p.calibration.push_back(point);
    }
    // Duplicates were refused above, so a count of six means that every range is covered in both
    // polarities.
    if (!p.calibration.empty() && p.calibration.size() != rows.size())
        root.fail("calibration", "expected one point on each range in each polarity (six), or none");
    for (const Fields& v : root.member("verification").elements()) {
        v.expectObject();
        v.allowOnly({"range", "volts", "settling", "blocks"});
        VerificationPoint point;
        point.rangeCode = parseRange(v);
        point.volts = v.number("volts");
        // The runner reads a zero left in the page's voltage field as a finished block, so a zero
        // level would hide an unfinished one.
        if (point.volts == 0.0 || std::fabs(point.volts) > rangeVolts(point.rangeCode))
            v.fail("volts", "expected a voltage inside the range, not 0");
        point.settlingSeconds = settling(v, settle);
        point.blocks = static_cast<int>(v.integerOr("blocks", 1, 1, 100));
        p.verification.push_back(point);
    }
    if (p.calibration.empty() && p.verification.empty())
        root.failHere("a procedure needs calibration or verification points");
    return p;
} catch (const json::FieldError& e) {
    throw std::runtime_error(e.what());
}

LoadedProcedure loadProcedureFile(const std::string& file) {
    try {
        return {parseProcedure(json::readTextFile(file), file), {}};
    } catch (const json::TextFileError& e) {
        return {builtInProcedure(),
                text::printable(file + ": cannot read the procedure file: " + e.what(), text::Escapes::Hex)};
    } catch (const std::runtime_error& e) {
        // The parser's message already names the file, so it is passed on unchanged.
        return {builtInProcedure(), e.what()};
    }
}

LoadedProcedure loadProcedure() {
    const char* named = std::getenv(kProcedureSetting);
    if (named == nullptr || *named == '\0')
        return {builtInProcedure(), {}};
    return loadProcedureFile(named);
}

} // namespace tk6v::procedure
