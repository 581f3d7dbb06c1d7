/*
 * Runs one command against a simulated bench: it prints the bench, sets calibrators, resets module
 * EEPROMs, or adds and clears faults. run reads the leading options, finds the command in
 * kCommands, opens the Bench and passes it on with an Args holding the remaining words. Commands
 * turn those words into indices, slots and statuses through helpers that throw UsageError on bad
 * input. A command that changes the bench finishes its checks before its one altering call, so
 * refused arguments leave the bench as it was. run maps exceptions to a message on err and an exit
 * code.
 */
#include "tools/tk6v-bench/commands.h"

#include "math/coefficient_image.h"
#include "sim/bench/bench.h"
#include "platform/text/cp1251.h"
#include "platform/text/printable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace tk6v::benchtool {

namespace {

using sim::Bench;

// Printed whole to out by both help and --help. Nothing ties this text to kCommands or to the
// words the commands accept, so a new command or option has to be added here by hand.
constexpr const char* kUsage = R"(usage: tk6v-bench [--bench FILE] [--state FILE] COMMAND [ARGUMENTS]

Looks at and drives the simulated bench the program uses: the bench file of
TK6V_SIM_BENCH (or the embedded default bench) and the state file of
TK6V_SIM_STATE, unless --bench and --state name others. A running program
takes every change over at its next acquisition start.

CARRIER is a carrier's number as "show" lists it or its resource name;
SLOT is 1 to 4; STATUS is a decimal or 0x-hexadecimal 32-bit status.

commands:
  show                                     resources, carriers, slots, calibrator
                                           voltages, EEPROM coefficients, faults
  calibrator CARRIER VOLTS                 apply VOLTS to the module inputs of CARRIER
                                           (the calibrator's output on)
  calibrator CARRIER off|on                switch the calibrator's output off or on
  calibrator-fault CARRIER silent|error|gone|none
                                           the calibrator on the bus answers no query,
                                           refuses every setting, or is off the bus
  eeprom CARRIER SLOT blank|calibrated     reset the module's EEPROM: all bytes 0xFF,
                                           or coefficients matching its true gains
  fail CALL STATUS [nth N] [carrier CARRIER] [slot SLOT]
                                           make carrier call CALL (vortuna_m_in16 or
                                           m_in16) or VISA call CALL (viOpen) return
                                           STATUS, on every call or only on the N-th
  silence BOX                              the carrier box ignores "*IDN?"
  module-fault CARRIER SLOT eeprom-silent  the module's EEPROM acknowledges nothing
  module-fault CARRIER SLOT stall          the module's converters never finish
  module-fault CARRIER SLOT register OFFSET [ignore-writes] [stuck-high MASK] [stuck-low MASK]
                                           a register (even byte OFFSET) misbehaves
  clear                                    clear every fault (calibrators' too)
  clear call CALL | silence BOX | module CARRIER SLOT
                                           clear the faults of one call, box or module
  help                                     this text

options:
  --bench FILE   the bench file instead of that of TK6V_SIM_BENCH (its state
                 file beside it, unless TK6V_SIM_STATE or --state names one)
  --state FILE   the state file instead of that of TK6V_SIM_STATE
  -h, --help     this text
  --version      the version
  --             ends the options

Bad usage or arguments exit 2; a bench or state file that cannot be used
exits 1.
)";

// Indexed by range number, lowest range first. If sim::kRanges grew without a new name here, the
// extra entry would be a null pointer, and streaming a null const char* is undefined.
constexpr const char* kRangeNames[sim::kRanges] = {"0.1 V", "1 V", "10 V"};
constexpr const char* kPolarityNames[sim::kPolarities] = {"+", "-"};

// Marks errors in what the user typed, as opposed to failures of the bench. run returns kExitUsage
// for this type and kExitFailure for other standard exceptions, so an argument check has to throw
// this one.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Adds the quotes only and leaves control characters alone. Error texts are escaped later, when
// run passes e.what() through shown, while show escapes a text before quoting it.
std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// digits is a minimum width filled with zeros: hex(0x1A, 4) gives 0x001A, and a longer value is
// not cut. The local stream keeps the hex base and the fill character from sticking to the
// caller's output.
std::string hex(std::uint32_t v, int digits) {
    std::ostringstream o;
    o << "0x" << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << v;
    return o.str();
}

// Reads decimal, or hexadecimal after 0x, and accepts min and max themselves. A leading zero does
// not mean octal: 010 is 10. what names the value in the error text, as in: slot "5" is not an
// integer from 1 to 4.
std::int64_t parseInteger(const std::string& s, const std::string& what, std::int64_t min, std::int64_t max) {
    // The strto functions report overflow through errno but do not clear it on success, so a stale
    // ERANGE would reject a good number.
    errno = 0;
    char* end = nullptr;
    const bool isHex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    // Hexadecimal is read unsigned. A value above INT64_MAX turns negative in the cast and then
    // falls below min, which is 0 or 1 wherever hexadecimal can get here: 0xFFFFFFFFFFFFFFFF
    // becomes -1 and is refused.
    const long long v =
        isHex ? static_cast<long long>(std::strtoull(s.c_str() + 2, &end, 16)) : std::strtoll(s.c_str(), &end, 10);
    // The test of *end requires the whole string to be used; without it 12abc would pass as 12.
    if (s.empty() || end == nullptr || *end != '\0' || errno == ERANGE || (isHex && s.size() == 2) || v < min ||
        v > max)
        throw UsageError(what + " " + quoted(s) + " is not an integer from " + std::to_string(min) + " to " +
                         std::to_string(max));
    return v;
}

// Hexadecimal covers the full unsigned 32 bits and decimal the signed range, because VISA error
// statuses have the top bit set. 0xBFFF0011 and -1073807343 therefore give the same status:
// 3221159953 - 4294967296 = -1073807343.
std::int32_t parseStatus(const std::string& s) {
    const bool isHex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const std::int64_t v =
        isHex ? parseInteger(s, "status", 0, UINT32_MAX) : parseInteger(s, "status", INT32_MIN, INT32_MAX);
    if (v == 0)
        throw UsageError("status 0 is success, not a fault");
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// strtod accepts the words inf and nan, so isfinite has to turn them away, and ERANGE catches
// overflow such as 1e999. Exponents are allowed: 2.5e-1 is 0.25.
double parseVolts(const std::string& s) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        throw UsageError("voltage " + quoted(s) + " is not a number");
    return v;
}

// The arguments of one command, consumed front to back.
class Args {
public:
    Args(std::vector<std::string> a, std::string command) : a_(std::move(a)), command_(std::move(command)) {}
    bool empty() const { return i_ >= a_.size(); }
    const std::string& peek() const { return a_[i_]; }
    // Throws when the arguments have run out instead of returning an empty string. what names the
    // absent one, as in: fail: missing status.
    std::string next(const char* what) {
        if (empty())
            throw UsageError(command_ + ": missing " + what);
        return a_[i_++];
    }
    // Commands call this once they have taken the words they understand and before they act, so a
    // surplus word refuses the command instead of being ignored.
    void done() const {
        if (!empty())
            throw UsageError(command_ + ": unexpected argument " + quoted(a_[i_]));
    }

private:
    std::vector<std::string> a_;
    std::string command_;
    std::size_t i_ = 0;
};

// Returns a zero-based index. A resource name is tried first, then a carrier number as show lists
// it: 2 gives index 1, while 0 or a number above the carrier count is refused.
std::size_t resolveCarrier(const Bench& bench, const std::string& s) {
    if (auto i = bench.carrierIndex(s))
        return *i;
    // At most five digits pass, so std::stoul cannot overflow. Its std::out_of_range would
    // otherwise reach run as a failure instead of a usage error.
    if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 6) {
        const auto n = static_cast<std::size_t>(std::stoul(s));
        if (n >= 1 && n <= bench.carrierCount())
            return n - 1;
    }
    throw UsageError("no carrier " + quoted(s) + " on this bench");
}

// Slots keep their 1-based number from here on, also in calls to the bench; only the direct index
// into config.slots in show subtracts 1.
int parseSlot(const std::string& s) {
    return static_cast<int>(parseInteger(s, "slot", 1, sim::kSlotsPerCarrier));
}

// Refuses an empty slot and equally one with another type of mezzanine, which show lists by its
// type number. Commands call it before they touch a module's EEPROM or faults.
void requireModule(Bench& bench, std::size_t carrier, int slot) {
    if (!bench.module(carrier, slot))
        throw UsageError("slot " + std::to_string(slot) + " of " + bench.carrierResource(carrier).resource +
                         " holds no module");
}

sim::CarrierFunction parseCall(const std::string& s) {
    if (auto c = sim::callByName(s))
        return *c;
    throw UsageError("unknown carrier call " + quoted(s));
}

// --- show

std::uint32_t word(const sim::EepromImage& image, std::size_t index) {
    // The image stores words little-endian, so the loop starts at the highest byte: bytes 78 56 34
    // 12 at 4 * index give 0x12345678. Shifting makes the result independent of the host's byte
    // order.
    std::uint32_t w = 0;
    for (int b = 3; b >= 0; --b)
        w = (w << 8) | image[4 * index + static_cast<std::size_t>(b)];
    return w;
}

// channel, range and polarity count from 0, and coeff::gainWord turns them into a word index. The
// word's bits are taken as a float through memcpy, since reading them through a cast pointer would
// break the aliasing rules. A word of 0x3F800000 reads as 1.0.
float gainAt(const sim::EepromImage& image, int channel, int range, int polarity) {
    const std::uint32_t w = word(image, coeff::gainWord(channel, range, polarity));
    float f = 0;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// An erased image gets a single line, since its words hold no gains: 0xFFFFFFFF as a float is a
// NaN. For other images the table is printed even when the image is judged invalid, so that the
// offending gain can be found.
void showEeprom(std::ostream& out, const sim::EepromImage& image) {
    const bool blank =
        std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == sim::SerialEeprom::kErased; });
    if (blank) {
        out << "      EEPROM blank (all bytes 0xFF)\n";
        return;
    }
    // A valid image needs a marker of exactly 1 and every gain inside the window for its range.
    // One gain outside makes the whole image invalid; the window depends on the range, not on
    // channel or polarity.
    const auto marker = static_cast<std::int32_t>(word(image, 0));
    bool plausible = true;
    for (int c = 0; c < sim::kChannels; ++c)
        for (int r = 0; r < sim::kRanges; ++r)
            for (int p = 0; p < sim::kPolarities; ++p) {
                const double g = gainAt(image, c, r, p);
                // The driver applies the same windows.
                plausible = plausible && coeff::plausibleGain(g, r);
            }
    out << "      EEPROM marker " << marker << ", "
        << (marker == 1 && plausible ? "coefficients valid" : "not a valid coefficient image") << "\n";
    out << "      gain, V per code    channel 1      channel 2      channel 3      channel 4\n";
    for (int p = 0; p < sim::kPolarities; ++p)
        for (int r = 0; r < sim::kRanges; ++r) {
            // The label is put together first because setw pads only the next item streamed; sent
            // separately, the sign alone would fill the column. Polarity 0 with range 1 gives "+1
            // V".
            std::ostringstream label;
            label << kPolarityNames[p] << kRangeNames[r];
            out << "      " << std::left << std::setw(20) << label.str() << std::right;
            for (int c = 0; c < sim::kChannels; ++c)
                out << " " << std::setw(14) << std::setprecision(8) << gainAt(image, c, r, p);
            out << "\n";
        }
}

// There is no default case, so a compiler that checks enum switches can report a new interface
// left out here. The final return serves values outside the enumerators.
const char* interfaceName(sim::Interface i) {
    switch (i) {
    case sim::Interface::Gpib: return "GPIB";
    case sim::Interface::Vxi: return "VXI";
    case sim::Interface::GpibVxi: return "GPIB-VXI";
    case sim::Interface::Serial: return "ASRL";
    case sim::Interface::Pxi: return "PXI";
    case sim::Interface::Tcpip: return "TCPIP";
    case sim::Interface::Usb: return "USB";
    }
    return "?";
}

void showModuleFaults(std::ostream& out, const sim::ModuleFaultState& f) {
    if (f.eepromSilent)
        out << "      fault: EEPROM acknowledges nothing\n";
    if (f.conversionsStall)
        out << "      fault: converters never finish\n";
    // Both masks are printed even when zero, so a register at offset 16 that only ignores writes
    // shows: register 16 ignores writes stuck high 0x0000 stuck low 0x0000.
    for (const auto& [offset, r] : f.registers)
        out << "      fault: register " << offset << (r.ignoreWrites ? " ignores writes" : "") << " stuck high "
            << hex(r.stuckHigh, 4) << " stuck low " << hex(r.stuckLow, 4) << "\n";
}

// A text of the bench file, its state or the command line, as show prints it:
// its control characters escaped, so that it neither drives the terminal nor
// breaks a line.
std::string shown(std::string_view text) {
    return text::printable(text);
}

// Reads the bench without changing it. Carriers are numbered from 1, and these are the numbers
// resolveCarrier accepts back from the command line.
void show(Bench& bench, std::ostream& out) {
    out << "bench: " << shown(bench.origin()) << "\n";
    out << "state: " << (bench.stateFile().empty() ? "(none)" : shown(bench.stateFile().string())) << "\n";
    if (!bench.stateWarning().empty())
        out << "warning: state file not applied: " << shown(bench.stateWarning()) << "\n";
    out << "resources:\n";
    int n = 0;
    for (const auto& r : bench.resources()) {
        out << "  " << ++n << ". " << shown(r.resource) << "  " << interfaceName(r.interface);
        // The slot, the identity codes and the LA values are printed for VXI and GPIB-VXI
        // resources alone. The cast to a signed type shows a slot of 0xFFFF as -1.
        if (r.interface == sim::Interface::Vxi || r.interface == sim::Interface::GpibVxi)
            out << "  slot " << static_cast<std::int16_t>(r.slot) << (r.slotStatus != 0 ? " (warning)" : "")
                << "  manufacturer " << hex(r.manufacturerId, 4) << "  model " << hex(r.modelCode, 4) << "  crate LA "
                << r.mainframeLA << "  LA " << r.vxiLA;
        if (!r.tcpipAddress.empty())
            out << "  address " << shown(r.tcpipAddress);
        // The bench's answer and the resource's own identification are separate: when the bench
        // gives none although the resource has one, the box has been silenced. With neither,
        // nothing is printed. The answer is converted to UTF-8 before it is escaped.
        if (const auto idn = bench.identification(r))
            out << "  *IDN? " << quoted(shown(text::toUtf8(*idn)));
        else if (r.identification)
            out << "  *IDN? silenced";
        if (!r.opens)
            out << "  (does not open)";
        if (r.carrier)
            out << "  -> carrier " << *r.carrier + 1;
        out << "\n";
    }
    out << "carriers:\n";
    for (std::size_t c = 0; c < bench.carrierCount(); ++c) {
        const auto& config = bench.carrier(c);
        out << "  carrier " << c + 1 << ": " << shown(bench.carrierResource(c).resource) << "  "
            << quoted(shown(text::toUtf8(config.name))) << "  memory " << config.memorySize << " bytes  calibrator "
            << bench.calibratorVolts(c) << " V" << (bench.calibratorOutputOn(c) ? "" : " (output off)")
            << (config.signExtendedWords ? "  codes sign-extended" : "") << "\n";
        // The limit, the settling time and the calibrator's fault appear only with a remote
        // calibrator, the same condition the calibrator-fault command sets.
        if (const auto& remote = config.remoteCalibrator) {
            out << "    calibrator " << shown(remote->resource) << "  limit " << remote->limitVolts << " V  settling "
                << remote->settlingSeconds << " s";
            if (const auto fault = bench.calibratorFault(c); fault != sim::CalibratorFault::None)
                out << "  fault " << sim::calibratorFaultName(fault);
            out << "\n";
        }
        for (int s = 1; s <= sim::kSlotsPerCarrier; ++s) {
            const auto& slot = config.slots[static_cast<std::size_t>(s - 1)];
            out << "    slot " << s << ": ";
            // A slot falls into one of three cases: type 0 is empty, a type without a module
            // object is another mezzanine, and the rest are modules whose EEPROM and faults can be
            // read.
            if (slot.type == 0) {
                out << "empty\n";
                continue;
            }
            if (!bench.module(c, s)) {
                out << "mezzanine type " << slot.type << "\n";
                continue;
            }
            out << "ТК6В module\n";
            showEeprom(out, bench.eeprom(c, s));
            showModuleFaults(out, bench.moduleFaults(c, s));
        }
    }
    out << "carrier faults:\n";
    // Silenced boxes count here too, so "none" needs both lists empty. Module and calibrator
    // faults do not count, as they are listed under their carriers.
    if (bench.faults().faults().empty() && bench.faults().silentBoxes().empty())
        out << "  none\n";
    for (const auto& f : bench.faults().faults()) {
        // nth 0 stands for every call. setFault accepts call numbers from 1, so a typed number
        // cannot be mistaken for it.
        out << "  " << sim::callName(f.call) << " -> " << hex(static_cast<std::uint32_t>(f.status), 8) << " "
            << (f.nth == 0 ? std::string("on every call") : "on call " + std::to_string(f.nth));
        if (!f.carrier.empty())
            out << " of " << shown(f.carrier);
        if (f.slot != 0)
            out << " slot " << f.slot;
        out << "\n";
    }
    for (const auto& box : bench.faults().silentBoxes())
        out << "  " << shown(box) << " ignores *IDN?\n";
}

// --- the commands that change the bench

void setFault(Bench& bench, Args& a) {
    // The fault is built up locally and reaches the bench only in the last line. The options may
    // come in any order, and a repeated one overrides the earlier value.
    sim::CallFault f;
    f.call = parseCall(a.next("carrier call"));
    f.status = parseStatus(a.next("status"));
    while (!a.empty()) {
        const std::string opt = a.next("option");
        if (opt == "nth")
            f.nth = static_cast<std::uint32_t>(parseInteger(a.next("call number"), "call number", 1, UINT32_MAX));
        else if (opt == "carrier")
            f.carrier = bench.carrierResource(resolveCarrier(bench, a.next("carrier"))).resource;
        else if (opt == "slot")
            f.slot = parseSlot(a.next("slot"));
        else
            throw UsageError("fail: unknown option " + quoted(opt));
    }
    // Slot 0 means that no slot was named. A slot is refused for a call that does not work on one,
    // and the message tells a VISA call from a carrier call.
    if (f.slot != 0 && !sim::namesSlot(f.call))
        throw UsageError(
            "fail: " + std::string(sim::callName(f.call)) +
            (sim::isVisaCall(f.call) ? " is a VISA call, on no slot" : " works on the carrier, not on a slot"));
    bench.addFault(f);
}

void setModuleFault(Bench& bench, Args& a) {
    const std::size_t c = resolveCarrier(bench, a.next("carrier"));
    const int slot = parseSlot(a.next("slot"));
    requireModule(bench, c, slot);
    // Starts from the module's present faults, so a new kind adds to them: stall after
    // eeprom-silent leaves both set. Starting empty would drop the earlier ones when the state is
    // written back.
    sim::ModuleFaultState f = bench.moduleFaults(c, slot);
    const std::string kind = a.next("fault kind");
    if (kind == "eeprom-silent") {
        f.eepromSilent = true;
    } else if (kind == "stall") {
        f.conversionsStall = true;
    } else if (kind == "register") {
        const std::string offsetText = a.next("register offset");
        const auto offset = sim::parseRegisterOffset(offsetText);
        if (!offset)
            throw UsageError("register offset " + quoted(offsetText) + " is not an even offset from 0 to " +
                             std::to_string(sim::reg::kWindowBytes - 2));
        // The register's fault starts afresh and replaces an earlier one at the same offset
        // instead of merging. After ignore-writes, a second command with stuck-high 0x0001 leaves
        // only the stuck bit; both must be given together to hold together. Other offsets keep
        // their faults.
        sim::RegisterFault r;
        if (a.empty())
            throw UsageError("module-fault register: missing ignore-writes, stuck-high or stuck-low");
        while (!a.empty()) {
            const std::string opt = a.next("option");
            if (opt == "ignore-writes")
                r.ignoreWrites = true;
            else if (opt == "stuck-high")
                r.stuckHigh = static_cast<std::uint16_t>(parseInteger(a.next("mask"), "mask", 0, 0xFFFF));
            else if (opt == "stuck-low")
                r.stuckLow = static_cast<std::uint16_t>(parseInteger(a.next("mask"), "mask", 0, 0xFFFF));
            else
                throw UsageError("module-fault register: unknown option " + quoted(opt));
        }
        f.registers[*offset] = r;
    } else {
        throw UsageError("module-fault: unknown fault " + quoted(kind) + ", expected eeprom-silent, stall or register");
    }
    a.done();
    bench.setModuleFaults(c, slot, f);
}

void clear(Bench& bench, Args& a) {
    // A bare clear removes everything, so this test must come before next, which would report a
    // missing argument.
    if (a.empty()) {
        bench.clearFaults();
        return;
    }
    const std::string what = a.next("what to clear");
    if (what == "call") {
        const auto call = parseCall(a.next("carrier call"));
        a.done();
        bench.clearFaults(call);
    } else if (what == "silence") {
        const std::string box = a.next("box");
        a.done();
        bench.setSilent(box, false);
    } else if (what == "module") {
        const std::size_t c = resolveCarrier(bench, a.next("carrier"));
        const int slot = parseSlot(a.next("slot"));
        a.done();
        requireModule(bench, c, slot);
        // An empty state drops all of the module's faults at once; the command line has no way to
        // remove just one of them.
        bench.setModuleFaults(c, slot, {});
    } else {
        throw UsageError("clear: expected call, silence or module, not " + quoted(what));
    }
}

void silence(Bench& bench, Args& a) {
    const std::string box = a.next("box");
    a.done();
    // Only a resource that leads to a carrier and sits on USB or TCPIP counts as a box. The null
    // test has to come first, as an unknown name finds no resource.
    const sim::VisaResource* r = bench.findResource(box);
    if (!r || !r->carrier || (r->interface != sim::Interface::Usb && r->interface != sim::Interface::Tcpip))
        throw UsageError("no carrier box " + quoted(box) + " on this bench");
    bench.setSilent(r->resource, true);
}

using Command = std::function<void(Bench&, Args&, std::ostream&)>;

// run compares name exactly, including case, and calls run with the opened bench, the words after
// the command name and the output stream.
struct CommandEntry {
    const char* name;
    Command run;
};

// The order of the entries has no effect, as names are looked up one by one. help is not among
// them, because run answers it without opening a bench.
const CommandEntry kCommands[] = {
    {"show",
     [](Bench& b, Args& a, std::ostream& out) {
         a.done();
         show(b, out);
     }},
    {"calibrator",
     [](Bench& b, Args& a, std::ostream&) {
         const std::size_t c = resolveCarrier(b, a.next("carrier"));
         const std::string what = a.next("voltage");
         a.done();
         // The words off and on are taken before the text is read as a number, since parseVolts
         // would refuse them.
         if (what == "off" || what == "on") {
             b.setCalibratorOutput(c, what == "on");
             return;
         }
         const double v = parseVolts(what);
         // The limit holds for both signs: with 10 V, -10 is accepted and -10.5 refused. A carrier
         // without a remote calibrator has no limit here, so every finite voltage goes through.
         const auto& remote = b.carrier(c).remoteCalibrator;
         if (remote && std::fabs(v) > remote->limitVolts)
             throw UsageError("voltage " + quoted(what) + " is beyond the calibrator's limit");
         b.setCalibratorVolts(c, v);
     }},
    {"calibrator-fault",
     [](Bench& b, Args& a, std::ostream&) {
         const std::size_t c = resolveCarrier(b, a.next("carrier"));
         const std::string name = a.next("fault");
         a.done();
         const auto fault = sim::calibratorFaultByName(name);
         if (!fault)
             throw UsageError("calibrator-fault: expected silent, error, gone or none, not " + quoted(name));
         // Refused because the fault describes how a calibrator on the bus behaves, and this
         // carrier has none.
         if (!b.carrier(c).remoteCalibrator)
             throw UsageError("carrier " + b.carrierResource(c).resource + " has no calibrator on the bus");
         b.setCalibratorFault(c, *fault);
     }},
    {"eeprom",
     [](Bench& b, Args& a, std::ostream&) {
         const std::size_t c = resolveCarrier(b, a.next("carrier"));
         const int slot = parseSlot(a.next("slot"));
         const std::string how = a.next("blank or calibrated");
         a.done();
         if (how != "blank" && how != "calibrated")
             throw UsageError("eeprom: expected blank or calibrated, not " + quoted(how));
         requireModule(b, c, slot);
         b.resetEeprom(c, slot, how == "blank" ? sim::EepromReset::Blank : sim::EepromReset::Calibrated);
     }},
    {"fail", [](Bench& b, Args& a, std::ostream&) { setFault(b, a); }},
    {"silence", [](Bench& b, Args& a, std::ostream&) { silence(b, a); }},
    {"module-fault", [](Bench& b, Args& a, std::ostream&) { setModuleFault(b, a); }},
    {"clear", [](Bench& b, Args& a, std::ostream&) { clear(b, a); }},
};

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The environment supplies the starting locations, and --bench and --state then override them
    // one by one.
    sim::BenchLocation where = sim::BenchLocation::fromEnvironment();
    bool benchGiven = false;
    bool stateGiven = false;
    std::size_t i = 0;
    try {
        // Options end at the first word that does not start with two dashes, so those after the
        // command name are left to the command. If an option is repeated, the last file wins.
        for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
            const std::string& opt = args[i];
            if (opt == "--help") {
                out << kUsage;
                return kExitOk;
            }
            if (opt != "--bench" && opt != "--state")
                throw UsageError("unknown option " + quoted(opt));
            // The file name is the next word, whatever it looks like. Without this test the read
            // after ++i would run past the end of args.
            if (i + 1 >= args.size())
                throw UsageError(opt + ": missing file name");
            (opt == "--bench" ? where.benchFile : where.stateFile) = args[++i];
            (opt == "--bench" ? benchGiven : stateGiven) = true;
        }
        // A bench named here keeps its own state beside it unless one is named too.
        if (benchGiven && !stateGiven && std::getenv(sim::kStateFileVariable) == nullptr)
            where.stateFile = sim::BenchLocation::defaultStateFile(where.benchFile);
        // Reached when there were no arguments or only options, and needed before args[i] is read.
        if (i >= args.size())
            throw UsageError("missing command");
        const std::string name = args[i];
        // help is answered before Bench::open, so the text can be had even when the bench or state
        // file cannot be used.
        if (name == "help") {
            out << kUsage;
            return kExitOk;
        }
        const auto entry = std::find_if(std::begin(kCommands), std::end(kCommands),
                                        [&](const CommandEntry& e) { return name == e.name; });
        if (entry == std::end(kCommands))
            throw UsageError("unknown command " + quoted(name));
        Args rest(std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()), name);
        // The bench is opened after the command name is known but before its arguments are
        // checked, since carriers and slots can only be resolved against it. With a bad bench file
        // and bad arguments together, the bench file's error is the one reported.
        std::unique_ptr<Bench> bench;
        try {
            bench = Bench::open(where);
        } catch (const std::exception& e) {
            err << "tk6v-bench: " << shown(e.what()) << "\n";
            return kExitFailure;
        }
        entry->run(*bench, rest, out);
        return kExitOk;
    } catch (const UsageError& e) {
        // This handler has to stand before the one for std::exception, a base of UsageError; the
        // other way round, bad arguments would return kExitFailure. The message is escaped because
        // it may quote the user's words.
        err << "tk6v-bench: " << shown(e.what()) << " (tk6v-bench help lists the commands)\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        err << "tk6v-bench: " << shown(e.what()) << "\n";
        return kExitFailure;
    }
}

} // namespace tk6v::benchtool
