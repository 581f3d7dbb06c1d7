#include "platform/cli/command_line.h"

#include <algorithm>

namespace tk6v::cli {

namespace {

const Option* findLong(const Program& p, std::string_view name) {
    const auto it = std::find_if(p.options.begin(), p.options.end(), [&](const Option& o) { return o.name == name; });
    return it == p.options.end() ? nullptr : &*it;
}

const Option* findLetter(const Program& p, char letter) {
    const auto it =
        std::find_if(p.options.begin(), p.options.end(), [&](const Option& o) { return o.letter == letter; });
    return it == p.options.end() ? nullptr : &*it;
}

// "-5", "-0.1", "-.5": numbers the commands take as operands.
bool isNegativeNumber(std::string_view word) {
    return word.size() > 1 && word[0] == '-' && ((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

} // namespace

std::string_view version() {
    return TK6V_VERSION;
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
    const auto it = values_.find(std::string(name));
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

Reading Reading::of(const Program& program, std::span<const std::string> args) {
    Reading r;
    const auto bad = [&](std::string error) {
        r.outcome = Outcome::BadUsage;
        r.error = std::move(error);
        return r;
    };
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-' || isNegativeNumber(word)) {
            r.line.operands_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string shown; // the option as the user wrote it, for the messages
        const Option* option = nullptr;
        std::optional<std::string> attached;
        if (word[1] == '-') {
            const std::size_t eq = word.find('=');
            const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            shown = "--" + name;
            if (eq != std::string::npos)
                attached = word.substr(eq + 1);
            if (name == "help" || name == "version") {
                if (attached)
                    return bad(shown + " takes no value");
                (name == "help" ? help : version) = true;
                continue;
            }
            option = findLong(program, name);
        } else {
            shown = word.substr(0, 2);
            if (word.size() > 2)
                attached = word.substr(2);
            if (word[1] == 'h' && !attached) {
                help = true;
                continue;
            }
            option = findLetter(program, word[1]);
            if (option != nullptr && option->valueName.empty() && attached)
                return bad("unknown option \"" + word + "\"");
        }
        if (option == nullptr)
            return bad("unknown option \"" + shown + "\"");
        std::string value;
        if (option->valueName.empty()) {
            if (attached)
                return bad(shown + " takes no value");
        } else if (attached) {
            value = *attached;
        } else {
            if (i + 1 >= args.size())
                return bad(shown + " needs a value (" + std::string(option->valueName) + ")");
            value = args[++i];
        }
        r.line.values_[std::string(option->name)] = value;
    }
    if (help)
        r.outcome = Outcome::Help;
    else if (version)
        r.outcome = Outcome::Version;
    return r;
}

std::vector<std::string> argumentsOf(int argc, const char* const* argv) {
    if (argv == nullptr || argc < 2)
        return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

int badUsage(const Program& program, std::string_view error, std::ostream& err) {
    err << program.name << ": " << error << '\n' << "usage: " << program.synopsis << '\n';
    return kExitUsage;
}

int printVersion(const Program& program, std::ostream& out) {
    out << program.name << ' ' << version() << '\n';
    return 0;
}

} // namespace tk6v::cli
