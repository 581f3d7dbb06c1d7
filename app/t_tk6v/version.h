#pragma once
// "p_tk6v --version": the program's version and the line of the math library
// the about box would show, for a look at an installed program without a display.

#include <cstdio>

// Prints "p_tk6v <version>", the math library's line and the file checked (UTF-8)
// to out; a checksum that does not match is warned about on err. Returns 0.
int printVersion(std::FILE* out, std::FILE* err);
