/*
 * Carries out one tk6v-records command: parses its arguments by position, opens the records
 * database and writes the result to the output stream or a file. Arguments are checked before the
 * store is opened, so a mistyped command never touches the database, and the command methods rely
 * on both steps having succeeded. Failures travel up as a Failure and end in Tool::fail, which
 * prints one line and gives the exit code. The lab commands take a path of their own through
 * labCommand, with separate checks and the lab settings read before the store opens.
 */
#include "tools/tk6v-records/commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <QString>

#include <nlohmann/json.hpp>

#include "platform/os/shared_file.h"
#include "platform/text/printable.h"
#include "records/recorder.h"
#include "records/store.h"
#include "records/target.h"
#include "tools/tk6v-records/certificate.h"
#include "tools/tk6v-records/history_text.h"
#include "tools/tk6v-records/lab_commands.h"
#include "tools/tk6v-records/session_view.h"

namespace tk6v::recordstool {

namespace {

using records::Store;
using text::printable;

constexpr int kNotFound = 1;
constexpr int kBadArguments = 2;
// Shares its value with kNotFound, so exit 1 from verify alone does not tell a broken chain from
// an unreadable one; the first is reported on the output stream, the second on the error stream.
constexpr int kBroken = 1; // verify: the chain is not whole

constexpr const char* kUsage = R"(usage: tk6v-records [--database SETTING] COMMAND [ARGUMENTS]

Reads the records database the program writes: TK6V_RECORDS, else the line
"database = ..." of ~/.config/tk6v/records.conf, else the SQLite file
~/.local/share/tk6v/records.sqlite ($XDG_CONFIG_HOME and $XDG_DATA_HOME
when set); --database names another (sqlite:FILE or
postgresql://user@host:port/database).

commands:
  modules                           every module known, its last verification and verdict
  history MODULE                    the module's sessions in order: as-found and as-left
                                    coefficients and the outcome of every record
  certificate SESSION -o FILE.pdf [--reissue]
                                    an A4 certificate of the session: its number
                                    is allocated at the first printing and kept;
                                    --reissue gives a new one replacing it
  export SESSION --csv|--json [-o FILE]
                                    the session's readings and results (standard
                                    output without -o)
  verify                            walks the records' hash chain: the first record
                                    altered, removed or inserted, exit 1; exit 0 when whole
  standard add --name NAME --serial SERIAL --certificate NUMBER --issuer ISSUER
               --calibrated YYYY-MM-DD --due YYYY-MM-DD --ppm PPM --floor VOLTS [--k K]
                                    keeps a reference standard of the lab: its
                                    accuracy ± (PPM of the value + VOLTS) at
                                    coverage factor K (2 when not given)
  standard list                     the lab's standards
  standard show SERIAL              one standard whole
  number MODULE SERIAL              the module's serial or asset number; the same
                                    number at another position links the two
  interval MODULE MONTHS            the module's calibration interval (the lab's
                                    default, interval_months, without one)
  due [--within DAYS] [--csv]       the modules due now or within DAYS
  help                              this text

MODULE and SESSION are the numbers "modules" and "history" show.

options:
  --database SETTING   the records database to read instead
  -o, --output FILE    the file certificate and export write
  --csv, --json        the format of export
  -h, --help           this text
  --version            the version
  --                   ends the options

Bad usage exits 2; a database or session that cannot be read exits 1.
)";

// An exit code with its message. The checking steps return it as an optional, where empty means
// success.
struct Failure {
    int code;
    std::string message;
};

// Accepts a whole decimal number of 1 or more: "12" gives 12, while "", "12a", "+5", "0" and a
// number too large for long long give nothing. The end pointer is compared because from_chars
// stops quietly at the first character that is not a digit.
std::optional<long long> idOf(const std::string& text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

// Holds the streams and the store for a single command line. The store stays null until openStore
// succeeds, and the command methods use it without testing, so they may run only after that.
class Tool {
public:
    Tool(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    // Takes its arguments by value because it consumes them: first the database setting, then the
    // command name, so that the rest are the command's own and args[0] is its first operand.
    int run(std::vector<std::string> args) {
        std::optional<std::string> setting;
        if (!args.empty() && args[0] == "--database") {
            if (args.size() < 2)
                return fail({kBadArguments, "--database needs a setting (sqlite:FILE or postgresql://...)"});
            setting = args[1];
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.empty())
            return fail({kBadArguments, "no command; \"tk6v-records help\" lists them"});
        const std::string command = args[0];
        args.erase(args.begin());
        if (command == "help" || command == "--help") {
            out_ << kUsage;
            return 0;
        }
        // Branches off before checkArguments, which knows nothing of the lab commands.
        if (isLabCommand(command))
            return labCommand(command, args, setting);
        if (command != "modules" && command != "history" && command != "certificate" && command != "export" &&
            command != "verify")
            return fail({kBadArguments, "unknown command \"" + command + "\"; \"tk6v-records help\" lists them"});
        // Removed before the count is checked, so "7 -o a.pdf --reissue" shrinks to the three
        // arguments certificate must have. For other commands the flag stays in place and
        // checkArguments refuses it.
        const bool reissue = command == "certificate" && takeFlag(args, "--reissue");
        if (auto bad = checkArguments(command, args))
            return fail(*bad);
        if (auto failure = openStore(setting))
            return fail(*failure);
        if (command == "modules")
            return modules();
        if (command == "verify")
            return verify();
        // idOf is dereferenced without a test here and below because checkArguments has already
        // parsed the same text; loosening that check would break these calls.
        if (command == "history")
            return history(*idOf(args[0]));
        if (command == "certificate")
            return certificate(*idOf(args[0]), args[2], reissue);
        // What remains is export. Four arguments mean "SESSION FORMAT -o FILE"; with two, the
        // empty file name sends the text to the output stream.
        return exportSession(*idOf(args[0]), args[1] == "--csv", args.size() == 4 ? args[3] : std::string{});
    }

private:
    // Takes the flag out of args; true when it was there.
    static bool takeFlag(std::vector<std::string>& args, const std::string& flag) {
        // Takes out the first occurrence only, so a repeated flag is left over and fails the count
        // check.
        const auto at = std::find(args.begin(), args.end(), flag);
        if (at == args.end())
            return false;
        args.erase(at);
        return true;
    }

    // Splits the arguments into operands and named values, then checks them, reads the lab
    // settings and opens the store, in that order, so that nothing is opened for a command that
    // cannot run.
    int labCommand(const std::string& command, const std::vector<std::string>& args,
                   const std::optional<std::string>& setting) {
        std::vector<std::string> operands;
        Named named;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // These two stand alone: their presence as a key is the whole message, and the value
            // stays empty. They must be matched before the next branch, which would take the
            // following argument as their value.
            if (a == "--csv" || a == "--reissue") {
                named[a.substr(2)] = "";
            } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
                if (i + 1 == args.size())
                    return fail({kBadArguments, a + " needs a value"});
                // The name is kept without its dashes, and the increment skips the value: "--ppm
                // 12" stores "12" under "ppm". The next argument is taken even when it begins with
                // dashes itself.
                named[a.substr(2)] = args[++i];
            } else {
                // Words with a single dash, and a bare "--", land here too; a negative number
                // therefore arrives as an operand.
                operands.push_back(a);
            }
        }
        if (auto bad = checkLabArguments(command, operands, named))
            return fail({bad->code, bad->message});
        std::string error;
        const auto lab = records::labSettings(error);
        if (!lab)
            return fail({kBadArguments, error});
        if (auto failure = openStore(setting))
            return fail(*failure);
        if (auto failure = runLabCommand(*store_, *lab, command, operands, named, out_))
            return fail({failure->code, failure->message});
        return 0;
    }

    // Returns the code it was given, so a command can report and leave in one statement.
    int fail(const Failure& f) {
        err_ << "tk6v-records: " << f.message << '\n';
        return f.code;
    }

    // Empty when the arguments fit the command. The number is parsed before the shape is checked,
    // so a wrong number is named in the message instead of being hidden behind a usage line.
    static std::optional<Failure> checkArguments(const std::string& command, const std::vector<std::string>& a) {
        if (command == "modules" || command == "verify")
            return a.empty() ? std::nullopt : std::optional<Failure>({kBadArguments, command + " takes no arguments"});
        const std::string what = command == "history" ? "MODULE" : "SESSION";
        if (a.empty())
            return Failure{kBadArguments, command + " needs a " + what + " number"};
        if (!idOf(a[0]))
            return Failure{kBadArguments, what + " \"" + a[0] + "\" is not a number 1 or more"};
        if (command == "history" && a.size() != 1)
            return Failure{kBadArguments, "history takes one MODULE number"};
        if (command == "certificate" && (a.size() != 3 || a[1] != "-o"))
            return Failure{kBadArguments, "usage: certificate SESSION -o FILE.pdf"};
        // Two shapes pass: "SESSION FORMAT" and "SESSION FORMAT -o FILE". Three arguments, as in
        // "7 --csv -o", match neither.
        if (command == "export" &&
            !((a.size() == 2 || (a.size() == 4 && a[2] == "-o")) && (a[1] == "--csv" || a[1] == "--json")))
            return Failure{kBadArguments, "usage: export SESSION --csv|--json [-o FILE]"};
        return std::nullopt;
    }

    // Fills store_ or says why not. A setting given on the command line replaces the configured
    // one entirely. A setting that cannot be parsed counts as bad arguments (2), while records
    // switched off, a missing file or a failed opening give 1.
    std::optional<Failure> openStore(const std::optional<std::string>& setting) {
        std::string error;
        auto target = setting ? records::parseTarget(*setting, error) : records::configuredTarget(error);
        if (!target)
            return Failure{kBadArguments, error};
        if (target->kind == records::Target::Kind::Off)
            return Failure{kNotFound, "records are off (TK6V_RECORDS=off)"};
        // Tested before Store::open so that a wrong path is reported by name. Only an SQLite
        // target has a file to look for.
        if (target->kind == records::Target::Kind::Sqlite && !std::filesystem::exists(target->file))
            return Failure{kNotFound, "no records database at " + target->file.string()};
        store_ = Store::open(*target, error);
        if (!store_)
            return Failure{kNotFound, error};
        return std::nullopt;
    }

    int modules() {
        std::string error;
        const auto list = store_->modules(&error);
        // The error text, not the empty list, marks a failed read; a database without modules is a
        // normal result and exits 0.
        if (!error.empty())
            return fail({kNotFound, error});
        if (list.empty()) {
            out_ << "no modules recorded yet\n";
            return 0;
        }
        out_ << "  N  модуль; ресурс, крейт, слот; стенд; последняя поверка\n";
        for (const records::ModuleRow& m : list) {
            char number[16];
            // Pads to three places so the list lines up under its heading: module 7 prints as two
            // spaces and "7".
            std::snprintf(number, sizeof number, "%3lld", m.id);
            const std::string line =
                moduleTitle(m.identity) + "; " + m.identity.resource + ", крейт " + std::to_string(m.identity.crateLA) +
                ", слот " + std::to_string(m.identity.slot) + "; " + m.bench + "; " +
                (m.lastVerified.empty() ? "не поверялся"
                                        : readableTime(m.lastVerified) + " " + judgementOf(m.lastState));
            out_ << number << "  " << printable(line) << '\n';
        }
        return 0;
    }

    int verify() {
        std::string error;
        records::ChainReport report;
        // A false return means the walk itself failed. A chain that was read but does not hold
        // returns true and is described in report.broken, hence the two separate tests.
        if (!store_->verifyChain(report, error))
            return fail({kNotFound, "the chain cannot be read: " + error});
        if (!report.broken.empty()) {
            out_ << "chain broken: " << printable(report.broken) << '\n';
            return kBroken;
        }
        out_ << "chain whole: " << report.chained << " records, the last link "
             << QString::fromStdString(report.head).toUpper().toStdString() << '\n';
        // Records from before the chain are mentioned but do not change the outcome: the exit code
        // is still 0.
        if (report.unchained > 0)
            out_ << report.unchained << " records stored before the chain began (up to record "
                 << report.unchainedThrough << ") are not covered by it\n";
        return 0;
    }

    int history(long long moduleId) {
        std::string error;
        const auto module = store_->module(moduleId, &error);
        // Tested before the null check, since a failed read and an unknown module both come back
        // without a module.
        if (!error.empty())
            return fail({kNotFound, error});
        if (!module)
            return fail(
                {kNotFound, "no module " + std::to_string(moduleId) + " (\"tk6v-records modules\" lists them)"});
        // Written a session at a time: a long history needs no text of its size.
        std::string text;
        // The heading is collected and printed only after the number lookups below have succeeded,
        // so a failure in them leaves nothing half written on the output stream.
        text += printable(moduleTitle(module->identity) + "; " + module->identity.resource + ", крейт " +
                          std::to_string(module->identity.crateLA) + ", слот " + std::to_string(module->identity.slot) +
                          "; стенд " + module->bench) +
                "\n";
        // A module moved to another position carries its number there too.
        if (const auto number = store_->moduleNumber(moduleId, &error)) {
            text += printable("заводской (инв.) № " + *number);
            std::string others;
            // Lists the other modules that carry this number, leaving out the one being shown;
            // with modules 4, 9 and 12 numbered alike, the history of 9 names "4, 12".
            for (long long other : store_->modulesNumbered(*number, &error))
                if (other != moduleId)
                    others += (others.empty() ? "" : ", ") + std::to_string(other);
            if (!others.empty())
                text += "; тот же модуль на других местах: модули " + others;
            text += "\n";
        }
        // One test for both lookups above, which report into the same string.
        if (!error.empty())
            return fail({kNotFound, error});
        out_ << text;
        // A single HistoryText serves the whole walk, so it must stay outside the callback. The
        // callback clears the shared buffer before each session, which also drops the heading
        // already printed.
        HistoryText session;
        const bool read = store_->history(moduleId, [&](const records::HistoryRow& s) {
            text.clear();
            session.append(text, s);
            out_ << text;
        });
        // Sessions may have been printed before the read failed, so the exit code, not the
        // presence of output, tells a complete history from a partial one.
        if (!read)
            return fail({kNotFound, "the history of module " + std::to_string(moduleId) + " cannot be read"});
        return 0;
    }

    // The number is allocated at the first printing and stored with the
    // PDF's hash; printing again gives the same, --reissue a new one naming
    // the one it replaces.
    int certificate(long long sessionId, const std::string& file, bool reissue) {
        std::string error;
        const auto view = loadSession(*store_, sessionId, error);
        if (!view)
            return noSession(sessionId, error);
        const auto lab = records::labSettings(error);
        if (!lab)
            return fail({kBadArguments, error});
        CertificateFacts facts;
        facts.lab = *lab;
        // The serial is kept even when the lab has no record of that standard. facts.standard then
        // stays empty, and resultLines passes no accuracy to the budget.
        if (view->conditions && !view->conditions->standard.empty()) {
            facts.standardSerial = view->conditions->standard;
            facts.standard = store_->standard(facts.standardSerial, &error);
            if (!error.empty())
                return fail({kNotFound, error});
        }
        // A module without a number gives an empty string, the same as a failed read would, so
        // error has to be tested next.
        facts.moduleNumber = store_->moduleNumber(view->module.id, &error).value_or(std::string{});
        if (!error.empty())
            return fail({kNotFound, error});
        // The module's own interval wins over the lab's default: with 24 months set for the module
        // and 12 for the lab, the certificate uses 24.
        facts.intervalMonths = store_->interval(view->module.id, &error).value_or(lab->intervalMonths);
        if (!error.empty())
            return fail({kNotFound, error});
        // The lookups above come before any allocation, so a failure in one of them uses up no
        // number.
        auto issued = store_->certificateOf(sessionId, &error);
        if (!error.empty())
            return fail({kNotFound, error});
        // True for a first printing and for --reissue. Otherwise the number already issued is used
        // again as it stands.
        const bool fresh = !issued || reissue;
        if (fresh) {
            // One reading of the clock supplies both the issue time and the year passed with the
            // prefix, so the two cannot disagree around New Year. The year is taken from the first
            // four characters.
            const std::string now = records::utcNow();
            // The previous number is read from issued while the arguments are evaluated, before
            // the result overwrites it. It is empty at a first printing, which leaves nothing to
            // replace.
            issued = store_->issueCertificate(sessionId, lab->certificatePrefix, std::stoi(now.substr(0, 4)),
                                              records::osUser(), now, issued ? issued->number : std::string{}, error);
            if (!issued)
                return fail({kNotFound, "no certificate number could be allocated: " + error});
        }
        // Taken from the stored certificate rather than from the current user and time, so a
        // reprint shows who issued it first and when.
        facts.number = issued->number;
        facts.replaces = issued->replaces;
        facts.issuedAt = issued->issuedAt;
        facts.issuedBy = issued->issuedBy;
        std::string sha256;
        // If writing fails the number remains allocated. Running the command again without
        // --reissue finds it and prints under the same number.
        if (!writeCertificate(*view, facts, file, error, &sha256))
            return fail({kNotFound, error});
        // The hash is of the copy first written: one printed later differs only in
        // the PDF's creation time. A number whose file was never written (a full
        // disk) takes the hash of the first copy that is.
        if ((fresh || issued->sha256.empty()) && !store_->setCertificateHash(issued->id, sha256, error))
            return fail({kNotFound, "certificate " + issued->number + " written, its hash not stored: " + error});
        out_ << "certificate " << printable(issued->number) << (fresh ? " issued" : " printed again")
             << (issued->replaces.empty() ? "" : ", replacing " + printable(issued->replaces)) << ": "
             << printable(file) << '\n';
        return 0;
    }

    // loadSession gives no view both when the read fails and when the session does not exist; a
    // non-empty error tells the first case from the second.
    int noSession(long long sessionId, const std::string& error) {
        if (!error.empty())
            return fail({kNotFound, error});
        return fail(
            {kNotFound, "no session " + std::to_string(sessionId) + " (\"tk6v-records history MODULE\" lists them)"});
    }

    int exportSession(long long sessionId, bool csv, const std::string& file) {
        std::string error;
        const auto view = loadSession(*store_, sessionId, error);
        if (!view)
            return noSession(sessionId, error);
        // dump ends without a newline, so one is added for JSON; csvOf already ends its rows with
        // one.
        const std::string text = csv ? csvOf(*view) : jsonOf(*view).dump(2) + "\n";
        if (file.empty()) {
            out_ << text;
            return 0;
        }
        if (!os::replaceFile(file, text, error))
            return fail({kNotFound, error});
        return 0;
    }

    // Quotes a field only when it holds a comma, a quote or a line feed, and doubles the quotes
    // inside: a,b becomes "a,b" and 5" becomes "5""".
    static std::string csvField(const std::string& s) {
        if (s.find_first_of(",\"\n") == std::string::npos)
            return s;
        std::string out = "\"";
        for (char c : s)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    }

    // to_chars writes the shortest text that reads back as the same double, with a point whatever
    // the locale, so a decimal comma cannot split a field. NaN and infinities become an empty
    // field, as does a value that does not fit the buffer.
    static std::string num(double v) {
        if (!std::isfinite(v))
            return "";
        char text[32];
        const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
        return ec == std::errc{} ? std::string(text, end) : std::string{};
    }

    // One row for each channel of each block. The order of the values below must match the
    // heading, as nothing else ties a value to its column.
    static std::string csvOf(const SessionView& v) {
        // The block with the most samples decides how many reading columns the heading has; rows
        // of shorter blocks end sooner.
        std::size_t samples = 0;
        for (const BlockView& b : v.blocks)
            samples = std::max(samples, b.block.readings.size() / records::kChannels);
        std::string out = "session,block,at,stage,range,applied_V,channel,perm_err_V,Un_V,Ux_V,dUs_V,dUmax_V,"
                          "Axs_pct,Axmax_pct,An_pct,verdict";
        for (std::size_t i = 1; i <= samples; ++i)
            out += ",r" + std::to_string(i);
        out += '\n';
        int number = 0;
        for (const BlockView& b : v.blocks) {
            ++number;
            for (int c = 0; c < records::kChannels; ++c) {
                const records::ChannelResult& r = b.block.channels[c];
                out += std::to_string(v.session.id) + "," + std::to_string(number) + "," + b.at + "," +
                       records::stageKey(b.stage) + "," + csvField(records::rangeName(b.block.rangeCode)) + "," +
                       num(b.block.applied) + "," + std::to_string(c + 1) + "," + num(b.block.permErr[c]) + "," +
                       num(r.un) + "," + num(r.ux) + "," + num(r.dus) + "," + num(r.dumax) + "," + num(r.axs) + "," +
                       num(r.axmax) + "," + num(r.an) + "," + csvField(records::verdictText(r.pass));
                // Readings are stored sample by sample with the channels side by side, so one
                // channel is found by stepping over the others. With 4 channels, c = 1 would take
                // elements 1, 5, 9 and so on.
                for (std::size_t i = c; i < b.block.readings.size(); i += records::kChannels)
                    out += "," + num(b.block.readings[i]);
                out += '\n';
            }
        }
        return out;
    }

    // Gives the image twice: as hexadecimal text, and as gains keyed by row label with one array
    // entry per channel in channel order.
    static nlohmann::json gains(const records::CoefficientImage& image) {
        nlohmann::json rows = nlohmann::json::object();
        for (int row = 0; row < kCoefficientRows; ++row) {
            nlohmann::json channels = nlohmann::json::array();
            for (int c = 0; c < records::kChannels; ++c)
                channels.push_back(gainInRow(image, c, row));
            rows[coefficientRowLabel(row)] = channels;
        }
        return {{"image", records::hexOf(image)}, {"gains", rows}};
    }

    static nlohmann::json jsonOf(const SessionView& v) {
        using nlohmann::json;
        json blocks = json::array();
        for (const BlockView& b : v.blocks) {
            // Starts from the body records builds for a measurement and adds keys the export needs
            // beside it; a key of the same name would be overwritten.
            json j = records::measurementBody(b.block);
            j["at"] = b.at;
            j["stage"] = records::stageKey(b.stage);
            j["range_name"] = records::rangeName(b.block.rangeCode);
            blocks.push_back(j);
        }
        json checks = json::array();
        for (const records::CheckSection& c : v.checks)
            checks.push_back(records::checkBody(c));
        json selfTests = json::array();
        for (const auto& [code, text] : v.selfTests)
            selfTests.push_back(records::selfTestBody(code, text));
        const auto& m = v.module.identity;
        // nlohmann::json turns a braced list into an object only when its elements are all pairs
        // beginning with a string, so a new entry has to keep that form or the whole list becomes
        // an array. as_left is null, not absent, when the session has no such image, so readers
        // find the same keys in both cases.
        return {{"session", v.session.id},
                {"module",
                 {{"id", v.module.id},
                  {"title", moduleTitle(m)},
                  {"carrier", m.carrierText},
                  {"resource", m.resource},
                  {"crate_la", m.crateLA},
                  {"slot", m.slot},
                  {"bench", v.module.bench}}},
                {"opened_at", v.session.stamp.at},
                {"closed_at", v.session.closedAt},
                {"user", v.session.stamp.user},
                {"program_version", v.session.stamp.programVersion},
                {"math_crc", v.session.stamp.mathCrc},
                {"as_found", gains(v.session.asFound)},
                {"as_left", v.session.asLeft ? gains(*v.session.asLeft) : json(nullptr)},
                {"blocks", blocks},
                {"self_tests", selfTests},
                {"checks", checks}};
    }

    // The streams are borrowed from the caller and must outlive the Tool; the store is owned and
    // closes with it.
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<Store> store_;
};

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // What the checks above did not foresee still ends in one line, not an abort.
    try {
        // The Tool is a temporary, so its store is released on a normal return and during an
        // exception alike. Text already sent to the output stream before an exception stays there.
        return Tool(out, err).run(args);
    } catch (const std::exception& e) {
        err << "tk6v-records: " << e.what() << '\n';
        return kNotFound;
    }
}

} // namespace tk6v::recordstool
