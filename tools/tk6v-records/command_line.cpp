/*
 * Reads the arguments in whatever order the user wrote them and rebuilds them in the fixed order
 * that run in commands.cpp parses by position. Help, version and malformed options are answered
 * before that, and the exit code of run is passed through. An option added to the table is lost
 * unless runCommandLine also copies it into the rebuilt list.
 */
#include "tools/tk6v-records/command_line.h"

#include "platform/cli/command_line.h"
#include "tools/tk6v-records/commands.h"

namespace tk6v::recordstool {

namespace {

// Must equal the code commands.cpp returns for bad arguments, or the usage line below is no longer
// printed after them.
constexpr int kBadUsage = 2;
constexpr cli::Option kOptions[] = {{"database", 0, "SETTING"},
                                    {"output", 'o', "FILE"},
                                    {"csv", 0, ""},
                                    {"json", 0, ""},
                                    {"reissue", 0, ""},
                                    {"within", 0, "DAYS"},
                                    {"name", 0, "NAME"},
                                    {"serial", 0, "SERIAL"},
                                    {"certificate", 0, "NUMBER"},
                                    {"issuer", 0, "ISSUER"},
                                    {"calibrated", 0, "DATE"},
                                    {"due", 0, "DATE"},
                                    {"ppm", 0, "PPM"},
                                    {"floor", 0, "VOLTS"},
                                    {"k", 0, "K"}};
// The lab commands' options, handed on as "--name value" after the operands.
constexpr const char* kValueOptions[] = {"within",     "name", "serial", "certificate", "issuer",
                                         "calibrated", "due",  "ppm",    "floor",       "k"};
const cli::Program kProgram{"tk6v-records", "tk6v-records [--database SETTING] COMMAND [ARGUMENTS]", kOptions};

} // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const cli::Reading reading = cli::Reading::of(kProgram, args);
    // Help is produced by the help command itself, so both ways of asking print the same text.
    const auto help = [&](std::ostream& o) { run({"help"}, o, err); };
    if (auto exit = cli::answer(kProgram, reading, out, err, help))
        return *exit;
    const cli::CommandLine& line = reading.line;
    if (line.has("csv") && line.has("json"))
        return cli::badUsage(kProgram, "--csv and --json exclude each other", err);
    // The commands read: [--database SETTING] COMMAND OPERANDS [--OPTION VALUE...] [--reissue]
    // [--csv|--json] [-o FILE].
    std::vector<std::string> ordered;
    // Goes first because run looks for --database at the first position and nowhere else.
    if (auto setting = line.value("database")) {
        ordered.push_back("--database");
        ordered.push_back(*setting);
    }
    // Operands precede their options: "-o a.pdf certificate 7" becomes "certificate 7 -o a.pdf".
    ordered.insert(ordered.end(), line.operands().begin(), line.operands().end());
    // Options are copied whatever the command is; refusing those that do not fit is left to its
    // argument checks, so "modules --within 5" ends as "modules takes no arguments".
    for (const char* name : kValueOptions)
        if (auto value = line.value(name)) {
            ordered.push_back("--" + std::string(name));
            ordered.push_back(*value);
        }
    if (line.has("reissue"))
        ordered.push_back("--reissue");
    // The format must come before -o, since export expects it right after the session number.
    for (const char* format : {"csv", "json"})
        if (line.has(format))
            ordered.push_back("--" + std::string(format));
    if (auto file = line.value("output")) {
        ordered.push_back("-o");
        ordered.push_back(*file);
    }
    const int exit = run(ordered, out, err);
    if (exit == kBadUsage)
        err << "usage: " << kProgram.synopsis << '\n';
    return exit;
}

} // namespace tk6v::recordstool
