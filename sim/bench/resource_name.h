#pragma once
// VISA instrument resource names and the one form every spelling of a name
// comes down to. Names compare without case; a board number left out is 0;
// "::INSTR" may be left out; numbers are compared as numbers (a USB maker and
// model in hexadecimal "0x..." or decimal). By interface:
//
//   VXI[board]::LA[::INSTR]
//   GPIB-VXI[board]::LA[::0][::INSTR]       (a secondary 0 as none: clients that
//                                            spell it as a GPIB name add one)
//   GPIB[board]::primary[::secondary][::INSTR]   (secondary 0 is the same as none)
//   USB[board]::maker::model::serial[::interface][::INSTR]   (interface 0 as none)
//   TCPIP[board]::host[::device][::INSTR]   (device inst0 as none)
//   PXI[bus]::device[::function][::INSTR]   (function 0 as none)
//   ASRL[board]::INSTR
//
// Any other name (another resource class, an interface not listed, a part that
// is no number where one belongs) stands for itself, compared without case.

#include <string>
#include <string_view>

namespace tk6v::sim {

// The key under which two spellings of the same resource meet.
std::string canonicalResourceName(std::string_view name);

} // namespace tk6v::sim
