/*
 * Keeps one chronological list of register accesses and carrier calls, and filters or prints it on
 * request. Both record() overloads append to the same vector, so the order between the two kinds
 * can be read only from entries(). The filtering queries return copies, which later record() or
 * clear() calls leave untouched.
 */
#include "sim/module/trace.h"

#include <cstdio>

namespace tk6v::sim {

namespace {

// Merges the lambdas' call operators into one overload set for std::visit; an entry type that no
// lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

std::string describe(const TraceEntry& entry) {
    return std::visit(
        Overloaded{
            [](const RegisterAccess& a) {
                char text[32];
                // The longest text, "W 4294967295 0xFFFF", is 19 characters plus the terminator,
                // so 32 bytes never truncate.
                std::snprintf(text, sizeof text, "%c %u 0x%04X", a.kind == RegisterAccess::Kind::write ? 'W' : 'R',
                              static_cast<unsigned>(a.offset), static_cast<unsigned>(a.value));
                return std::string(text);
            },
            [](const CarrierCall& c) { return c.name + "(" + c.arguments + ") -> " + std::to_string(c.status); },
        },
        entry);
}

void Trace::record(const RegisterAccess& access) {
    entries_.emplace_back(access);
}

void Trace::record(CarrierCall call) {
    entries_.emplace_back(std::move(call));
}

std::vector<RegisterAccess> Trace::registerAccesses() const {
    std::vector<RegisterAccess> out;
    for (const auto& e : entries_)
        if (const auto* a = std::get_if<RegisterAccess>(&e))
            out.push_back(*a);
    return out;
}

std::vector<RegisterAccess> Trace::accessesTo(std::uint32_t offset) const {
    std::vector<RegisterAccess> out;
    for (const auto& e : entries_)
        if (const auto* a = std::get_if<RegisterAccess>(&e); a && a->offset == offset)
            out.push_back(*a);
    return out;
}

std::vector<CarrierCall> Trace::carrierCalls() const {
    std::vector<CarrierCall> out;
    for (const auto& e : entries_)
        if (const auto* c = std::get_if<CarrierCall>(&e))
            out.push_back(*c);
    return out;
}

} // namespace tk6v::sim
