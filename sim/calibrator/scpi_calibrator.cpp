/*
 * Turns a SCPI program message into changes of the output passed in, queued errors and reply text.
 * Execution cuts the message at semicolons and handles the units in order, so a query sees what
 * earlier units of the same message set. Headers are matched without regard to case, in short or
 * long form, with optional nodes left out. A refused unit gives no reply and does not stop the
 * units after it; its error waits in the queue until an error query takes it or *CLS drops them
 * all.
 */
#include "sim/calibrator/scpi_calibrator.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace tk6v::sim {

namespace {

// The casts matter: isspace on a negative char is undefined, and message bytes may lie above 127.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// One node of a header: its short form, its long form, and whether it may be left out.
struct Node {
    const char* shortForm;
    const char* longForm;
    bool optional;
};

// Whether the header's nodes (upper case, split at ':') spell the pattern.
bool spells(const std::vector<std::string>& nodes, std::initializer_list<Node> pattern) {
    // i counts the header nodes used up so far. For "VOLT:AMPL" against the voltage pattern, SOUR
    // is skipped, VOLT matches, LEV and IMM are skipped and AMPL matches, so i ends at 2, the node
    // count.
    std::size_t i = 0;
    for (const Node& n : pattern) {
        if (i < nodes.size() && (nodes[i] == n.shortForm || nodes[i] == n.longForm)) {
            ++i;
            continue;
        }
        if (!n.optional)
            return false;
    }
    // Nodes left over mean a longer or different header: "VOLT:FOO" stops with i at 1 of 2.
    return i == nodes.size();
}

// Drops one leading colon, so ":SOUR:VOLT" and "SOUR:VOLT" give the same nodes. The result holds
// at least one node, an empty one for an empty header.
std::vector<std::string> splitHeader(std::string_view header) {
    std::vector<std::string> nodes;
    if (!header.empty() && header.front() == ':')
        header.remove_prefix(1);
    for (;;) {
        const auto colon = header.find(':');
        nodes.push_back(upper(header.substr(0, colon)));
        if (colon == std::string_view::npos)
            return nodes;
        header.remove_prefix(colon + 1);
    }
}

// from_chars takes no leading plus, so it is removed first. The whole text must be used up, which
// refuses "5 V", and the finite check refuses "inf" and "nan", which from_chars accepts.
std::optional<double> parseNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

ScpiCalibrator::ScpiCalibrator(std::string identification, double limitVolts)
    : identification_(std::move(identification)), limitVolts_(limitVolts) {}

std::optional<std::string> ScpiCalibrator::execute(std::string_view message, CalibratorOutput& output) {
    std::optional<std::string> replies;
    while (!message.empty()) {
        const auto semicolon = message.find(';');
        const std::string_view unit = trim(message.substr(0, semicolon));
        message = semicolon == std::string_view::npos ? std::string_view() : message.substr(semicolon + 1);
        // Blank units, such as the one after a closing semicolon or a lone line feed, are skipped
        // without an error.
        if (unit.empty())
            continue;
        const auto blank = unit.find_first_of(" \t");
        const std::string_view header = unit.substr(0, blank);
        const std::string_view parameter =
            blank == std::string_view::npos ? std::string_view() : trim(unit.substr(blank));
        if (auto reply = command(header, parameter, output))
            replies = replies ? *replies + ";" + *reply : *reply;
    }
    return replies;
}

// Commands starting with an asterisk are compared whole, before the header is split into nodes.
// What no branch takes falls through to the undefined header error at the end.
std::optional<std::string> ScpiCalibrator::command(std::string_view header, std::string_view parameter,
                                                   CalibratorOutput& output) {
    const bool query = !header.empty() && header.back() == '?';
    const std::string common = upper(header);
    if (common == "*IDN?")
        return identification_;
    if (common == "*OPC?")
        return "1";
    if (common == "*CLS") {
        errors_.clear();
        return std::nullopt;
    }
    if (common == "*RST") {
        // Sets 0 V and switches the output off; queued errors stay.
        output = CalibratorOutput{};
        return std::nullopt;
    }
    const auto nodes = splitHeader(query ? header.substr(0, header.size() - 1) : header);
    if (query && spells(nodes, {{"SYST", "SYSTEM", false}, {"ERR", "ERROR", false}, {"NEXT", "NEXT", true}}))
        return nextError();
    const bool voltage = spells(nodes, {{"SOUR", "SOURCE", true},
                                        {"VOLT", "VOLTAGE", false},
                                        {"LEV", "LEVEL", true},
                                        {"IMM", "IMMEDIATE", true},
                                        {"AMPL", "AMPLITUDE", true}});
    const bool outputNode = spells(nodes, {{"OUTP", "OUTPUT", false}, {"STAT", "STATE", true}});
    if (query && parameter.empty()) {
        if (voltage) {
            // "%+.6E" writes 5 V as "+5.000000E+00", 13 characters, or 14 with a three-digit
            // exponent, so the buffer has room to spare.
            char text[32];
            std::snprintf(text, sizeof text, "%+.6E", output.volts);
            return text;
        }
        if (outputNode)
            return output.on ? "1" : "0";
    }
    // The first check that fails decides the error, so an excessive level is reported as out of
    // range even while settings are being refused. The limit itself is allowed: with 11 V, -11
    // passes and 11.5 does not.
    if (!query && voltage) {
        if (parameter.empty()) {
            queue(scpi::kMissingParameter, "Missing parameter");
        } else if (const auto v = parseNumber(parameter); !v) {
            queue(scpi::kDataTypeError, "Data type error");
        } else if (std::fabs(*v) > limitVolts_) {
            queue(scpi::kDataOutOfRange, "Data out of range");
        } else if (refusing_) {
            queue(scpi::kDeviceSpecific, "Device-specific error");
        } else {
            output.volts = *v;
        }
        return std::nullopt;
    }
    if (!query && outputNode) {
        const std::string p = upper(parameter);
        if (p.empty()) {
            queue(scpi::kMissingParameter, "Missing parameter");
        } else if (p != "ON" && p != "OFF" && p != "1" && p != "0") {
            queue(scpi::kDataTypeError, "Data type error");
        } else if (refusing_) {
            queue(scpi::kDeviceSpecific, "Device-specific error");
        } else {
            output.on = p == "ON" || p == "1";
        }
        return std::nullopt;
    }
    queue(scpi::kUndefinedHeader, "Undefined header");
    return std::nullopt;
}

void ScpiCalibrator::queue(int code, const char* text) {
    // With a depth of 16, up to 15 errors are stored as they come. The next one is replaced by the
    // overflow entry in the sixteenth place, and further ones are dropped until an entry is read
    // or the queue is cleared.
    if (errors_.size() + 1 >= kQueueDepth) {
        // The last place tells that errors were lost.
        if (errors_.size() + 1 == kQueueDepth)
            errors_.push_back({scpi::kQueueOverflow, "Queue overflow"});
        return;
    }
    errors_.push_back({code, text});
}

std::string ScpiCalibrator::nextError() {
    if (errors_.empty())
        return "0,\"No error\"";
    // Oldest first, and reading removes the entry; it is moved out before pop_front destroys it.
    Error e = std::move(errors_.front());
    errors_.pop_front();
    return std::to_string(e.code) + ",\"" + e.text + "\"";
}

} // namespace tk6v::sim
