#pragma once
// The converters of the four channels: a true gain per range and polarity, a
// zero offset per range, gaussian noise per conversion from a seeded generator
// (repeatable runs), quantisation to one LSB of the true gain and saturation at
// the 14-bit limits of one conversion.

#include "sim/module/module_config.h"

#include <cstdint>
#include <random>

namespace tk6v::sim {

struct Conversion {
    std::int32_t code = 0;
    bool saturated = false;
};

class AnalogFrontEnd {
public:
    AnalogFrontEnd(const AnalogConfig& config, std::uint64_t seed);

    // One conversion of `volts` at the channel's input in the given range index
    // (0..2); a range index outside that (range code 0) connects no attenuator,
    // so the converter sees nothing and gives code 0.
    Conversion convert(int channel, int rangeIndex, double volts);

    AnalogConfig& config() { return config_; }
    const AnalogConfig& config() const { return config_; }

private:
    double gaussian();

    AnalogConfig config_;
    std::mt19937_64 random_;
    bool hasSpare_ = false;
    double spare_ = 0.0;
};

} // namespace tk6v::sim
