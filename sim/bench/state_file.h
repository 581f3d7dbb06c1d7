#pragma once
// The bench's lasting state: module EEPROM contents, calibrator voltages and the
// faults set by the tool, kept in one JSON file that the program and the tool
// share. Every change is a read-modify-write under an exclusive lock on
// "<state>.lock", written to a temporary file in the same directory, synced and
// renamed over the old one, so a reader sees the old state or the new one, never
// a torn one, and two writers never lose each other's changes.

#include "sim/bench/fault_plan.h"
#include "sim/bench/world.h"
#include "sim/module/module.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tk6v::sim {

// Faults of one module's hardware, as the tool sets them.
struct ModuleFaultState {
    bool eepromSilent = false;     // the EEPROM acknowledges nothing
    bool conversionsStall = false; // the converters never finish a result
    // By register byte offset.
    std::map<std::uint32_t, RegisterFault> registers;

    bool empty() const { return !eepromSilent && !conversionsStall && registers.empty(); }
    bool operator==(const ModuleFaultState& o) const;
};

struct BenchState {
    std::uint64_t generation = 0; // raised by every write
    // Keyed by the carrier's resource string.
    std::map<std::string, double> calibratorVolts;
    // Whether the calibrator's output is on, keyed like calibratorVolts; a
    // carrier not listed keeps the state its bench file gives.
    std::map<std::string, bool> calibratorOutputs;
    // Faults of the remote calibrators, keyed like calibratorVolts.
    std::map<std::string, CalibratorFault> calibratorFaults;
    // Keyed by moduleKey(carrier resource, slot).
    std::map<std::string, EepromImage> eeproms;
    std::vector<CallFault> faults;
    std::vector<std::string> silentBoxes;
    // Keyed by moduleKey(carrier resource, slot).
    std::map<std::string, ModuleFaultState> moduleFaults;

    bool operator==(const BenchState&) const = default;
};

// The fault's word in the state file and the tool ("none", "silent", "error", "gone").
std::string_view calibratorFaultName(CalibratorFault fault);
std::optional<CalibratorFault> calibratorFaultByName(std::string_view name);

std::string moduleKey(const std::string& carrierResource, int slot);
// A register byte offset written in decimal: even and inside the module's window.
std::optional<std::uint32_t> parseRegisterOffset(std::string_view text);

class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StateFile {
public:
    explicit StateFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // The stored state; none when there is no file yet. A file that cannot be
    // read or parsed, or that holds a wrong field, throws StateError naming it.
    std::optional<BenchState> read();

    // Applies change to the current state and stores the result atomically.
    // A current file that was read but does not parse is kept aside as
    // "<state>.bad" (replacing an older one) and the change starts from an
    // empty state; one that cannot be read at all (no permission, a directory,
    // not a regular file, too large) throws StateError and is left as it is.
    // Leftover temporary files of an interrupted write are removed. Returns
    // what was stored.
    BenchState update(const std::function<void(BenchState&)>& change);

    // True when the file differs from what this object last read or wrote
    // (one stat: inode, size, modification time). A file that was only just
    // modified when it was seen counts as changed until it is older: two writes
    // inside one tick of the file system's clock can leave the same size and
    // time, and a freed inode number can come back.
    bool changed() const;

private:
    struct Stamp {
        bool exists = false;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampNow() const;
    void see(const Stamp& stamp);
    // The file's text, none when there is no file; StateError when it cannot be read.
    std::optional<std::string> readLocked(Stamp& stamp) const;
    void removeStaleTemporaries(const std::filesystem::path& dir) const;
    void writeLocked(const BenchState& state);

    std::filesystem::path path_;
    Stamp seen_;
    bool seenFresh_ = false;
};

// Parses the text of a state file; throws StateError with file and line.
BenchState parseState(const std::string& text, const std::string& fileName);
std::string formatState(const BenchState& state);

} // namespace tk6v::sim
