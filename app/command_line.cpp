/*
 * Turns the program's arguments into ProgramOptions in stages. The cli library reads them against
 * kOptions, then help or bad usage is answered, and then operands are refused. A set exit tells
 * the caller to end with that code; otherwise the backend word is passed on.
 */
#include "app/command_line.h"

#include "platform/cli/command_line.h"

namespace tk6v::app {

namespace {

constexpr cli::Option kOptions[] = {{"backend", 0, "sim|system"}};
const cli::Program kProgram{"p_tk6v", "p_tk6v [--backend sim|system]", kOptions};

// This text and the usage line in kProgram repeat kOptions by hand, so a new option has to be
// added to each.
constexpr const char* kHelp = R"(usage: p_tk6v [--backend sim|system]

The test and calibration program of the TK6V module: calibration, measurement,
self-test and verification on the panels, the protocol in the working directory.

options:
  --backend sim|system   the simulated bench (sim, the default) or the VISA and
                         carrier libraries installed on the machine (system);
                         without it, TK6V_BACKEND says the same
  -h, --help             this text
  --version              the version

Bad usage exits 2; a start that cannot be made ends with 255 and one line why.
)";

} // namespace

ProgramOptions readCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const cli::Reading reading = cli::Reading::of(kProgram, args);
    ProgramOptions options;
    // The version answer names the math library too, which only the program knows.
    if (reading.outcome == cli::Reading::Outcome::Version) {
        options.version = true;
        return options;
    }
    options.exit = cli::answer(kProgram, reading, out, err, [](std::ostream& o) { o << kHelp; });
    if (options.exit)
        return options;
    // Only the first operand is named in the message, so "a b" reports "a".
    if (!reading.line.operands().empty()) {
        options.exit = cli::badUsage(kProgram, "unexpected argument \"" + reading.line.operands()[0] + "\"", err);
        return options;
    }
    options.backend = reading.line.value("backend");
    return options;
}

} // namespace tk6v::app
