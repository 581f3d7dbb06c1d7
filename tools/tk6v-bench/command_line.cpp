/*
 * Turns the program's command line into an argument list for run and returns its exit code. The
 * shared cli reader parses the options first, and cli::answer may settle the call before any
 * command runs. What remains is rebuilt in the fixed form run expects, and a usage failure there
 * adds the synopsis on err.
 */
#include "tools/tk6v-bench/command_line.h"

#include "platform/cli/command_line.h"
#include "tools/tk6v-bench/commands.h"

namespace tk6v::benchtool {

namespace {

constexpr cli::Option kOptions[] = {{"bench", 0, "FILE"}, {"state", 0, "FILE"}};
constexpr const char* kHint = " (tk6v-bench help lists the commands)";
const cli::Program kProgram{"tk6v-bench", "tk6v-bench [--bench FILE] [--state FILE] COMMAND [ARGUMENTS]", kOptions};

} // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const cli::Reading reading = cli::Reading::of(kProgram, args);
    // Every usage error reads as the commands' own do.
    if (reading.outcome == cli::Reading::Outcome::BadUsage)
        return cli::badUsage(kProgram, reading.error + kHint, err);
    const auto help = [&](std::ostream& o) { run({"help"}, o, err); };
    if (auto exit = cli::answer(kProgram, reading, out, err, help))
        return *exit;
    // run takes options only ahead of the command, so they go in first: --state S --bench B show
    // becomes --bench B --state S show.
    std::vector<std::string> ordered;
    for (const char* name : {"bench", "state"})
        if (auto file = reading.line.value(name)) {
            ordered.push_back("--" + std::string(name));
            ordered.push_back(*file);
        }
    ordered.insert(ordered.end(), reading.line.operands().begin(), reading.line.operands().end());
    const int exit = run(ordered, out, err);
    if (exit == kExitUsage)
        err << "usage: " << kProgram.synopsis << '\n';
    return exit;
}

} // namespace tk6v::benchtool
