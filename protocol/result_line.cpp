/*
 * Formats a channel's figures into text columns, putting a placeholder where a zero nominal leaves
 * a percentage without meaning.
 */
#include "protocol/result_line.h"

#include <cstdio>

namespace tk6v::protocol {

namespace {

// Room for any double in "%3.3f%%" or "%.*e": sign, 309 digits, point, decimals.
constexpr std::size_t kFigureSize = 400;

template <typename... Args>
std::string formatted(const char* format, Args... args) {
    char text[kFigureSize];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string percent(double nominal, double value) {
    return nominal == 0 ? std::string(kNoPercent) : formatted("%3.3f%%", value);
}

} // namespace

const char* verdictText(bool pass) {
    return pass ? "Норма" : "Не норма";
}

std::array<std::string, 7> resultFigures(double nominal, double mean, double maxDev, double limitPct, double sysPct,
                                         double maxPct, int digits) {
    // The order of the result differs from that of the parameters: limitPct comes before sysPct
    // and maxPct in the call but last here. With digits 4, a nominal of 1 prints with five
    // decimals, 1.00000e+00.
    return {formatted("%.*e", digits + 1, nominal),
            formatted("%.*e", digits + 1, mean),
            formatted("%.1e", mean - nominal),
            formatted("%3.3e", maxDev),
            percent(nominal, sysPct),
            percent(nominal, maxPct),
            percent(nominal, limitPct)};
}

} // namespace tk6v::protocol
