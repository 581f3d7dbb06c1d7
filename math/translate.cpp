// Raw codes to volts, and the gain coefficients that would give a known voltage.

#include "math/in_place.h"
#include "math/vortk6v_math.h"

#include <cstring>
#include <limits>

namespace {

using tk6v::math::Codes;
using tk6v::math::DoublePair;
using tk6v::math::kChannels;
using tk6v::math::Sample;
using tk6v::math::VoltFactors;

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

#if defined(__x86_64__)

// From this many samples (8 MiB of doubles, a quarter of a large last-level
// cache) the block would not stay cached for the caller anyway: its doubles
// are streamed to memory.
constexpr std::size_t kStreamingSamples = std::size_t{1} << 18;

bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

void convertToVolts(const VoltFactors& factors, void* data, std::size_t count) {
    using tk6v::math::Stores;
    const bool stream = count >= kStreamingSamples && tk6v::math::streamable(data);
    if (hasAvx2()) {
        if (stream)
            tk6v::math::voltsInPlaceAvx2<Stores::Streaming>(factors, data, count);
        else
            tk6v::math::voltsInPlaceAvx2<Stores::Cached>(factors, data, count);
    } else if (stream) {
        tk6v::math::voltsInPlaceSse2<Stores::Streaming>(factors, data, count);
    } else {
        tk6v::math::voltsInPlaceSse2<Stores::Cached>(factors, data, count);
    }
}

#else

void convertToVolts(const VoltFactors& f, void* data, std::size_t count) {
    tk6v::math::widenInPlace(data, static_cast<int32_t>(count), [&](Codes codes) {
        double v[kChannels];
        for (std::size_t c = 0; c < kChannels; ++c) {
            const double x = static_cast<double>(codes[c]);
            v[c] = x * (x >= 0.0 ? f.positive[c] : f.negative[c]) - f.zero[c];
        }
        return Sample{DoublePair{v[0], v[1]}, DoublePair{v[2], v[3]}};
    });
}

#endif

} // namespace

extern "C" int32_t vortk6vMath_translateResults(const TranslateParams* params, const GainCoeffs* coeffs, void* data,
                                                int32_t count) {
    if (count <= 0)
        return 0;

    // Factors per channel, taken once per call.
    tk6v::math::VoltFactors factors;
    for (std::size_t c = 0; c < kChannels; ++c) {
        if (!convertible(*params, c)) {
            factors.positive[c] = factors.negative[c] = factors.zero[c] = kNaN;
            continue;
        }
        const int32_t r = params->range[c];
        const double sum = static_cast<double>(params->sumCount);
        factors.positive[c] = static_cast<double>(coeffs->gain[c][r][kPositive]) / sum;
        factors.negative[c] = static_cast<double>(coeffs->gain[c][r][kNegative]) / sum;
        factors.zero[c] = params->zero[c][r];
    }
    convertToVolts(factors, data, static_cast<std::size_t>(count));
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
