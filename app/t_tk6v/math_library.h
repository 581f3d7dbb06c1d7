#pragma once
// The math library as the program checks it: looked up by name in the current
// directory, then in the directory the loader took it from, then along the
// machine's search path; the first file found is checked against its embedded
// checksum and described in one line, the line of the about box.

#include <string>
#include <vector>

inline constexpr const char* kMathLibraryFile = "libvortk6v_math.so";

struct MathLibraryCheck {
    std::string path;             // the file checked, Windows-1251; empty when none was found
    std::string line;             // what the about box shows of it, Windows-1251; never empty
    bool checksumDiffers = false; // its embedded checksum does not match: warn first
};

// The directory, in Windows-1251, from which the loader took the math library
// this program runs with; empty when it cannot be told or has no such name.
std::string loadedMathLibraryDirectory();

// Looks for kMathLibraryFile in the given directories in their order (empty
// ones skipped), then along the machine's search path, and checks the first found.
MathLibraryCheck checkMathLibrary(const std::vector<std::string>& directories);

// The check the program makes: from the current directory, then from the loader's.
MathLibraryCheck checkProgramMathLibrary();
