#pragma once
// A record of what crossed the slot: every register access of the module and,
// recorded by the carrier layer, every carrier call with its arguments and
// status, in the order they happened. Tests assert exact sequences on it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tk6v::sim {

struct RegisterAccess {
    enum class Kind : std::uint8_t { read, write };
    std::uint32_t offset = 0;
    Kind kind = Kind::read;
    std::uint16_t value = 0; // the value written, or the value the read returned

    friend bool operator==(const RegisterAccess&, const RegisterAccess&) = default;
};

struct CarrierCall {
    std::string name;      // e.g. "vortuna_m_start"
    std::string arguments; // as text, e.g. "0"
    std::int32_t status = 0;

    friend bool operator==(const CarrierCall&, const CarrierCall&) = default;
};

using TraceEntry = std::variant<RegisterAccess, CarrierCall>;

// "W 14 0x0100", "R 10 0x0000", "vortuna_m_start(0) -> 0"
std::string describe(const TraceEntry& entry);

class Trace {
public:
    void record(const RegisterAccess& access);
    void record(CarrierCall call);

    const std::vector<TraceEntry>& entries() const { return entries_; }
    std::vector<RegisterAccess> registerAccesses() const;
    std::vector<RegisterAccess> accessesTo(std::uint32_t offset) const;
    std::vector<CarrierCall> carrierCalls() const;
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::vector<TraceEntry> entries_;
};

} // namespace tk6v::sim
