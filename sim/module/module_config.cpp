/*
 * Builds module descriptions in two layers, an ideal module on the default gains and a seeded
 * spread laid over it, and packs gains into the byte image kept in the EEPROM. typicalModuleConfig
 * starts from idealModuleConfig, overwrites its analog values and, for a calibrated module, ends
 * with storeCoefficients. The random values come from one generator in a fixed order, so the same
 * seed gives the same module again.
 */
#include "sim/module/module_config.h"

#include <bit>
#include <cstring>
#include <random>

namespace tk6v::sim {

namespace {

// Lowest byte first, whatever the byte order of the host: 0x11223344 at word 2 puts 44 33 22 11
// into bytes 8 to 11.
void putWord(CoefficientImage& image, std::size_t word, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        image[4 * word + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class Uniform {
public:
    explicit Uniform(std::uint64_t seed) : random_(seed) {}
    // Uniform in [-1, 1).
    double symmetric() { return static_cast<double>(random_() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }

private:
    std::mt19937_64 random_;
};

constexpr double kGainSpread = 0.015;        // the largest gain error of a fresh module
constexpr double kPolarityMismatch = 0.0005; // between the two polarities of one range
constexpr double kOffsetLsb = 3.0;           // largest zero offset, in LSB of its range
constexpr double kNoiseLsb = 0.6;            // rms noise per conversion, in LSB
constexpr double kIdealNoiseLsb = 0.3;
constexpr double kClosedInputZero = 2e-6;                     // contact potentials of closed inputs
constexpr double kRefSpread[kRanges] = {0.0003, 0.003, 0.02}; // 0.1 V, 1 V, 10 V reference
constexpr std::uint64_t kNoiseSeedSalt = 0x9E3779B97F4A7C15ull;

} // namespace

CoefficientImage coefficientImage(const GainTable& gains) {
    CoefficientImage image{};
    putWord(image, coeff::kMarkerWord, coeff::kValidMarker);
    // The gains are doubles but the image holds 32-bit floats, so a stored coefficient can differ
    // from the true gain by the rounding.
    for (std::size_t c = 0; c < kChannels; ++c)
        for (std::size_t r = 0; r < kRanges; ++r)
            for (std::size_t p = 0; p < kPolarities; ++p)
                putWord(image, coeff::gainWord(static_cast<int>(c), static_cast<int>(r), static_cast<int>(p)),
                        std::bit_cast<std::uint32_t>(static_cast<float>(gains[c][r][p])));
    putWord(image, coeff::kSpareWord, 0);
    return image;
}

void storeCoefficients(ModuleConfig& config) {
    const CoefficientImage image = coefficientImage(config.analog.gain);
    std::memcpy(config.eeprom.data(), image.data(), image.size());
}

ModuleConfig idealModuleConfig() {
    ModuleConfig config;
    config.eeprom.fill(SerialEeprom::kErased);
    for (std::size_t c = 0; c < kChannels; ++c)
        for (std::size_t r = 0; r < kRanges; ++r) {
            const double lsb = kDefaultGain[r];
            config.analog.gain[c][r] = {lsb, lsb};
            config.analog.noise[c][r] = kIdealNoiseLsb * lsb;
        }
    return config;
}

ModuleConfig typicalModuleConfig(std::uint64_t seed, Calibration calibration) {
    ModuleConfig config = idealModuleConfig();
    Uniform u(seed);
    // Each channel and range takes three draws: gain, polarity mismatch, offset. Adding or
    // reordering a draw changes everything drawn after it for the same seed.
    for (std::size_t c = 0; c < kChannels; ++c)
        for (std::size_t r = 0; r < kRanges; ++r) {
            const double lsb = kDefaultGain[r];
            // A draw of 0.5 gives 1.0075 times the default gain; a mismatch draw of -1 then puts
            // the negative polarity at 0.9995 of that.
            const double gain = lsb * (1.0 + kGainSpread * u.symmetric());
            config.analog.gain[c][r][0] = gain;
            config.analog.gain[c][r][1] = gain * (1.0 + kPolarityMismatch * u.symmetric());
            config.analog.zeroOffset[c][r] = kOffsetLsb * lsb * u.symmetric();
            config.analog.noise[c][r] = kNoiseLsb * lsb;
        }
    for (double& zero : config.analog.closedInputZero)
        zero = kClosedInputZero * u.symmetric();
    config.analog.references.ref01 = kNominalRef01 + kRefSpread[0] * u.symmetric();
    config.analog.references.ref1 = kNominalRef1 + kRefSpread[1] * u.symmetric();
    config.analog.references.ref10 = kNominalRef10 + kRefSpread[2] * u.symmetric();
    config.noiseSeed = seed ^ kNoiseSeedSalt;
    // Has to come after the gain loop, because the image is taken from config.analog.gain as it
    // stands.
    if (calibration == Calibration::stored)
        storeCoefficients(config);
    return config;
}

} // namespace tk6v::sim
