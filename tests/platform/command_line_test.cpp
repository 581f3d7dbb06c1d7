/*
 * Feeds argument lists to Reading::of and compares the outcome, error text, operands and option
 * values with a table of cases. A second group passes such readings on to answer and checks which
 * stream gets the text and which exit code comes back. Both groups read against kProgram, so its
 * name and usage line reappear in the expected error output. The cases share only constants, and
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cli/command_line.h"

namespace {

using tk6v::cli::Reading;
using Outcome = Reading::Outcome;

// One option of each shape: a value with the long name only, a value with a letter too, and a
// flag. A letter of 0 means there is no short form, and an empty value name makes a flag. The
// value name also shows up in errors, as in "--bench needs a value (FILE)". Help and version are
// not listed, yet the cases expect them to be understood.
constexpr tk6v::cli::Option kOptions[] = {{"bench", 0, "FILE"}, {"output", 'o', "FILE"}, {"csv", 0, ""}};
const tk6v::cli::Program kProgram{"tool", "tool [--bench FILE] COMMAND", kOptions};

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    Outcome outcome;
    std::map<std::string, std::string> values; // option -> value ("" for a flag)
    std::vector<std::string> operands;
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failing case would be described by its raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineReading, GivesTheOptionsTheOperandsOrTheReason) {
    const LineCase& c = GetParam();
    const Reading r = Reading::of(kProgram, c.args);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.error, c.error);
    // For help, version and bad usage only the outcome and the error count. The empty operands and
    // values in those rows are placeholders and are not compared.
    if (c.outcome != Outcome::Run)
        return;
    EXPECT_EQ(r.line.operands(), c.operands);
    // Presence and value are checked apart because an empty value is ambiguous: "--bench=" gives
    // bench the value "", and the flag csv has "" as well.
    for (const auto& [name, value] : c.values) {
        EXPECT_TRUE(r.line.has(name)) << name;
        EXPECT_EQ(r.line.value(name), value) << name;
    }
    // The loop above finds options that are missing; this one also finds options that should not
    // be set. In DoubleDashEndsOptions only csv is listed, so has("bench") must be false although
    // "--bench" stands among the operands.
    for (const tk6v::cli::Option& o : kOptions)
        EXPECT_EQ(r.line.has(o.name), c.values.contains(std::string(o.name))) << o.name;
}

// The rows also fix the precedence: bad usage beats help, and help beats version. {"--help",
// "--verbose"} is bad usage although help came first, so the outcome cannot be settled at the
// first match. A dash is judged by its place: "-x" alone is unknown, but "-x.json" after "--bench"
// is its value, and "-2.5" is an operand. The names become parts of test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineReading,
    ::testing::Values(
        LineCase{"Nothing", {}, Outcome::Run, {}, {}, ""},
        LineCase{"ValueAfterASpace", {"--bench", "a.json", "show"}, Outcome::Run, {{"bench", "a.json"}}, {"show"}, ""},
        LineCase{"ValueAfterEquals", {"--bench=a.json", "show"}, Outcome::Run, {{"bench", "a.json"}}, {"show"}, ""},
        LineCase{"EmptyValueAfterEquals", {"--bench="}, Outcome::Run, {{"bench", ""}}, {}, ""},
        LineCase{"ValueHoldingEquals", {"--bench=a=b"}, Outcome::Run, {{"bench", "a=b"}}, {}, ""},
        LineCase{"OptionsAfterOperands",
                 {"export", "3", "--csv", "-o", "f.csv"},
                 Outcome::Run,
                 {{"csv", ""}, {"output", "f.csv"}},
                 {"export", "3"},
                 ""},
        LineCase{"LetterWithValueAttached", {"-of.csv"}, Outcome::Run, {{"output", "f.csv"}}, {}, ""},
        LineCase{"LastOfTwoWins", {"--bench", "a", "--bench=b"}, Outcome::Run, {{"bench", "b"}}, {}, ""},
        LineCase{"DoubleDashEndsOptions",
                 {"--csv", "--", "--bench", "-o", "-"},
                 Outcome::Run,
                 {{"csv", ""}},
                 {"--bench", "-o", "-"},
                 ""},
        LineCase{"NegativeNumbersAreOperands",
                 {"calibrator", "1", "-2.5", "-.5", "-0x10"},
                 Outcome::Run,
                 {},
                 {"calibrator", "1", "-2.5", "-.5", "-0x10"},
                 ""},
        LineCase{"ValueMayStartWithADash", {"--bench", "-x.json"}, Outcome::Run, {{"bench", "-x.json"}}, {}, ""},
        LineCase{"LongHelp", {"show", "--help"}, Outcome::Help, {}, {}, ""},
        LineCase{"LetterHelp", {"-h"}, Outcome::Help, {}, {}, ""},
        LineCase{"HelpBeforeVersion", {"--version", "-h"}, Outcome::Help, {}, {}, ""},
        LineCase{"Version", {"--version", "show"}, Outcome::Version, {}, {}, ""},
        LineCase{"UnknownLong", {"show", "--verbose"}, Outcome::BadUsage, {}, {}, "unknown option \"--verbose\""},
        LineCase{"UnknownLongWithValue", {"--colour=red"}, Outcome::BadUsage, {}, {}, "unknown option \"--colour\""},
        LineCase{"UnknownLetter", {"-x"}, Outcome::BadUsage, {}, {}, "unknown option \"-x\""},
        LineCase{"SingleDashWord", {"-platform", "xcb"}, Outcome::BadUsage, {}, {}, "unknown option \"-p\""},
        LineCase{"MissingValue", {"show", "--bench"}, Outcome::BadUsage, {}, {}, "--bench needs a value (FILE)"},
        LineCase{"FlagGivenAValue", {"--csv=yes"}, Outcome::BadUsage, {}, {}, "--csv takes no value"},
        LineCase{"HelpGivenAValue", {"--help=all"}, Outcome::BadUsage, {}, {}, "--help takes no value"},
        LineCase{
            "BadUsageBeforeHelp", {"--help", "--verbose"}, Outcome::BadUsage, {}, {}, "unknown option \"--verbose\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineAnswer, HelpVersionAndBadUsageEachHaveTheirStreamAndCode) {
    struct Case {
        std::vector<std::string> args;
        // Empty when there is nothing to answer and the program should carry on, as for "show".
        std::optional<int> exit;
        std::string out;
        std::string err;
    };
    // Built from version() itself, so this case checks the form of the line only; the number is
    // checked in the next test.
    const std::string version = "tool " + std::string(tk6v::cli::version()) + "\n";
    const Case cases[] = {
        {{"show"}, std::nullopt, "", ""},
        {{"--help"}, 0, "the help\n", ""},
        {{"--version"}, 0, version, ""},
        {{"--what"},
         tk6v::cli::kExitUsage,
         "",
         "tool: unknown option \"--what\"\nusage: tool [--bench FILE] COMMAND\n"},
    };
    for (const Case& c : cases) {
        // New streams for each case, and both are compared, so text sent to the wrong one fails
        // the test.
        std::ostringstream out, err;
        const auto exit = tk6v::cli::answer(kProgram, Reading::of(kProgram, c.args), out, err,
                                            [](std::ostream& o) { o << "the help\n"; });
        // The first argument labels a failure, so a case added here needs at least one argument.
        EXPECT_EQ(exit, c.exit) << c.args[0];
        EXPECT_EQ(out.str(), c.out) << c.args[0];
        EXPECT_EQ(err.str(), c.err) << c.args[0];
    }
}

TEST(CommandLineAnswer, TheVersionIsTheProjects) {
    EXPECT_EQ(tk6v::cli::version(), TK6V_EXPECTED_VERSION);
}

} // namespace
