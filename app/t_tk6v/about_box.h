#pragma once
// The about panel: the driver revision, the program's version and the line of
// the math library the program checks (app/t_tk6v/math_library.h), with its
// checksum verdict.

#include "app/t_tk6v/math_library.h"

inline constexpr const char* kProgramVersion = "1.7.1";

// Fills DRVR_VERSION, SOFT_VERSION and CERT_MSG, which says what was found of
// the library, or that nothing was; warns in a popup when the library's
// embedded checksum does not match.
void fillAboutPanel();
