// The command lines of the built programs, each run as a user runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The exit code starts at -1, which no program can return here, as real codes arrive as 0 to 255.
// A run that could not be started, or whose status is no normal exit, therefore fails whatever a
// case expects.
struct ProgramRun {
    int exit = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any text. Inside single quotes the shell takes everything literally
// except the quote itself, so that one closes the string, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// No display and no platform named: help, version and usage need neither.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    // The process id keeps test processes that run side by side from writing to the same file.
    // Runs within one process reuse the name one after the other.
    const std::filesystem::path errFile =
        std::filesystem::temp_directory_path() / ("tk6v-programs-" + std::to_string(::getpid()) + ".err");
    // The three variables are removed for the child alone, so the result does not depend on the
    // desktop the tests run in, and the test process keeps its own environment.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + quoted(program);
    for (const std::string& a : args)
        command += " " + quoted(a);
    // popen carries standard output only. Sending standard error to a file keeps the two apart and
    // spares reading two pipes at once.
    command += " 2>" + quoted(errFile.string());
    ProgramRun r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char chunk[4096];
    // Reads until the end of the output before closing, since a program still writing to a closed
    // pipe would be ended by a signal.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        r.out.append(chunk, n);
    // pclose waits for the command to end, so the error file is complete when it is read below. It
    // returns a wait status, not an exit code: the code has to be taken out with the macros.
    const int status = ::pclose(pipe);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ostringstream err;
    // Inserting an empty file sets the stream's fail bit, as no character was moved, but str()
    // still gives the empty text that a silent program should have.
    err << std::ifstream(errFile).rdbuf();
    r.err = err.str();
    std::filesystem::remove(errFile);
    return r;
}

struct ProgramCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int exit;
    std::string outStart; // what standard output starts with
    std::string err;      // standard error, whole
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramCommandLine : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramCommandLine, AnswersAsUsersExpect) {
    const ProgramCase& c = GetParam();
    const ProgramRun r = runProgram(c.program, c.args);
    EXPECT_EQ(r.exit, c.exit) << r.err;
    // An output shorter than the expected start makes substr return less, and the comparison
    // fails. An empty start would match anything, so it is taken to mean no output at all and
    // tested separately below.
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart) << r.out;
    if (c.outStart.empty()) {
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
}

// A std::string and not a bare literal, so that the cases can join it to other literals with +.
const std::string kVersion = TK6V_EXPECTED_VERSION;
const std::string kProgramUsage = "usage: p_tk6v [--backend sim|system]\n";
const std::string kCrcUsage = "usage: tk6v-crc stamp|check|crc FILE\n";
const std::string kBenchUsage = "usage: tk6v-bench [--bench FILE] [--state FILE] COMMAND [ARGUMENTS]\n";
const std::string kRecordsUsage = "usage: tk6v-records [--database SETTING] COMMAND [ARGUMENTS]\n";

// Exit codes follow one scheme: 0 for help and version, 2 for a wrong command line, 1 for a file
// or database that cannot be opened. A 2 comes with the usage line after the reason, the others do
// not. "--backend real" is well formed but names no backend, so it ends with 255 and the reason
// alone. Options may follow the command and take their value as a separate word or after "=", and
// after "--" the word "-missing" is a file name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramCommandLine,
    ::testing::Values(
        ProgramCase{"ProgramVersion", TK6V_P_TK6V, {"--version"}, 0, "p_tk6v " + kVersion + "\n", ""},
        ProgramCase{"ProgramHelp", TK6V_P_TK6V, {"--help"}, 0, kProgramUsage, ""},
        ProgramCase{"ProgramLetterHelp", TK6V_P_TK6V, {"-h"}, 0, kProgramUsage, ""},
        ProgramCase{"ProgramHelpAfterBackend", TK6V_P_TK6V, {"--backend", "system", "-h"}, 0, kProgramUsage, ""},
        ProgramCase{"ProgramUnknownOption",
                    TK6V_P_TK6V,
                    {"--verbose"},
                    2,
                    "",
                    "p_tk6v: unknown option \"--verbose\"\n" + kProgramUsage},
        ProgramCase{"ProgramBackendWithoutWord",
                    TK6V_P_TK6V,
                    {"--backend"},
                    2,
                    "",
                    "p_tk6v: --backend needs a value (sim|system)\n" + kProgramUsage},
        ProgramCase{"ProgramOperand",
                    TK6V_P_TK6V,
                    {"tk6v.log"},
                    2,
                    "",
                    "p_tk6v: unexpected argument \"tk6v.log\"\n" + kProgramUsage},
        ProgramCase{"ProgramBackendNamingNone",
                    TK6V_P_TK6V,
                    {"--backend", "real"},
                    255,
                    "",
                    "p_tk6v: --backend: \"real\" is neither sim nor system\n"},
        ProgramCase{"CrcVersion", TK6V_CRC_TOOL, {"--version"}, 0, "tk6v-crc " + kVersion + "\n", ""},
        ProgramCase{"CrcHelp", TK6V_CRC_TOOL, {"-h"}, 0, kCrcUsage, ""},
        ProgramCase{"CrcNoCommand", TK6V_CRC_TOOL, {}, 2, "", "tk6v-crc: missing command\n" + kCrcUsage},
        ProgramCase{"CrcUnknownOption",
                    TK6V_CRC_TOOL,
                    {"check", "--quick", "f"},
                    2,
                    "",
                    "tk6v-crc: unknown option \"--quick\"\n" + kCrcUsage},
        ProgramCase{"CrcFileAfterDoubleDash",
                    TK6V_CRC_TOOL,
                    {"crc", "--", "-missing"},
                    1,
                    "",
                    "tk6v-crc: cannot read -missing: No such file or directory\n"},
        ProgramCase{"BenchVersion", TK6V_BENCH_TOOL, {"--version"}, 0, "tk6v-bench " + kVersion + "\n", ""},
        ProgramCase{"BenchHelp", TK6V_BENCH_TOOL, {"--help"}, 0, kBenchUsage, ""},
        ProgramCase{"BenchUnknownCommand",
                    TK6V_BENCH_TOOL,
                    {"frobnicate"},
                    2,
                    "",
                    "tk6v-bench: unknown command \"frobnicate\" (tk6v-bench help lists the commands)\n" + kBenchUsage},
        ProgramCase{"BenchStateWithoutFile",
                    TK6V_BENCH_TOOL,
                    {"show", "--state"},
                    2,
                    "",
                    "tk6v-bench: --state needs a value (FILE) (tk6v-bench help lists the commands)\n" + kBenchUsage},
        ProgramCase{"BenchMissingBenchAfterCommand",
                    TK6V_BENCH_TOOL,
                    {"show", "--bench=/nonexistent/lab.json"},
                    1,
                    "",
                    "tk6v-bench: /nonexistent/lab.json: cannot read the bench file: No such file or directory\n"},
        ProgramCase{"RecordsVersion", TK6V_RECORDS_TOOL, {"--version"}, 0, "tk6v-records " + kVersion + "\n", ""},
        ProgramCase{"RecordsHelp",
                    TK6V_RECORDS_TOOL,
                    {"-h"},
                    0,
                    "usage: tk6v-records [--database SETTING] COMMAND [ARGUMENTS]\n",
                    ""},
        ProgramCase{"RecordsUnknownOption",
                    TK6V_RECORDS_TOOL,
                    {"modules", "--all"},
                    2,
                    "",
                    "tk6v-records: unknown option \"--all\"\n" + kRecordsUsage},
        ProgramCase{"RecordsBothFormats",
                    TK6V_RECORDS_TOOL,
                    {"export", "1", "--json", "--csv"},
                    2,
                    "",
                    "tk6v-records: --csv and --json exclude each other\n" + kRecordsUsage},
        ProgramCase{"RecordsCommandsOwnError",
                    TK6V_RECORDS_TOOL,
                    {"history"},
                    2,
                    "",
                    "tk6v-records: history needs a MODULE number\n" + kRecordsUsage},
        ProgramCase{"RecordsDatabaseAfterCommand",
                    TK6V_RECORDS_TOOL,
                    {"modules", "--database=sqlite:/nonexistent/r.sqlite"},
                    1,
                    "",
                    "tk6v-records: no records database at /nonexistent/r.sqlite\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where no window system can be had, the program says why in one line and
// ends with -1, never with Qt's abort.
struct DisplayCase {
    const char* name;
    std::string environment; // for env, after every display variable is unset
    // Standard error, whole: the reason has to fit in this one line.
    std::string err;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramWithoutDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ProgramWithoutDisplay, EndsWithOneLineAndMinusOne) {
    const DisplayCase& c = GetParam();
    // The program run here is a second env. The outer one, added by runProgram, removes the
    // display variables, and the inner one then sets the single variable of the case, which would
    // be lost the other way round. Without XDG_RUNTIME_DIR a Wayland client cannot find the
    // default socket of a compositor running on the test machine. env replaces itself by the
    // program, so the exit code passes through.
    const ProgramRun r = runProgram("env", {"-u", "XDG_RUNTIME_DIR", "TK6V_RECORDS=off", c.environment, TK6V_P_TK6V});
    // The system keeps the low eight bits of an exit code, so -1 arrives as 255.
    EXPECT_EQ(r.exit, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
}

// NoDisplay sets a variable that is none of the display variables, because its place in the
// argument list needs an assignment: an empty word would be taken by env as the program's name.
// The Wayland case also reports the unset DISPLAY, so the line names both ways that were tried.
INSTANTIATE_TEST_SUITE_P(
    Environments, ProgramWithoutDisplay,
    ::testing::Values(
        DisplayCase{"NoDisplay", "TK6V_NONE=", "p_tk6v: no display: DISPLAY is not set\n"},
        DisplayCase{"UnreachableDisplay", "DISPLAY=:4711",
                    "p_tk6v: no display: the X server of DISPLAY=:4711 does not answer\n"},
        DisplayCase{"WaylandDisplayOfNothing", "WAYLAND_DISPLAY=/nonexistent/wayland-0",
                    "p_tk6v: no display: no Wayland compositor answers at /nonexistent/wayland-0 "
                    "(WAYLAND_DISPLAY=/nonexistent/wayland-0); DISPLAY is not set\n"},
        DisplayCase{"UnknownPlatform", "QT_QPA_PLATFORM=bogus",
                    "p_tk6v: no display: Qt cannot start the platform bogus: Could not find the Qt platform plugin "
                    "\"bogus\" in \"\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
