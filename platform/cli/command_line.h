#pragma once
// One command-line reader for p_tk6v and the tools, so that they all keep the
// usual habits: options in any order, before or after the operands, as
// "--name value" or "--name=value" (a letter form as "-x value"); "--" ends the
// options; "-h"/"--help" and "--version" everywhere; an unknown option is
// refused. A word starting with '-' and then a digit or '.' is an operand (a
// negative number), not an option.

#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tk6v::cli {

inline constexpr int kExitUsage = 2;

struct Option {
    std::string_view name;      // the long form, without "--"
    char letter = 0;            // the short form, 0 for none
    std::string_view valueName; // empty: a flag without a value
};

struct Program {
    std::string_view name;     // "tk6v-bench"
    std::string_view synopsis; // the usage line(s), without "usage: "
    std::span<const Option> options;
};

// The project's version, the one every program reports.
std::string_view version();

class CommandLine {
public:
    bool has(std::string_view name) const { return values_.contains(std::string(name)); }
    // The value of the option's last appearance.
    std::optional<std::string> value(std::string_view name) const;
    const std::vector<std::string>& operands() const { return operands_; }

private:
    friend struct Reading;
    std::map<std::string, std::string> values_; // a flag's value is empty
    std::vector<std::string> operands_;
};

struct Reading {
    enum class Outcome { Run, Help, Version, BadUsage };
    Outcome outcome = Outcome::Run;
    CommandLine line;
    std::string error; // for BadUsage: the one-line reason

    static Reading of(const Program& program, std::span<const std::string> args);
};

// The arguments of main without the program name.
std::vector<std::string> argumentsOf(int argc, const char* const* argv);

// A bad usage as every program reports it: "NAME: ERROR" and the usage line on
// err; returns kExitUsage.
int badUsage(const Program& program, std::string_view error, std::ostream& err);

// "NAME VERSION" on out.
int printVersion(const Program& program, std::ostream& out);

// For Help, Version and BadUsage, what the program prints and its exit code;
// nothing for Run. printHelp writes the program's own help text.
template <typename PrintHelp>
std::optional<int> answer(const Program& program, const Reading& reading, std::ostream& out, std::ostream& err,
                          PrintHelp printHelp) {
    switch (reading.outcome) {
    case Reading::Outcome::Run: return std::nullopt;
    case Reading::Outcome::Help: printHelp(out); return 0;
    case Reading::Outcome::Version: return printVersion(program, out);
    case Reading::Outcome::BadUsage: return badUsage(program, reading.error, err);
    }
    return std::nullopt;
}

} // namespace tk6v::cli
