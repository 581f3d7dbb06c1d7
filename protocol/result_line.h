#pragma once
// The figures of a channel's result line as the protocol prints them, for the
// protocol itself and for everything that shows its results again.

#include <array>
#include <string>

namespace tk6v::protocol {

// Shown in a per-cent column that has no value (a nominal of 0 V).
inline constexpr const char* kNoPercent = "---";

// A channel's verdict, UTF-8: "Норма" / "Не норма".
const char* verdictText(bool pass);

// Un, Ux, dUs, dUmax, Axs, Axmax and An: Un and Ux with digits + 1 decimals,
// dUs = Ux - Un; the per-cent columns "---" when the nominal is 0 V.
std::array<std::string, 7> resultFigures(double nominal, double mean, double maxDev, double limitPct, double sysPct,
                                         double maxPct, int digits);

} // namespace tk6v::protocol
