#pragma once
// The about panel: the driver revision, the program's version and the line of
// the math library found from the current directory, with its checksum verdict.

inline constexpr const char* kProgramVersion = "1.7.1";
inline constexpr const char* kMathLibraryFile = "libvortk6v_math.so";

// Fills DRVR_VERSION, SOFT_VERSION and, when the library is found with an
// embedded checksum, CERT_MSG; warns in a popup when that checksum does not match.
void fillAboutPanel();
