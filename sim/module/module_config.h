#pragma once
// What makes one simulated ТК6В module: its model code, the analog truth of its
// four channels (gains, zero offsets, noise, internal references) and the
// contents of its EEPROM. The bench builds modules from this and stores it.

#include "math/coefficient_image.h"
#include "sim/module/serial_eeprom.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tk6v::sim {

using coeff::kChannels;
inline constexpr int kRanges = 3;     // range index 0 = 0.1 V, 1 = 1 V, 2 = 10 V
inline constexpr int kPolarities = 2; // 0: codes of zero and above, 1: negative codes

// The driver's default coefficients, in volts per code of one conversion. One
// conversion is a signed 14-bit count of true-gain LSBs: at the default 10 V
// coefficient 10 V is about 7450 codes and the range saturates near 11 V.
inline constexpr double kDefaultGain10V = coeff::kDefaultGain10V;
inline constexpr float kDefaultGain[kRanges] = {static_cast<float>(coeff::defaultGain(0)),
                                                static_cast<float>(coeff::defaultGain(1)),
                                                static_cast<float>(coeff::defaultGain(2))};
inline constexpr std::int32_t kConversionMin = -8192; // one conversion saturates here
inline constexpr std::int32_t kConversionMax = 8191;

// The nominal internal references, the middles of the self-test windows.
inline constexpr double kNominalRef10 = 9.445;
inline constexpr double kNominalRef1 = 0.96;
inline constexpr double kNominalRef01 = 0.0955;

using GainTable = std::array<std::array<std::array<double, kPolarities>, kRanges>, kChannels>;
using RangeTable = std::array<std::array<double, kRanges>, kChannels>;

struct References {
    double ref10 = kNominalRef10; // volts seen through SRC_REF10
    double ref1 = kNominalRef1;   // SRC_REF1
    double ref01 = kNominalRef01; // SRC_REF01
};

struct AnalogConfig {
    GainTable gain{};        // true volts per code of one conversion, [channel][range][polarity]
    RangeTable zeroOffset{}; // volts the channel adds to its input, [channel][range]
    RangeTable noise{};      // rms volts of noise per conversion, [channel][range]
    References references;
    std::array<double, kChannels> closedInputZero{}; // volts a closed input presents
};

struct ModuleConfig {
    std::uint8_t modelCode = 1;
    AnalogConfig analog;
    SerialEeprom::Image eeprom{}; // set to erased by the helpers below
    std::uint64_t noiseSeed = 1;
};

// The coefficient image (math/coefficient_image.h) of a gain table.
inline constexpr std::size_t kCoefficientImageBytes = coeff::kImageBytes;
using CoefficientImage = std::array<std::uint8_t, kCoefficientImageBytes>;
CoefficientImage coefficientImage(const GainTable& gains);

// Every channel on the default gains, no offsets, a quiet LSB-sized noise,
// nominal references, erased EEPROM.
ModuleConfig idealModuleConfig();

enum class Calibration : std::uint8_t { stored, erased };
// A module as the bench meets them: gains up to about 1.5 % off the default
// coefficient (enough that an uncalibrated module misses the permissible error
// on some channels), offsets of some LSB, noise far inside every permissible
// error, references inside the self-test windows. Calibration::stored puts the
// coefficient image of the true gains into the EEPROM.
ModuleConfig typicalModuleConfig(std::uint64_t seed, Calibration calibration = Calibration::stored);

// Writes the coefficient image of config.analog.gain to EEPROM addresses 0..103.
void storeCoefficients(ModuleConfig& config);

} // namespace tk6v::sim
