#pragma once
// The EEPROM contents of a bench or state file: a text of hexadecimal digits,
// two a byte.

#include "platform/json/fields.h"
#include "sim/bench/world.h"

#include <string>

namespace tk6v::sim {

// All 256 bytes, or, unless exact, the first bytes with the rest erased; a
// wrong text throws json::FieldError naming the field.
EepromImage eepromHex(const json::Fields& fields, const std::string& key, bool exact);

} // namespace tk6v::sim
