#pragma once
// p_tk6v's command line: --backend sim|system (or TK6V_BACKEND), -h/--help,
// --version. Nothing else is taken: an unknown option or an operand is refused.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tk6v::app {

struct ProgramOptions {
    std::optional<int> exit;            // set: the program ends here with this code
    std::optional<std::string> backend; // the word of --backend, when given
    bool version = false;               // --version: the program's and the math library's lines
};

// args without the program name. Help and version go to out; a bad usage puts
// its reason and the usage line on err and ends with 2.
ProgramOptions readCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tk6v::app
