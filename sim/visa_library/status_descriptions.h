#pragma once
// viStatusDesc: the name and meaning of each completion and error code this
// VISA returns; any other code is VI_WARN_UNKNOWN_STATUS with a text naming it.

#include "sim/visa_library/visa_library.h"

namespace tk6v::visa::library {

ViStatus describeStatus(ViStatus status, ViChar desc[]);

} // namespace tk6v::visa::library
