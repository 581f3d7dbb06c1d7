#pragma once
// tk6v-records' command line as users write it (options anywhere, "--opt=value",
// "--", -h/--help, --version), handed to the commands in the one order they read.

#include <ostream>
#include <string>
#include <vector>

namespace tk6v::recordstool {

// args without the program name; the exit code of the commands, or 2 after a
// bad usage with the usage line on err.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tk6v::recordstool
