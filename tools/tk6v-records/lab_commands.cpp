/*
 * Checks and carries out the commands standard, interval, number and due against the records
 * store. Work comes in two steps: checkLabArguments judges the operands and options without
 * touching the store, then runLabCommand acts on them. The second step dereferences parsed numbers
 * and looks up options without testing them again, so it must get the same arguments that passed
 * the first. Both return nothing on success, or a CommandFailure with exit code and message for
 * the caller to report; normal output goes to the given stream.
 */
#include "tools/tk6v-records/lab_commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/text/printable.h"
#include "records/recorder.h"
#include "tools/tk6v-records/session_view.h"

namespace tk6v::recordstool {

namespace {

using records::Date;
using text::printable;

// Also returned for a database error and for adding a standard whose serial number is already
// kept.
constexpr int kNotThere = 1;
constexpr int kBadArguments = 2;

// Options that "standard add" requires. --k is left out because it has a default.
constexpr const char* kStandardFields[] = {"name",       "serial", "certificate", "issuer",
                                           "calibrated", "due",    "ppm",         "floor"};

// Accepts only a text that is a number to its last character: "12abc" stops early and is refused.
// from_chars also reads "inf" and "nan", which the isfinite test turns away.
std::optional<double> numberOf(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Like numberOf, for integers: "12.5" stops at the point and a value too large for long long sets
// ec, so both are refused.
std::optional<long long> wholeOf(const std::string& text) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// %g keeps six significant digits and drops trailing zeros, so 2.0 prints as "2".
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

CommandFailure bad(const std::string& message) {
    return {kBadArguments, message};
}

// Tests run from shape to content, since later ones lean on earlier ones: a[0] is read only once a
// is known not to be empty, and option values are parsed only after the required ones are known to
// be present.
std::optional<CommandFailure> checkStandard(const std::vector<std::string>& a, const Named& named) {
    if (a.empty() || (a[0] != "add" && a[0] != "list" && a[0] != "show"))
        return bad("usage: standard add|list|show");
    if (a[0] == "list")
        return a.size() == 1 ? std::nullopt : std::optional(bad("standard list takes no arguments"));
    if (a[0] == "show")
        return a.size() == 2 ? std::nullopt : std::optional(bad("usage: standard show SERIAL"));
    if (a.size() != 1)
        return bad("standard add takes its fields as options");
    for (const char* field : kStandardFields)
        if (!named.contains(field) || named.at(field).empty())
            return bad(std::string("standard add needs --") + field);
    // The length test holds the value to the ten characters of YYYY-MM-DD, whatever longer text
    // dateOf might take.
    for (const char* day : {"calibrated", "due"})
        if (!records::dateOf(named.at(day)) || named.at(day).size() != 10)
            return bad(std::string("--") + day + " \"" + named.at(day) + "\" is not a date YYYY-MM-DD");
    // Both dates parsed in the loop above, so they can be dereferenced. Equal dates pass.
    if (*records::dateOf(named.at("due")) < *records::dateOf(named.at("calibrated")))
        return bad("--due is before --calibrated");
    // Either figure may be zero, but the coverage factor below must be above zero.
    for (const char* figure : {"ppm", "floor"})
        if (const auto v = numberOf(named.at(figure)); !v || *v < 0)
            return bad(std::string("--") + figure + " \"" + named.at(figure) + "\" is not a number 0 or more");
    if (named.contains("k"))
        if (const auto k = numberOf(named.at("k")); !k || *k <= 0)
            return bad("--k \"" + named.at("k") + "\" is not a coverage factor above 0");
    return std::nullopt;
}

// Both dates of s must parse, as checkStandard demands of a standard being added.
std::string standardLine(const records::StandardRow& s, const Date& day) {
    const auto due = records::dateOf(s.dueOn);
    std::string line = s.serial + "; " + s.name + "; свидетельство " + s.certificate + ", " + s.issuer + "; поверен " +
                       records::russianText(*records::dateOf(s.calibratedOn)) + ", действителен до " +
                       records::russianText(*due);
    // The due day itself still counts as valid: with due 2026-12-18 the mark first appears on
    // 2026-12-19.
    if (*due < day)
        line += " (ПРОСРОЧЕН)";
    return line;
}

std::optional<CommandFailure> standardCommand(records::Store& store, const std::vector<std::string>& a,
                                              const Named& named, std::ostream& out) {
    std::string error;
    if (a[0] == "add") {
        // checkStandard has shown that these options are present and parse. Without --k the
        // coverage factor is 2.
        records::StandardRow s{0,
                               named.at("name"),
                               named.at("serial"),
                               named.at("certificate"),
                               named.at("issuer"),
                               named.at("calibrated"),
                               named.at("due"),
                               {*numberOf(named.at("ppm")), *numberOf(named.at("floor")),
                                named.contains("k") ? *numberOf(named.at("k")) : 2.0}};
        // A row found means the serial number is taken. No row with an error set means the lookup
        // failed, and the next test then stops before anything is added.
        if (store.standard(s.serial, &error))
            return CommandFailure{kNotThere, "a standard with serial number " + s.serial + " is already kept"};
        if (!error.empty() || !store.addStandard(s, error))
            return CommandFailure{kNotThere, error};
        out << "standard " << printable(s.serial) << " added\n";
        return std::nullopt;
    }
    if (a[0] == "list") {
        const auto all = store.standards(&error);
        // Tested before emptiness, so that a failed read is not reported as a store without
        // standards.
        if (!error.empty())
            return CommandFailure{kNotThere, error};
        if (all.empty())
            out << "no standards kept yet (\"tk6v-records standard add\" adds one)\n";
        for (const records::StandardRow& s : all)
            out << printable(standardLine(s, records::today())) << '\n';
        return std::nullopt;
    }
    const auto s = store.standard(a[1], &error);
    // An empty result alone cannot tell a failed lookup from an unknown serial number, so the
    // error is looked at first.
    if (!error.empty())
        return CommandFailure{kNotThere, error};
    if (!s)
        return CommandFailure{kNotThere, "no standard " + a[1] + " (\"tk6v-records standard list\" lists them)"};
    out << printable("эталон:        " + s->name) << '\n'
        << printable("заводской №:   " + s->serial) << '\n'
        << printable("свидетельство: " + s->certificate + ", " + s->issuer) << '\n'
        << "поверен:       " << records::russianText(*records::dateOf(s->calibratedOn)) << '\n'
        << "действителен:  до " << records::russianText(*records::dateOf(s->dueOn))
        << (*records::dateOf(s->dueOn) < records::today() ? " (ПРОСРОЧЕН)" : "") << '\n'
        << "погрешность:   " << accuracyText(s->accuracy) << '\n';
    return std::nullopt;
}

// Limits the interval to 1 to 120 months, which lets intervalCommand narrow it to int without
// loss.
std::optional<CommandFailure> checkInterval(const std::vector<std::string>& a) {
    if (a.size() != 2)
        return bad("usage: interval MODULE MONTHS");
    if (const auto id = wholeOf(a[0]); !id || *id < 1)
        return bad("MODULE \"" + a[0] + "\" is not a number 1 or more");
    if (const auto months = wholeOf(a[1]); !months || *months < 1 || *months > 120)
        return bad("MONTHS \"" + a[1] + "\" is not a whole number of months 1 to 120");
    return std::nullopt;
}

// Why the command cannot go on with module id (named as the operator wrote it):
// the database's error, or no such module.
std::optional<CommandFailure> moduleMissing(records::Store& store, long long id, const std::string& named) {
    std::string error;
    const auto module = store.module(id, &error);
    if (!error.empty())
        return CommandFailure{kNotThere, error};
    if (!module)
        return CommandFailure{kNotThere, "no module " + named + " (\"tk6v-records modules\" lists them)"};
    return std::nullopt;
}

std::optional<CommandFailure> intervalCommand(records::Store& store, const std::vector<std::string>& a,
                                              std::ostream& out) {
    const long long id = *wholeOf(a[0]);
    std::string error;
    // Looked up before the write, so an unknown module is answered with the number as the operator
    // typed it and setInterval is not reached.
    if (const auto missing = moduleMissing(store, id, a[0]))
        return missing;
    if (!store.setInterval(id, static_cast<int>(*wholeOf(a[1])), error))
        return CommandFailure{kNotThere, error};
    out << "module " << id << ": calibration interval " << a[1] << " months\n";
    return std::nullopt;
}

std::optional<CommandFailure> checkNumber(const std::vector<std::string>& a) {
    if (a.size() != 2)
        return bad("usage: number MODULE SERIAL");
    if (const auto id = wholeOf(a[0]); !id || *id < 1)
        return bad("MODULE \"" + a[0] + "\" is not a number 1 or more");
    // Spaces inside a serial number are accepted; a tab, line feed or carriage return is not.
    if (a[1].empty() || a[1].find_first_of("\t\n\r") != std::string::npos)
        return bad("SERIAL is empty or holds a tab or line break");
    return std::nullopt;
}

std::optional<CommandFailure> numberCommand(records::Store& store, const std::vector<std::string>& a,
                                            std::ostream& out) {
    const long long id = *wholeOf(a[0]);
    std::string error;
    if (const auto missing = moduleMissing(store, id, a[0]))
        return missing;
    if (!store.setModuleNumber(id, a[1], records::utcNow(), error))
        return CommandFailure{kNotThere, error};
    out << "module " << id << ": serial number " << printable(a[1]) << '\n';
    // Read after the number is stored, so the module itself may be in the list and is skipped. A
    // failure here gives exit code 1 although the number has been set and announced by then.
    for (long long other : store.modulesNumbered(a[1], &error))
        if (other != id)
            out << "  the same module as module " << other << " (another position)\n";
    return error.empty() ? std::nullopt : std::optional(CommandFailure{kNotThere, error});
}

std::optional<CommandFailure> checkDue(const std::vector<std::string>& a, const Named& named) {
    if (!a.empty())
        return bad("usage: due [--within DAYS] [--csv]");
    // Without --within the horizon is today. Values above 36600 are refused too, so the cast to
    // int in dueCommand keeps the value.
    if (named.contains("within"))
        if (const auto days = wholeOf(named.at("within")); !days || *days < 0 || *days > 36600)
            return bad("--within \"" + named.at("within") + "\" is not a number of days 0 or more");
    return std::nullopt;
}

// Quotes a field only if it holds a comma, a quote or a line feed, and doubles the quotes inside:
// a"b becomes "a""b".
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Lists modules whose due date is no later than today plus the given days, and also those with no
// due date at all. With --within 30 on 2026-12-18 the horizon is 2027-01-17: a module due that day
// is listed, one due the day after is not.
std::optional<CommandFailure> dueCommand(records::Store& store, const records::LabSettings& lab, const Named& named,
                                         std::ostream& out) {
    const int within = named.contains("within") ? static_cast<int>(*wholeOf(named.at("within"))) : 0;
    const bool csv = named.contains("csv");
    const Date day = records::today();
    const Date horizon = records::addDays(day, within);
    std::string error;
    const auto modules = store.modules(&error);
    if (!error.empty())
        return CommandFailure{kNotThere, error};
    // Written only after the modules were read, so a failed read leaves no lone header.
    if (csv)
        out << "module,title,resource,crate_la,slot,bench,last_calibration,due,days_left\n";
    int listed = 0;
    for (const records::ModuleRow& m : modules) {
        // An empty date without an error means that the module has none, so the error must be
        // ruled out first.
        const auto due = store.dueDate(m, lab.intervalMonths, &error);
        if (!error.empty())
            return CommandFailure{kNotThere, error};
        if (due && horizon < *due)
            continue;
        ++listed;
        // Keeps the date and drops the time of day from the stored text.
        const std::string last = m.lastVerified.empty() ? "" : m.lastVerified.substr(0, 10);
        if (csv) {
            // days_left goes negative once the date has passed. A module without a due date leaves
            // both last fields empty, so the column count stays the same.
            out << m.id << ',' << csvField(moduleTitle(m.identity)) << ',' << csvField(m.identity.resource) << ','
                << m.identity.crateLA << ',' << m.identity.slot << ',' << csvField(m.bench) << ',' << last << ','
                << (due ? records::isoText(*due) : "") << ','
                << (due ? std::to_string(records::daysBetween(day, *due)) : "") << '\n';
            continue;
        }
        char id[16];
        std::snprintf(id, sizeof id, "%3lld", m.id);
        std::string line = moduleTitle(m.identity) + "; " + m.identity.resource + ", крейт " +
                           std::to_string(m.identity.crateLA) + ", слот " + std::to_string(m.identity.slot) + "; " +
                           m.bench + "; ";
        // No due date covers two cases: a module never verified, and one whose last verification
        // is shown with its judgement instead.
        if (!due) {
            line +=
                m.lastVerified.empty() ? "не поверялся" : "последняя поверка " + last + ": " + judgementOf(m.lastState);
        } else {
            // Due 2026-12-15 on 2026-12-18 gives -3, printed as 3 days overdue. Due today gives 0
            // and counts as days remaining.
            const int left = records::daysBetween(day, *due);
            line += "поверка действительна до " + records::russianText(*due) +
                    (left < 0 ? " (просрочена на " + std::to_string(-left) + " дн.)"
                              : " (осталось " + std::to_string(left) + " дн.)");
        }
        out << id << "  " << printable(line) << '\n';
    }
    // CSV output with nothing due stays a bare header, so that a reader of the table meets no
    // stray sentence.
    if (!csv && listed == 0)
        out << "no module is due" << (within > 0 ? " within " + std::to_string(within) + " days" : "") << '\n';
    return std::nullopt;
}

} // namespace

// Callers should ask this first: the two dispatchers below treat any name they do not recognise as
// "due". A new command has to be added here and in both of them.
bool isLabCommand(const std::string& command) {
    return command == "standard" || command == "interval" || command == "due" || command == "number";
}

std::optional<CommandFailure> checkLabArguments(const std::string& command, const std::vector<std::string>& operands,
                                                const Named& named) {
    if (command == "standard")
        return checkStandard(operands, named);
    if (command == "interval")
        return checkInterval(operands);
    if (command == "number")
        return checkNumber(operands);
    return checkDue(operands, named);
}

// Needs arguments that checkLabArguments accepted for the same command. Only "due" uses the lab
// settings.
std::optional<CommandFailure> runLabCommand(records::Store& store, const records::LabSettings& lab,
                                            const std::string& command, const std::vector<std::string>& operands,
                                            const Named& named, std::ostream& out) {
    if (command == "standard")
        return standardCommand(store, operands, named, out);
    if (command == "interval")
        return intervalCommand(store, operands, out);
    if (command == "number")
        return numberCommand(store, operands, out);
    return dueCommand(store, lab, named, out);
}

// With 10 ppm, a floor of 0.0001 and coverage 2 the text is "± (10 ppm + 0.0001 В), k = 2".
std::string accuracyText(const records::StandardAccuracy& a) {
    return "± (" + number(a.ppm) + " ppm + " + number(a.floorV) + " В), k = " + number(a.coverage);
}

} // namespace tk6v::recordstool
