#pragma once
// The ТК6В module at register level: the registers of its slot window, the
// relays they drive, the EEPROM lines behind RGEE and the four converters. The
// carrier side (SlotAcquisition) asks it for results at given instants; the
// module keeps what its inputs were since the oldest result still to come, so
// results can be worked out lazily when the carrier is asked for them.

#include "sim/module/analog_front_end.h"
#include "sim/module/module_config.h"
#include "sim/module/registers.h"
#include "sim/module/serial_eeprom.h"
#include "sim/module/trace.h"
#include "sim/module/two_wire_bus.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tk6v::sim {

// Instants and durations in carrier ticks of 16 MHz.
using Ticks = std::int64_t;
Ticks ticksNow();                   // tk6v::clock::current() in ticks
Ticks toTicks(clock::Duration d);   // whole ticks that have passed
clock::Duration fromTicks(Ticks t); // the least time holding t ticks

enum class BusResult : std::uint8_t {
    ok,
    misaligned, // odd byte offset
    unmapped,   // beyond the module's register window
};

struct RegisterFault {
    bool ignoreWrites = false;   // the register does not take what is written
    std::uint16_t stuckHigh = 0; // bits that are always 1
    std::uint16_t stuckLow = 0;  // bits that are always 0
};

struct ModuleFaults {
    std::array<RegisterFault, reg::kWindowBytes / 2> registers{};
    RegisterFault& at(std::uint32_t offset) { return registers.at(offset / 2); }
    const RegisterFault& at(std::uint32_t offset) const { return registers.at(offset / 2); }
    bool conversionsStall = false; // the converters never finish a result
};

// How the module converts, as its registers say at the start of an acquisition.
struct ConversionSetup {
    Ticks conversionTicks = 0; // one conversion
    int summed = 1;            // conversions summed into one result
    bool singleResult = false; // the module stops by itself after one result
};

using RawSample = std::array<std::uint32_t, kChannels>;

class Module {
public:
    // A relay needs this long after a source change before its contacts carry
    // the new source; conversions meanwhile see an open input.
    static constexpr Ticks kRelaySettleTicks = reg::clk::kTicksPerSecond / 200; // 5 ms

    explicit Module(const ModuleConfig& config);

    BusResult in16(std::uint32_t offset, std::uint16_t& value);
    BusResult out16(std::uint32_t offset, std::uint16_t value);

    // Power-on state: no source connected, ranges 0, divider 1, RGsum 1, mask 0,
    // status clear, both EEPROM lines released.
    void powerOn();

    // The calibrator voltage, applied to all four external inputs at once;
    // with a settling time the inputs keep the level they had until it passed.
    void setInputVoltage(double volts, Ticks settling = 0);
    double inputVoltage() const;

    std::uint8_t modelCode() const { return modelCode_; }
    void setModelCode(std::uint8_t code) { modelCode_ = code; }
    // Changes take effect for conversions not yet worked out.
    AnalogConfig& analog() { return frontEnd_.config(); }
    const AnalogConfig& analog() const { return frontEnd_.config(); }
    SerialEeprom& eeprom() { return eeprom_; }
    const SerialEeprom& eeprom() const { return eeprom_; }
    ModuleFaults& faults() { return faults_; }

    // Register accesses are recorded into trace while one is set.
    void setTrace(Trace* trace) { trace_ = trace; }

    // The value a register holds as the hardware uses it (faults applied);
    // for write-only registers, what was last written.
    std::uint16_t registerValue(std::uint32_t offset) const;

    // --- the carrier side
    ConversionSetup conversionSetup() const;
    // The result whose last conversion ends at `end`: per channel the sum of
    // setup.summed conversions as a 23-bit two's-complement code. Latches the
    // overload fault when a conversion saturated.
    RawSample convertResult(Ticks end, const ConversionSetup& setup);
    void latchFault(std::uint16_t code);
    // Inputs before t stay needed for results still to come; nullopt: none.
    void holdInputsFrom(std::optional<Ticks> t);

private:
    struct InputState {
        Ticks from = 0;
        std::uint16_t com1 = 0;
        double volts = 0.0;
        Ticks settledAt = 0;      // the source relays carry the selected source from here on
        double voltsBefore = 0.0; // the external level until voltsFrom
        Ticks voltsFrom = std::numeric_limits<Ticks>::min();
    };
    void recordInput(std::uint16_t com1, double volts, std::optional<Ticks> settling = std::nullopt);
    const InputState& inputAt(Ticks t) const;
    double channelInput(const InputState& state, Ticks t, int channel) const;
    std::uint16_t applyFaults(std::uint32_t offset, std::uint16_t value) const;
    void writeEe(std::uint16_t value);
    void prune();

    std::uint8_t modelCode_;
    AnalogFrontEnd frontEnd_;
    SerialEeprom eeprom_;
    TwoWireBitDecoder bus_;
    ModuleFaults faults_;
    Trace* trace_ = nullptr;

    std::uint16_t com1_ = 0;
    std::uint16_t com2_ = 0;
    std::uint16_t int_ = 0;
    std::uint16_t stat_ = 0;
    std::uint16_t ee_ = 0;
    bool eeLatch_ = true;
    std::uint16_t sum_ = 1;

    std::vector<InputState> inputs_;
    std::optional<Ticks> heldFrom_;
};

} // namespace tk6v::sim
