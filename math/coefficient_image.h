#pragma once
// The module's 104-byte coefficient image and the gain windows: one copy for
// the driver, the module model and the bench tool. Word 0 is the validity
// marker 1, word 1 + p + 2r + 6c the gain of channel c, range index r and
// polarity p (0 for codes >= 0) as a little-endian single, word 25 spare; the
// same order as GainCoeffs. Header only: nothing of it is exported by the
// math library.

#include <cstddef>
#include <cstdint>

namespace tk6v::coeff {

inline constexpr int kChannels = 4;
inline constexpr int kRanges = 3;
inline constexpr int kPolarities = 2;

inline constexpr std::size_t kImageBytes = 104;
inline constexpr std::size_t kMarkerWord = 0;
inline constexpr std::uint32_t kValidMarker = 1;
inline constexpr std::size_t kSpareWord = 25;

constexpr std::size_t gainWord(int channel, int range, int polarity) {
    return static_cast<std::size_t>(1 + polarity + 2 * range + 6 * channel);
}
static_assert(gainWord(kChannels - 1, kRanges - 1, kPolarities - 1) + 1 == kSpareWord);
static_assert((kSpareWord + 1) * 4 == kImageBytes);

// The plausible gains of the 10 V range, [2^-10, 1.625 * 2^-10] volts per code,
// and the default; the 1 V and 0.1 V ranges divide them by 10 and 100.
inline constexpr double kGainLow10V = 0.0009765625;
inline constexpr double kGainHigh10V = 0.0015869140625;
inline constexpr double kDefaultGain10V = 0.0013427734375;
inline constexpr double kRangeDivisor[kRanges] = {100.0, 10.0, 1.0};

constexpr double gainLow(int range) {
    return kGainLow10V / kRangeDivisor[range];
}
constexpr double gainHigh(int range) {
    return kGainHigh10V / kRangeDivisor[range];
}
constexpr double defaultGain(int range) {
    return kDefaultGain10V / kRangeDivisor[range];
}
// Written so that a NaN is never plausible.
constexpr bool plausibleGain(double gain, int range) {
    return gain >= gainLow(range) && gain <= gainHigh(range);
}

} // namespace tk6v::coeff
