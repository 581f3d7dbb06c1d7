#pragma once
// One case of the per-cent tolerance check: its arguments, verdict and both texts.

#include <cstdint>
#include <ostream>

struct ProcCase {
    const char* name;
    double normValue;
    double reference;
    double value;
    double limitPct;
    int32_t result;
    const char* limitText;
    const char* errorText;
};

inline void PrintTo(const ProcCase& c, std::ostream* os) {
    *os << c.name;
}
