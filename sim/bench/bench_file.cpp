// The bench file: crates of VXI devices, carrier boxes, other instruments, the
// modules in the carriers' slots and the calibrator. README.md and docs/bench.md
// describe the format.

#include "sim/bench/bench.h"
#include "sim/bench/module_file.h"
#include "sim/bench/resource_name.h"

#include "platform/json/fields.h"
#include "platform/json/text_file.h"
#include "platform/text/cp1251.h"
#include "platform/text/printable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace tk6v::sim {

namespace {

using json::Fields;

// The layout of the bench file; a file of another format is refused whole.
constexpr int kBenchFormat = 1;

// One row of the spelling table; parseInterface compares the name exactly, so "gpib" in lower case
// is refused.
struct InterfaceName {
    const char* name;
    Interface type;
};

constexpr InterfaceName kInterfaceNames[] = {
    {"GPIB", Interface::Gpib},   {"VXI", Interface::Vxi}, {"GPIB-VXI", Interface::GpibVxi},
    {"ASRL", Interface::Serial}, {"PXI", Interface::Pxi}, {"TCPIP", Interface::Tcpip},
    {"USB", Interface::Usb},
};

// Status of a VI_ATTR_SLOT read that the bench file marks "warning".
constexpr std::int32_t kSlotWarningStatus = 0x3FFF0084; // VI_WARN_NSUP_ATTR_STATE

// Reads a required interface name and accepts it only if it is both in the table and in allowed. A
// known name outside allowed gets the same error as a made-up one; for a box the message lists
// "TCPIP", "USB", in table order. failHere throws, so the function has no return after it.
Interface parseInterface(const Fields& f, const std::string& key, std::initializer_list<Interface> allowed) {
    const Fields v = f.member(key);
    const std::string name = v.asString();
    for (const auto& n : kInterfaceNames)
        if (name == n.name && std::find(allowed.begin(), allowed.end(), n.type) != allowed.end())
            return n.type;
    std::string list;
    for (const auto& n : kInterfaceNames)
        if (std::find(allowed.begin(), allowed.end(), n.type) != allowed.end())
            list += std::string(list.empty() ? "\"" : ", \"") + n.name + "\"";
    v.failHere("unknown interface \"" + name + "\", expected one of " + list);
}

// Attributes common to every resource entry.
void parseVxiAttributes(const Fields& f, VisaResource& r) {
    // The slot must be given. The cast turns -1 into 0xFFFF, so -1 and 65535 in the file end up as
    // the same stored value.
    const std::int64_t slot = f.integer("slot", -1, 0xFFFF);
    r.slot = static_cast<std::uint16_t>(slot);
    const std::string status = f.stringOr("slotStatus", "ok");
    if (status == "warning")
        r.slotStatus = kSlotWarningStatus;
    else if (status != "ok")
        f.fail("slotStatus", "expected \"ok\" or \"warning\"");
    // The manufacturer may be left out and is then taken as the carriers' own; the model code has
    // no such default and its absence is an error.
    r.manufacturerId = f.code16Or("manufacturerId", kCarrierManufacturerId);
    r.modelCode = f.code16("modelCode");
    r.vxiLA = static_cast<std::int16_t>(f.integer("logicalAddress", 0, 255));
}

// Null stands for no identification, which stays distinct from an empty text. The key itself must
// be present, since member fails on a missing one; a caller for which it is optional asks has
// first.
std::optional<std::string> parseIdentification(const Fields& f, const std::string& key) {
    const Fields v = f.member(key);
    if (v.isNull())
        return std::nullopt;
    return text::fromUtf8(v.asString());
}

// The interface a resource name begins with ("GPIB0::4::INSTR" is GPIB).
std::optional<Interface> interfaceOfName(std::string_view resource) {
    std::size_t end = 0;
    while (end < resource.size() && (std::isalpha(static_cast<unsigned char>(resource[end])) || resource[end] == '-'))
        ++end;
    const std::string prefix = std::string(resource.substr(0, end));
    for (const auto& n : kInterfaceNames)
        if (equalsIgnoringCase(prefix, n.name))
            return n.type;
    return std::nullopt;
}

// "calibrator": a number is a calibrator set by hand, its output on; an object
// is a calibrator on the bus, its output off until it is told otherwise.
void parseCalibrator(const Fields& f, CarrierConfig& c) {
    if (!f.has("calibrator"))
        return;
    const Fields cal = f.member("calibrator");
    if (!cal.isObject()) {
        c.calibratorVolts = f.number("calibrator");
        return;
    }
    cal.allowOnly({"resource", "identification", "limit", "settling", "volts"});
    CalibratorConfig remote;
    remote.resource = cal.stringOr("resource", remote.resource);
    const auto intf = interfaceOfName(remote.resource);
    if (!intf || *intf == Interface::Vxi || *intf == Interface::GpibVxi || *intf == Interface::Pxi)
        cal.fail("resource", "expected a GPIB, ASRL, USB or TCPIP resource");
    remote.identification = text::fromUtf8(cal.stringOr("identification", remote.identification));
    remote.limitVolts = cal.numberOr("limit", remote.limitVolts);
    if (!(remote.limitVolts > 0.0))
        cal.fail("limit", "expected a positive number of volts");
    remote.settlingSeconds = cal.numberOr("settling", remote.settlingSeconds);
    if (!(remote.settlingSeconds >= 0.0) || remote.settlingSeconds > 60.0)
        cal.fail("settling", "expected seconds from 0 to 60");
    c.calibratorVolts = cal.numberOr("volts", 0.0);
    if (std::fabs(c.calibratorVolts) > remote.limitVolts)
        cal.fail("volts", "beyond the calibrator's limit");
    c.calibratorOutput = false;
    c.remoteCalibrator = remote;
}

CarrierConfig parseCarrier(const Fields& f, const std::string& resource) {
    f.expectObject();
    f.allowOnly({"name", "memory", "calibrator", "signExtendedWords", "slots"});
    CarrierConfig c;
    c.name = text::fromUtf8(f.stringOr("name", resource));
    if (c.name.size() > 255)
        f.fail("name", "longer than 255 characters");
    c.memorySize = static_cast<std::int32_t>(f.integerOr("memory", kDefaultCarrierMemory, 16, INT32_MAX));
    parseCalibrator(f, c);
    c.signExtendedWords = f.booleanOr("signExtendedWords", false);
    const Fields slots = f.member("slots");
    slots.expectObject();
    for (const std::string& key : slots.keys()) {
        if (key.size() != 1 || key[0] < '1' || key[0] > '4')
            slots.fail(key, "unknown slot, expected \"1\" to \"4\"");
        const Fields s = slots.member(key);
        s.expectObject();
        s.allowOnly({"type", "module"});
        SlotContent& slot = c.slots[static_cast<std::size_t>(key[0] - '1')];
        slot.type = static_cast<std::int16_t>(s.integerOr("type", kMezzanineTk6v, 1, 32767));
        if (slot.type == kMezzanineTk6v) {
            slot.module = parseModule(s.member("module"));
        } else if (s.has("module")) {
            s.fail("module", "only a slot of type 1 holds the module");
        }
    }
    return c;
}

// The world being read, with the resource names taken so far in their
// canonical form: a bench of thousands of instruments is checked in one pass,
// not pair by pair, and two spellings of one resource are one name.
struct BenchBuild {
    BenchWorld world;
    std::unordered_set<std::string> names;
    // The carriers' remote calibrators, listed after every other resource.
    std::vector<std::pair<Fields, VisaResource>> calibrators;
};

// Resource names are unique: the VISA and carrier-library stand-ins find a resource by its name.
void addResource(BenchBuild& b, const Fields& f, VisaResource r) {
    if (r.resource.empty())
        f.fail("resource", "empty resource name");
    if (std::any_of(r.resource.begin(), r.resource.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E;
        }))
        f.fail("resource", "a resource name is printable ASCII without blanks");
    if (!b.names.insert(canonicalResourceName(r.resource)).second) {
        if (f.has("resource"))
            f.fail("resource", "resource \"" + r.resource + "\" is listed twice");
        f.failHere("resource \"" + r.resource + "\" is listed twice");
    }
    b.world.resources.push_back(std::move(r));
}

void addCarrier(BenchBuild& b, VisaResource& r, const Fields& f) {
    r.carrier = b.world.carriers.size();
    b.world.carriers.push_back(parseCarrier(f, r.resource));
    if (const auto& remote = b.world.carriers.back().remoteCalibrator) {
        VisaResource cal;
        cal.resource = remote->resource;
        cal.interface = *interfaceOfName(remote->resource);
        cal.identification = remote->identification;
        cal.calibratorOf = r.carrier;
        b.calibrators.emplace_back(f.member("calibrator"), std::move(cal));
    }
}

void parseCrate(const Fields& crate, BenchBuild& w) {
    crate.expectObject();
    crate.allowOnly({"interface", "board", "mainframeLA", "devices"});
    const Interface intf = crate.has("interface")
                               ? parseInterface(crate, "interface", {Interface::Vxi, Interface::GpibVxi})
                               : Interface::Vxi;
    // The board number goes only into the made-up resource names; it is not stored in the device.
    const std::int64_t board = crate.integerOr("board", 0, 0, 99);
    const auto mainframe = static_cast<std::int16_t>(crate.integerOr("mainframeLA", 0, 0, 255));
    for (const Fields& d : crate.member("devices").elements()) {
        d.expectObject();
        d.allowOnly(
            {"resource", "slot", "slotStatus", "manufacturerId", "modelCode", "logicalAddress", "opens", "carrier"});
        VisaResource r;
        r.interface = intf;
        r.mainframeLA = mainframe;
        // Must come before the resource name is made, because the default name contains r.vxiLA.
        // Board 0 with logical address 3 on VXI gives "VXI0::3::INSTR".
        parseVxiAttributes(d, r);
        r.resource = d.stringOr("resource", std::string(intf == Interface::Vxi ? "VXI" : "GPIB-VXI") +
                                                std::to_string(board) + "::" + std::to_string(r.vxiLA) + "::INSTR");
        r.opens = d.booleanOr("opens", true);
        // Without a carrier, or with a null one, the device is still listed as a plain resource.
        if (auto c = d.optionalMember("carrier"))
            addCarrier(w, r, *c);
        addResource(w, d, std::move(r));
    }
}

// A box differs from a crate's device in that its resource name, identification and carrier must
// all be given; the identification may be null.
void parseBox(const Fields& box, BenchBuild& w) {
    box.expectObject();
    box.allowOnly({"interface", "resource", "identification", "address", "opens", "carrier"});
    VisaResource r;
    r.interface = parseInterface(box, "interface", {Interface::Usb, Interface::Tcpip});
    r.resource = box.string("resource");
    r.identification = parseIdentification(box, "identification");
    // The address is required on the network and refused on USB, where nothing would store it.
    if (r.interface == Interface::Tcpip)
        r.tcpipAddress = box.string("address");
    else if (box.has("address"))
        box.fail("address", "only a box on the network has an address");
    r.opens = box.booleanOr("opens", true);
    r.modelCode = 0;
    addCarrier(w, r, box.member("carrier"));
    addResource(w, box, std::move(r));
}

// Reads a resource without a carrier, of whatever interface the table knows. Which fields are
// required or refused depends on that interface, so it is parsed first.
void parseInstrument(const Fields& f, BenchBuild& w) {
    f.expectObject();
    f.allowOnly({"interface", "resource", "identification", "address", "slot", "slotStatus", "manufacturerId",
                 "modelCode", "mainframeLA", "logicalAddress", "opens"});
    VisaResource r;
    r.interface = parseInterface(f, "interface",
                                 {Interface::Gpib, Interface::Vxi, Interface::GpibVxi, Interface::Serial,
                                  Interface::Pxi, Interface::Tcpip, Interface::Usb});
    r.resource = f.string("resource");
    // Here a missing identification means the same as a null one.
    r.identification = f.has("identification") ? parseIdentification(f, "identification") : std::nullopt;
    // A field the resource's interface does not carry would be silently lost.
    if (r.interface == Interface::Tcpip)
        r.tcpipAddress = f.stringOr("address", "");
    else if (f.has("address"))
        f.fail("address", "only an instrument on the network has an address");
    // Choosing VXI or GPIB-VXI makes "slot", "modelCode" and "logicalAddress" required, as for a
    // device in a crate.
    if (r.interface == Interface::Vxi || r.interface == Interface::GpibVxi) {
        parseVxiAttributes(f, r);
        r.mainframeLA = static_cast<std::int16_t>(f.integerOr("mainframeLA", 0, 0, 255));
    } else {
        for (const char* key : {"slot", "slotStatus", "manufacturerId", "modelCode", "mainframeLA", "logicalAddress"})
            if (f.has(key))
                f.fail(key, "only a VXI or GPIB-VXI instrument has this field");
    }
    r.opens = f.booleanOr("opens", true);
    addResource(w, f, std::move(r));
}

} // namespace

BenchWorld parseBench(const std::string& text, const std::string& fileName) try {
    const Fields root = Fields::parse(text, fileName);
    root.expectObject();
    root.allowOnly({"format", "crates", "boxes", "instruments"});
    // A file without the field is of the first format, written before it existed.
    if (root.integerOr("format", kBenchFormat, 1, INT32_MAX) != kBenchFormat)
        root.fail("format", "unsupported bench format, expected " + std::to_string(kBenchFormat));
    BenchBuild w;
    if (auto crates = root.optionalMember("crates"))
        for (const Fields& c : crates->elements())
            parseCrate(c, w);
    if (auto boxes = root.optionalMember("boxes"))
        for (const Fields& b : boxes->elements())
            parseBox(b, w);
    if (auto instruments = root.optionalMember("instruments"))
        for (const Fields& i : instruments->elements())
            parseInstrument(i, w);
    for (auto& [fields, resource] : w.calibrators)
        addResource(w, fields, std::move(resource));
    return std::move(w.world);
} catch (const json::FieldError& e) {
    throw BenchError(e.what());
}

BenchWorld loadBenchFile(const std::filesystem::path& file) {
    std::string text;
    try {
        text = json::readTextFile(file);
    } catch (const json::TextFileError& e) {
        throw BenchError(
            text::printable(file.string() + ": cannot read the bench file: " + e.what(), text::Escapes::Hex));
    }
    return parseBench(text, file.string());
}

} // namespace tk6v::sim
