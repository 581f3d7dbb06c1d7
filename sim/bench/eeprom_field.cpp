#include "sim/bench/eeprom_field.h"

#include <charconv>

namespace tk6v::sim {

EepromImage eepromHex(const json::Fields& fields, const std::string& key, bool exact) {
    constexpr std::size_t kDigits = 2 * SerialEeprom::kSize;
    const json::Fields f = fields.member(key);
    const std::string s = f.asString();
    if (exact ? s.size() != kDigits : (s.size() > kDigits || s.size() % 2 != 0))
        f.failHere(std::string("expected ") + (exact ? "" : "at most ") + std::to_string(kDigits) +
                   " hexadecimal digits, two a byte, found " + std::to_string(s.size()) + " characters");
    EepromImage image{};
    image.fill(SerialEeprom::kErased);
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
        // Two digits exactly: from_chars takes no sign or prefix for an unsigned byte.
        const char* const pair = s.data() + 2 * i;
        const auto [end, error] = std::from_chars(pair, pair + 2, image[i], 16);
        if (error != std::errc() || end != pair + 2)
            f.failHere("not a hexadecimal digit at character " + std::to_string(2 * i + 1 + (end - pair)));
    }
    return image;
}

} // namespace tk6v::sim
