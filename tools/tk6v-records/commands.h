#pragma once
// tk6v-records: the modules, their histories, certificates and exports, read
// from the same records database the program writes.

#include <ostream>
#include <string>
#include <vector>

namespace tk6v::recordstool {

// Runs one command line (without the program name); the exit code: 0 done,
// 1 a module, session or database that is not there, 2 bad arguments.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tk6v::recordstool
