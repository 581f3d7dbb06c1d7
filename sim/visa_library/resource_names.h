#pragma once
// Parsing resource names for a client: the interface, board and class of a
// resource of the bench, and its name as the bench lists it.

#include <string>
#include <string_view>

#include "sim/visa_library/visa_library.h"

namespace tk6v::visa::library {

// The board number and the class ("INSTR") of a name as the bench lists it.
ViUInt16 boardOf(std::string_view canonicalName);
std::string classOf(std::string_view canonicalName);

// viParseRsrcEx; every out-pointer may be null. A name of the standard's
// shape that names no resource of the bench is VI_ERROR_RSRC_NFOUND, any
// other VI_ERROR_INV_RSRC_NAME.
ViStatus parseResource(ViSession rm, ViConstRsrc name, ViUInt16* intfType, ViUInt16* intfNum, ViChar rsrcClass[],
                       ViChar expandedName[], ViChar alias[]);

} // namespace tk6v::visa::library
