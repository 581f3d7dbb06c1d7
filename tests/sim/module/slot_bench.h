#pragma once
// A module in one slot of a carrier, on the manual clock, with helpers that set
// it up the way the driver does.

#include "platform/clock/clock.h"
#include "sim/module/carrier_memory.h"
#include "sim/module/module.h"
#include "sim/module/registers.h"
#include "sim/module/slot_acquisition.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tk6v::sim::testing {

inline std::int32_t signExtend23(std::uint32_t raw) {
    return (raw & 0x400000u) != 0 ? static_cast<std::int32_t>(raw | 0xFF800000u)
                                  : static_cast<std::int32_t>(raw & 0x7FFFFFu);
}

inline std::uint16_t allRanges(std::uint16_t code) {
    return static_cast<std::uint16_t>(code | code << 2 | code << 4 | code << 6);
}

class SlotBench {
public:
    explicit SlotBench(const ModuleConfig& config, std::int32_t carrierBytes = 1 << 20)
        : memory(carrierBytes), module(config), slot(module, memory, 1) {}

    // Relays and ranges as one RGCOM1 write: source pattern (6 bits), one range code for all.
    void select(std::uint16_t pattern, std::uint16_t rangeCode) {
        module.out16(reg::RGCOM1,
                     static_cast<std::uint16_t>(pattern << reg::com1::kSourceShift | allRanges(rangeCode)));
    }
    // Waits out the relays.
    void settle() { clk.advance(fromTicks(Module::kRelaySettleTicks)); }

    // Conversion divider d (12.5 us steps), summed count, single-result flag;
    // the carrier clock and first delay as the driver computes them.
    void configure(int divider, int summed, bool single) {
        module.out16(reg::RGCOM2, static_cast<std::uint16_t>((divider - 1) | (single ? reg::com2::kSingleMode : 0)));
        module.out16(reg::RGsum, static_cast<std::uint16_t>(summed));
        const std::int64_t conversion = divider * reg::clk::kBaseStepTicks;
        slot.setFirstDelay(static_cast<std::int32_t>((summed - 1) * conversion + 399));
        slot.setClock(static_cast<std::int32_t>(summed * conversion));
    }
    void allocate(std::int32_t samples) {
        std::int32_t granted = 0;
        slot.alloc(samples * SlotAcquisition::kBytesPerSample, granted);
    }
    // A block of n results, read after it ended.
    std::vector<RawSample> block(std::int32_t n, int divider, int summed) {
        slot.setMode(SlotAcquisition::kModeBlock);
        slot.setBlockSize(n);
        configure(divider, summed, false);
        slot.start();
        clk.advance(fromTicks(slot.firstDelayTicks() + static_cast<Ticks>(n) * slot.clockTicks()));
        std::vector<RawSample> out(static_cast<std::size_t>(n));
        slot.readBlock(1, n, out.data());
        return out;
    }

    clock::ManualClock clk;
    clock::ScopedClock scoped{clk};
    CarrierMemory memory;
    Module module;
    SlotAcquisition slot;
};

struct Stats {
    double mean = 0.0;
    double sd = 0.0;
};

// Channel c of a block in volts per conversion, through the given gain.
inline Stats channelStats(const std::vector<RawSample>& block, int c, double gain, int summed) {
    double sum = 0.0;
    double sq = 0.0;
    for (const RawSample& s : block) {
        const double v = signExtend23(s[static_cast<std::size_t>(c)]) * gain / summed;
        sum += v;
        sq += v * v;
    }
    const double n = static_cast<double>(block.size());
    const double mean = sum / n;
    return {mean, std::sqrt(std::max(0.0, sq / n - mean * mean) * n / (n - 1))};
}

} // namespace tk6v::sim::testing
