// Raw codes to volts, and the gain coefficients that would give a known voltage.

#include "math/in_place.h"
#include "math/vortk6v_math.h"

#include <cstring>
#include <limits>

namespace {

using tk6v::math::Codes;
using tk6v::math::DoublePair;
using tk6v::math::highPair;
using tk6v::math::kChannels;
using tk6v::math::lowPair;
using tk6v::math::Sample;

constexpr int32_t kRangeCount = 3;
constexpr int kPositive = 0;
constexpr int kNegative = 1;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A range index outside the tables (the driver's range code 0 gives -1) or a
// summed count below one has no defined conversion; such channels come out NaN
// rather than reading past the tables or dividing by zero.
bool convertible(const TranslateParams& params, std::size_t channel) {
    const int32_t r = params.range[channel];
    return params.sumCount >= 1 && r >= 0 && r < kRangeCount;
}

} // namespace

extern "C" int32_t vortk6vMath_translateResults(const TranslateParams* params, const GainCoeffs* coeffs, void* data,
                                                int32_t count) {
    if (count <= 0)
        return 0;

    // Factors per channel, taken once per call.
    double kPos[kChannels];
    double kNeg[kChannels];
    double zero[kChannels];
    for (std::size_t c = 0; c < kChannels; ++c) {
        if (!convertible(*params, c)) {
            kPos[c] = kNeg[c] = zero[c] = kNaN;
            continue;
        }
        const int32_t r = params->range[c];
        const double sum = static_cast<double>(params->sumCount);
        kPos[c] = static_cast<double>(coeffs->gain[c][r][kPositive]) / sum;
        kNeg[c] = static_cast<double>(coeffs->gain[c][r][kNegative]) / sum;
        zero[c] = params->zero[c][r];
    }
    const DoublePair kPosLow{kPos[0], kPos[1]}, kPosHigh{kPos[2], kPos[3]};
    const DoublePair kNegLow{kNeg[0], kNeg[1]}, kNegHigh{kNeg[2], kNeg[3]};
    const DoublePair zeroLow{zero[0], zero[1]}, zeroHigh{zero[2], zero[3]};

    // v * k - z with the gain of the code's polarity, chosen without a branch.
    tk6v::math::widenInPlace(data, count, [&](Codes codes) {
        const DoublePair low = lowPair(codes);
        const DoublePair high = highPair(codes);
        return Sample{low * (low >= 0.0 ? kPosLow : kNegLow) - zeroLow,
                      high * (high >= 0.0 ? kPosHigh : kNegHigh) - zeroHigh};
    });
    return 0;
}

extern "C" int32_t vortk6vMath_translateResultsTech(const TranslateParams* params, const void* /*reserved*/, void* data,
                                                    int32_t count) {
    if (count <= 0)
        return 0;

    // The reference voltage sits in the last double of the buffer, behind the codes;
    // it is read before anything is written.
    double reference = 0.0;
    const std::size_t last = static_cast<std::size_t>(count) * kChannels - 1;
    std::memcpy(&reference, static_cast<const unsigned char*>(data) + last * sizeof(double), sizeof reference);

    // sumCount * (X + zero) per channel; the gain is that over the code.
    double numerator[kChannels];
    for (std::size_t c = 0; c < kChannels; ++c) {
        numerator[c] = convertible(*params, c)
                           ? static_cast<double>(params->sumCount) * (reference + params->zero[c][params->range[c]])
                           : kNaN;
    }

    tk6v::math::widenInPlace(data, count, [&](Codes codes) {
        double gains[kChannels];
        for (std::size_t c = 0; c < kChannels; ++c) {
            // No gain turns a code of 0 into a voltage: NaN, not an infinite gain.
            gains[c] = codes[c] == 0 ? kNaN : numerator[c] / static_cast<double>(codes[c]);
        }
        return Sample{DoublePair{gains[0], gains[1]}, DoublePair{gains[2], gains[3]}};
    });
    return 0;
}
