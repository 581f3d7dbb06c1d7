#include "sim/bench/module_file.h"

#include "sim/bench/eeprom_field.h"

#include <cmath>

namespace tk6v::sim {

namespace {

using json::Fields;

// A table of kChannels rows of n numbers, each checked by valid.
template <typename Row, typename Valid>
void readRows(const Fields& table, std::array<Row, kChannels>& out, Valid valid, const char* what) {
    // The row count is checked before out[c] is used and the cell count before out[c][i], so
    // neither index can pass its array.
    const auto rows = table.elements();
    if (rows.size() != kChannels)
        table.failHere("expected " + std::to_string(kChannels) + " rows, one a channel");
    for (std::size_t c = 0; c < rows.size(); ++c) {
        const auto cells = rows[c].elements();
        if (cells.size() != out[c].size())
            rows[c].failHere("expected " + std::to_string(out[c].size()) + " numbers");
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const double v = cells[i].asNumber();
            if (!valid(v))
                cells[i].failHere(what);
            out[c][i] = v;
        }
    }
}

// A NaN fails the comparison, and an infinity fails isfinite.
bool positive(double v) {
    return v > 0.0 && std::isfinite(v);
}
bool nonNegative(double v) {
    return v >= 0.0 && std::isfinite(v);
}
bool finite(double v) {
    return std::isfinite(v);
}

// gains: per channel, three ranges of [positive, negative] polarity gains.
void readGains(const Fields& table, GainTable& gains) {
    // The nesting is channel, range, polarity, and a table must be complete: one that leaves out a
    // range is refused, not filled up from the profile.
    const auto rows = table.elements();
    if (rows.size() != kChannels)
        table.failHere("expected " + std::to_string(kChannels) + " rows, one a channel");
    for (std::size_t c = 0; c < rows.size(); ++c) {
        const auto ranges = rows[c].elements();
        if (ranges.size() != kRanges)
            rows[c].failHere("expected " + std::to_string(kRanges) + " ranges of [positive, negative] gains");
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            const auto pol = ranges[r].elements();
            if (pol.size() != kPolarities)
                ranges[r].failHere("expected [positive, negative] gains");
            for (std::size_t p = 0; p < pol.size(); ++p) {
                const double v = pol[p].asNumber();
                if (!positive(v))
                    pol[p].failHere("expected a gain above 0");
                // The order within a pair is fixed: p = 0 is the positive gain and p = 1 the
                // negative one.
                gains[c][r][p] = v;
            }
        }
    }
}

} // namespace

ModuleConfig parseModule(const Fields& m) {
    m.expectObject();
    m.allowOnly(
        {"profile", "seed", "modelCode", "gains", "zeroOffsets", "noise", "references", "closedInputZero", "eeprom"});
    const auto seed = static_cast<std::uint64_t>(m.integerOr("seed", 1, 0, INT64_MAX));
    const std::string profile = m.stringOr("profile", "typical");
    ModuleConfig config;
    if (profile == "typical")
        config = typicalModuleConfig(seed, Calibration::erased);
    else if (profile == "ideal")
        config = idealModuleConfig();
    else
        m.fail("profile", "expected \"typical\" or \"ideal\"");
    config.noiseSeed = seed;
    config.modelCode = static_cast<std::uint8_t>(m.integerOr("modelCode", config.modelCode, 0, 255));
    AnalogConfig& a = config.analog;
    if (m.has("gains"))
        readGains(m.member("gains"), a.gain);
    if (m.has("zeroOffsets"))
        readRows(m.member("zeroOffsets"), a.zeroOffset, finite, "expected a number");
    if (m.has("noise"))
        readRows(m.member("noise"), a.noise, nonNegative, "expected a noise of 0 or more");
    if (auto refs = m.optionalMember("references")) {
        refs->expectObject();
        refs->allowOnly({"ref10", "ref1", "ref01"});
        a.references.ref10 = refs->numberOr("ref10", a.references.ref10);
        a.references.ref1 = refs->numberOr("ref1", a.references.ref1);
        a.references.ref01 = refs->numberOr("ref01", a.references.ref01);
    }
    if (auto zero = m.optionalMember("closedInputZero")) {
        const auto cells = zero->elements();
        if (cells.size() != kChannels)
            zero->failHere("expected " + std::to_string(kChannels) + " numbers, one a channel");
        for (std::size_t c = 0; c < cells.size(); ++c)
            a.closedInputZero[c] = cells[c].asNumber();
    }
    const Fields ee = m.member("eeprom");
    const std::string what = ee.asString();
    if (what == "calibrated") {
        storeCoefficients(config);
    } else if (what == "blank") {
        config.eeprom.fill(SerialEeprom::kErased);
    } else {
        config.eeprom = eepromHex(m, "eeprom", false);
    }
    return config;
}

} // namespace tk6v::sim
