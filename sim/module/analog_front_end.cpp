/*
 * Turns an input voltage into a converter code: offset and noise are added in volts, then the sum
 * is divided by a gain, rounded and clamped. All channels draw noise from one generator, so the
 * codes depend on the order of the convert calls as well as on the seed.
 */
#include "sim/module/analog_front_end.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tk6v::sim {

AnalogFrontEnd::AnalogFrontEnd(const AnalogConfig& config, std::uint64_t seed) : config_(config), random_(seed) {}

// Box-Muller on the standard 64-bit Mersenne twister: the same sequence with
// every standard library, so a seed gives the same noise everywhere.
double AnalogFrontEnd::gaussian() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    constexpr double kScale = 1.0 / 9007199254740992.0;                    // 2^-53
    const double u1 = 1.0 - static_cast<double>(random_() >> 11) * kScale; // (0, 1]
    const double u2 = static_cast<double>(random_() >> 11) * kScale;
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * std::numbers::pi * u2;
    spare_ = radius * std::sin(angle);
    hasSpare_ = true;
    return radius * std::cos(angle);
}

Conversion AnalogFrontEnd::convert(int channel, int rangeIndex, double volts) {
    // Leaves before gaussian(), so an unconnected range does not advance the noise sequence.
    if (rangeIndex < 0 || rangeIndex >= kRanges)
        return {};
    const auto c = static_cast<std::size_t>(channel);
    const auto r = static_cast<std::size_t>(rangeIndex);
    const double x = volts + config_.zeroOffset[c][r] + config_.noise[c][r] * gaussian();
    // Polarity is judged after offset and noise: 0.001 V with an offset of -0.002 V and no noise
    // uses the negative gain.
    const double gain = config_.gain[c][r][x < 0.0 ? 1 : 0];
    const double steps = std::round(x / gain);
    // Clamping precedes the cast, since converting a double beyond the integer's range is
    // undefined.
    if (steps > kConversionMax)
        return {kConversionMax, true};
    if (steps < kConversionMin)
        return {kConversionMin, true};
    return {static_cast<std::int32_t>(steps), false};
}

} // namespace tk6v::sim
