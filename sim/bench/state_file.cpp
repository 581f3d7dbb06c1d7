#include "sim/bench/state_file.h"

#include "sim/bench/eeprom_field.h"

#include <nlohmann/json.hpp>

#include "platform/json/fields.h"
#include "platform/json/text_file.h"
#include "platform/os/shared_file.h"
#include "platform/text/printable.h"

#include <chrono>
#include <utility>

namespace tk6v::sim {

namespace {

using json::Fields;

constexpr int kStateFormat = 1;
// Longer than the coarsest tick of a file system's modification times.
constexpr std::int64_t kFreshNs = 100'000'000;
constexpr char kHexDigits[] = "0123456789abcdef";
// A temporary state is "<state>.tmp.XXXXXX", six characters from mkostemp.
constexpr const char* kTemporaryInfix = ".tmp.";
constexpr std::size_t kTemporarySuffix = 6;

// Held on "<state>.lock" until the object goes.
os::FileLock lockState(const std::filesystem::path& state, os::FileLock::Kind kind) {
    std::filesystem::path lock = state;
    lock += ".lock";
    std::string error;
    auto held = os::FileLock::acquire(lock, kind, error);
    if (!held)
        throw StateError(error);
    return std::move(*held);
}

// The high half comes first, so 0xA5 becomes "a5"; the full image is written, as parseState
// demands with exact set.
std::string toHex(const EepromImage& image) {
    std::string out;
    out.reserve(image.size() * 2);
    for (std::uint8_t b : image) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0xF];
    }
    return out;
}

} // namespace

// Accepts one or two decimal digits that give an even number below the register window size. "12"
// gives 1 * 10 + 2 = 12, while "7" is odd and "100" is too long. The length limit also keeps v at
// 99 or less, so it cannot overflow.
std::optional<std::uint32_t> parseRegisterOffset(std::string_view text) {
    std::uint32_t v = 0;
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v % 2 != 0 || v >= reg::kWindowBytes)
        return std::nullopt;
    return v;
}

bool ModuleFaultState::operator==(const ModuleFaultState& o) const {
    if (eepromSilent != o.eepromSilent || conversionsStall != o.conversionsStall ||
        registers.size() != o.registers.size())
        return false;
    // The sizes are equal by now, so finding all of this side's offsets on the other side proves
    // that both hold the same set. A register entry with no fault set still differs from a missing
    // entry.
    for (const auto& [offset, f] : registers) {
        const auto it = o.registers.find(offset);
        if (it == o.registers.end() || it->second.ignoreWrites != f.ignoreWrites ||
            it->second.stuckHigh != f.stuckHigh || it->second.stuckLow != f.stuckLow)
            return false;
    }
    return true;
}

namespace {
constexpr std::string_view kCalibratorFaultNames[] = {"none", "silent", "error", "gone"};
} // namespace

std::string_view calibratorFaultName(CalibratorFault fault) {
    return kCalibratorFaultNames[static_cast<std::size_t>(fault)];
}

std::optional<CalibratorFault> calibratorFaultByName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kCalibratorFaultNames); ++i)
        if (kCalibratorFaultNames[i] == name)
            return static_cast<CalibratorFault>(i);
    return std::nullopt;
}

// The slot follows the last slash, so two different pairs never share a key, even when the
// resource contains slashes.
std::string moduleKey(const std::string& carrierResource, int slot) {
    return carrierResource + "/" + std::to_string(slot);
}

BenchState parseState(const std::string& text, const std::string& fileName) try {
    const Fields root = Fields::parse(text, fileName);
    BenchState s;
    root.expectObject();
    root.allowOnly({"format", "generation", "calibrators", "calibratorOutputs", "calibratorFaults", "eeproms", "faults",
                    "silentBoxes", "moduleFaults"});
    if (root.integer("format", 1, 1) != kStateFormat)
        root.fail("format", "unsupported state format");
    s.generation = static_cast<std::uint64_t>(root.integer("generation", 0, INT64_MAX));
    if (auto cal = root.optionalMember("calibrators")) {
        cal->expectObject();
        for (const auto& key : cal->keys())
            s.calibratorVolts[key] = cal->number(key);
    }
    if (auto outputs = root.optionalMember("calibratorOutputs")) {
        outputs->expectObject();
        for (const auto& key : outputs->keys())
            s.calibratorOutputs[key] = outputs->booleanOr(key, false);
    }
    if (auto faults = root.optionalMember("calibratorFaults")) {
        faults->expectObject();
        for (const auto& key : faults->keys()) {
            const auto fault = calibratorFaultByName(faults->string(key));
            if (!fault || *fault == CalibratorFault::None)
                faults->fail(key, "expected \"silent\", \"error\" or \"gone\"");
            s.calibratorFaults[key] = *fault;
        }
    }
    if (auto ee = root.optionalMember("eeproms")) {
        ee->expectObject();
        for (const auto& key : ee->keys())
            s.eeproms[key] = eepromHex(*ee, key, true);
    }
    if (auto faults = root.optionalMember("faults")) {
        for (Fields f : faults->elements()) {
            f.expectObject();
            f.allowOnly({"call", "status", "nth", "carrier", "slot"});
            CallFault fault;
            const std::string name = f.string("call");
            const auto call = callByName(name);
            if (!call)
                f.fail("call", "unknown carrier call \"" + name + "\"");
            fault.call = *call;
            fault.status = static_cast<std::int32_t>(f.integer("status", INT32_MIN, INT32_MAX));
            fault.nth = static_cast<std::uint32_t>(f.integerOr("nth", 0, 0, UINT32_MAX));
            fault.carrier = f.stringOr("carrier", "");
            fault.slot = static_cast<int>(f.integerOr("slot", 0, 0, kSlotsPerCarrier));
            s.faults.push_back(std::move(fault));
        }
    }
    if (auto silent = root.optionalMember("silentBoxes"))
        for (Fields f : silent->elements())
            s.silentBoxes.push_back(f.asString());
    if (auto mf = root.optionalMember("moduleFaults")) {
        mf->expectObject();
        for (const auto& key : mf->keys()) {
            const Fields m = mf->member(key);
            m.expectObject();
            m.allowOnly({"eepromSilent", "conversionsStall", "registers"});
            ModuleFaultState& state = s.moduleFaults[key];
            state.eepromSilent = m.booleanOr("eepromSilent", false);
            state.conversionsStall = m.booleanOr("conversionsStall", false);
            if (auto regs = m.optionalMember("registers")) {
                regs->expectObject();
                for (const auto& offsetText : regs->keys()) {
                    const Fields r = regs->member(offsetText);
                    const auto offset = parseRegisterOffset(offsetText);
                    if (!offset)
                        regs->fail(offsetText, "not a register offset");
                    r.expectObject();
                    r.allowOnly({"ignoreWrites", "stuckHigh", "stuckLow"});
                    RegisterFault& f = state.registers[*offset];
                    f.ignoreWrites = r.booleanOr("ignoreWrites", false);
                    f.stuckHigh = r.code16Or("stuckHigh", 0);
                    f.stuckLow = r.code16Or("stuckLow", 0);
                }
            }
        }
    }
    return s;
} catch (const json::FieldError& e) {
    throw StateError(e.what());
}

std::string formatState(const BenchState& s) {
    nlohmann::ordered_json j;
    j["format"] = kStateFormat;
    j["generation"] = s.generation;
    j["calibrators"] = nlohmann::ordered_json::object();
    for (const auto& [key, volts] : s.calibratorVolts)
        j["calibrators"][key] = volts;
    j["calibratorOutputs"] = nlohmann::ordered_json::object();
    for (const auto& [key, on] : s.calibratorOutputs)
        j["calibratorOutputs"][key] = on;
    j["calibratorFaults"] = nlohmann::ordered_json::object();
    for (const auto& [key, fault] : s.calibratorFaults)
        j["calibratorFaults"][key] = std::string(calibratorFaultName(fault));
    j["eeproms"] = nlohmann::ordered_json::object();
    for (const auto& [key, image] : s.eeproms)
        j["eeproms"][key] = toHex(image);
    j["faults"] = nlohmann::ordered_json::array();
    for (const auto& f : s.faults)
        j["faults"].push_back({{"call", std::string(callName(f.call))},
                               {"status", f.status},
                               {"nth", f.nth},
                               {"carrier", f.carrier},
                               {"slot", f.slot}});
    j["silentBoxes"] = s.silentBoxes;
    j["moduleFaults"] = nlohmann::ordered_json::object();
    for (const auto& [key, m] : s.moduleFaults) {
        nlohmann::ordered_json regs = nlohmann::ordered_json::object();
        for (const auto& [offset, f] : m.registers)
            regs[std::to_string(offset)] = {
                {"ignoreWrites", f.ignoreWrites}, {"stuckHigh", f.stuckHigh}, {"stuckLow", f.stuckLow}};
        j["moduleFaults"][key] = {
            {"eepromSilent", m.eepromSilent}, {"conversionsStall", m.conversionsStall}, {"registers", regs}};
    }
    return j.dump(2) + "\n";
}

StateFile::StateFile(std::filesystem::path path) : path_(std::move(path)) {}

StateFile::Stamp StateFile::stampNow() const {
    const os::FileStamp stamp = os::fileStamp(path_);
    return {stamp.exists, stamp.id, stamp.size, stamp.mtimeNs};
}

bool StateFile::changed() const {
    // A stamp seen too soon after the file's modification proves nothing, so the answer stays true
    // until a later read or update records an older one.
    return seenFresh_ || !(stampNow() == seen_);
}

void StateFile::see(const Stamp& stamp) {
    seen_ = stamp;
    // File times come from the wall clock, so the comparison uses it too.
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Two writes within one tick can leave equal times, so a stamp under 100 ms old is not relied
    // on: a file modified 40 ms ago is fresh, one modified 250 ms ago is not. A time in the future
    // gives a negative age and counts as fresh too.
    seenFresh_ = stamp.exists && now - stamp.mtimeNs < kFreshNs;
}

std::optional<std::string> StateFile::readLocked(Stamp& stamp) const {
    stamp = stampNow();
    if (!stamp.exists)
        return std::nullopt;
    try {
        return json::readTextFile(path_);
    } catch (const json::TextFileError& e) {
        throw StateError(
            text::printable(path_.string() + ": cannot read the bench state: " + e.what(), text::Escapes::Hex));
    }
}

// A writer killed between creating its temporary file and renaming it leaves
// the file behind; under the exclusive lock no temporary file of ours is in use.
void StateFile::removeStaleTemporaries(const std::filesystem::path& dir) const {
    // For "state.json" the prefix is "state.json.tmp.", and only names with exactly six more
    // characters match, which spares other files in the directory.
    const std::string prefix = path_.filename().string() + kTemporaryInfix;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        // is_regular_file follows links, so symbolic links need their own test to be left alone.
        if (name.size() == prefix.size() + kTemporarySuffix && name.starts_with(prefix) && it->is_regular_file(kind) &&
            !it->is_symlink(kind)) {
            // Failing to clean up does not stop the write.
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

std::optional<BenchState> StateFile::read() {
    // Looking creates nothing: no directory, no lock file, until a first write.
    if (!stampNow().exists) {
        // Recording the absence lets changed() notice when the file appears.
        see({});
        return std::nullopt;
    }
    const os::FileLock lock = lockState(path_, os::FileLock::Kind::Shared);
    Stamp stamp;
    // The file may have gone between the first look and the lock, so its absence is handled again
    // here.
    const auto text = readLocked(stamp);
    // Recorded before parsing, so a state that does not parse is still marked as seen, and once
    // its stamp is no longer fresh it is not reported as changed again until the file changes.
    see(stamp);
    if (!text)
        return std::nullopt;
    return parseState(*text, path_.string());
}

// Needs the exclusive lock, since it deletes temporary files that another writer could otherwise
// still be using.
void StateFile::writeLocked(const BenchState& state) {
    // A bare file name has no parent path, and its temporaries then lie in the current directory.
    const std::filesystem::path dir = path_.has_parent_path() ? path_.parent_path() : ".";
    removeStaleTemporaries(dir);
    std::string error;
    if (!os::replaceFile(path_, formatState(state), error))
        throw StateError(error);
}

BenchState StateFile::update(const std::function<void(BenchState&)>& change) {
    const os::FileLock lock = lockState(path_, os::FileLock::Kind::Exclusive);
    Stamp stamp;
    BenchState state;
    // A file that cannot be read is an error that touches nothing; only one
    // that was read and does not parse is moved aside for a clean start.
    if (const auto text = readLocked(stamp)) {
        try {
            state = parseState(*text, path_.string());
        } catch (const StateError&) {
            std::filesystem::path bad = path_;
            bad += ".bad";
            std::error_code ec;
            std::filesystem::rename(path_, bad, ec);
            if (ec)
                throw StateError(text::printable(path_.string() + ": cannot move the unreadable bench state aside to " +
                                                     bad.filename().string() + ": " + ec.message(),
                                                 text::Escapes::Hex));
        }
    }
    change(state);
    ++state.generation;
    writeLocked(state);
    see(stampNow());
    return state;
}

} // namespace tk6v::sim
