#pragma once
// The "module" entry of a bench file: which module model, its analog truth and
// what its EEPROM holds when the bench is first opened.

#include "platform/json/fields.h"
#include "sim/module/module_config.h"

namespace tk6v::sim {

ModuleConfig parseModule(const json::Fields& module);

} // namespace tk6v::sim
