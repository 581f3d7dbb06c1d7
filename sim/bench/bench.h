#pragma once
// The simulated bench as one world: the VISA resources a resource search finds,
// the carriers behind some of them with a ТК6В module model in each fitted slot,
// the calibrator voltage applied to each carrier's module inputs, and the plan
// of carrier-library and VISA faults. The VISA and carrier-library stand-ins serve every
// call from the process-wide active bench.
//
// The active bench is loaded on first use from the file named by the environment
// variable TK6V_SIM_BENCH, or from the embedded default bench without it; its
// lasting state (EEPROM contents, calibrator voltages, faults) lives in the state
// file named by TK6V_SIM_STATE (default: beside the bench file, or under
// $XDG_STATE_HOME/tk6v, else ~/.local/state/tk6v, for the default bench).
// Tests install a bench of their own with ScopedBench.
//
// The bench is used from one thread at a time, like the program that drives it.

#include "sim/bench/bench_failure.h"
#include "sim/calibrator/scpi_calibrator.h"
#include "sim/bench/fault_plan.h"
#include "sim/bench/state_file.h"
#include "sim/bench/world.h"
#include "sim/module/carrier_memory.h"
#include "sim/module/module.h"
#include "sim/module/slot_acquisition.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tk6v::sim {

// A bench file that cannot be read or describes no valid bench; the text names
// the file, the line and the field ("bench.json:12: crates[0].devices[1].slot: ...").
class BenchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kBenchFileVariable = "TK6V_SIM_BENCH";
inline constexpr const char* kStateFileVariable = "TK6V_SIM_STATE";

struct BenchLocation {
    std::filesystem::path benchFile; // empty: the embedded default bench
    std::filesystem::path stateFile; // empty: nothing lasts beyond the process

    // From TK6V_SIM_BENCH and TK6V_SIM_STATE, with the defaults above.
    static BenchLocation fromEnvironment();
    // The state file used for a bench file when TK6V_SIM_STATE is not set:
    // "<dir>/<stem>.state.json" beside it, or the per-user one for the default bench.
    static std::filesystem::path defaultStateFile(const std::filesystem::path& benchFile);
};

// How resetEeprom leaves a module's EEPROM.
enum class EepromReset : std::uint8_t {
    Blank,      // every byte 0xFF, as a new part
    Calibrated, // a valid coefficient image matching the module's true gains
};

class Bench {
public:
    // Reads the bench file (BenchError on a bad one) and applies the state file
    // (an unreadable state file is ignored whole; see stateWarning()).
    static std::unique_ptr<Bench> open(const BenchLocation& where);
    // A bench from a world already built; stateFile may be empty. A world in
    // which a carrier is not reached through exactly one resource throws
    // std::invalid_argument.
    Bench(BenchWorld world, std::filesystem::path stateFile);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Where it was loaded from: the bench file, or "(embedded default bench)".
    const std::string& origin() const { return origin_; }
    const std::filesystem::path& stateFile() const { return statePath_; }
    // Why the state file could not be read or written last; empty otherwise.
    const std::string& stateWarning() const { return stateWarning_; }
    // Why the state file was not applied when the bench was made; empty when it was.
    const std::string& loadWarning() const { return loadWarning_; }

    // VISA resources in the order the resource search returns them.
    const std::vector<VisaResource>& resources() const { return world_.resources; }
    // The resource of that name in any of its spellings (resource_name.h), or null.
    const VisaResource* findResource(std::string_view name) const;
    // The reply to "*IDN?\n"; none when the device does not answer or the fault
    // plan keeps it silent.
    std::optional<std::string> identification(const VisaResource& resource) const;

    std::size_t carrierCount() const { return world_.carriers.size(); }
    const CarrierConfig& carrier(std::size_t index) const { return world_.carriers.at(index); }
    // The carrier's own VISA resource.
    const VisaResource& carrierResource(std::size_t index) const;
    // The carrier behind a resource name, or none.
    std::optional<std::size_t> carrierIndex(std::string_view resource) const;

    // The module model in slot 1..4 of a carrier; null for an empty slot or another mezzanine.
    Module* module(std::size_t carrier, int slot);
    // The carrier's acquisition for that slot's module (null where module() is),
    // and the carrier's sample memory the slots share.
    SlotAcquisition* acquisition(std::size_t carrier, int slot);
    CarrierMemory& memory(std::size_t carrier);

    double calibratorVolts(std::size_t carrier) const { return carrier_(carrier).calibratorVolts; }
    bool calibratorOutputOn(std::size_t carrier) const { return carrier_(carrier).calibratorOutput; }
    // Sets the calibrator to the voltage with its output on, as an operator at
    // its front panel does, and stores both in the state file. The inputs see
    // it at once.
    void setCalibratorVolts(std::size_t carrier, double volts);
    // Switches the calibrator's output off or on again (the state file keeps it).
    void setCalibratorOutput(std::size_t carrier, bool on);
    // The remote calibrator's fault; stored in the state file.
    CalibratorFault calibratorFault(std::size_t carrier) const;
    void setCalibratorFault(std::size_t carrier, CalibratorFault fault);

    // What a device on the bus makes of one program message: whether anything
    // listened, and the reply of its queries. A remote calibrator executes the
    // message (a change of its output reaches the module inputs after its
    // settling time); another device answers "*IDN?" when it has an
    // identification. A change of the calibrator's output that the state file
    // could not keep still holds in this process; kept is false and the reason
    // is in stateWarning().
    struct DeviceAnswer {
        bool listened = true;
        std::optional<std::string> reply;
        bool kept = true;
    };
    DeviceAnswer deliver(const VisaResource& device, std::string_view message);

    // Whether the carrier hands out its codes sign-extended (CarrierConfig);
    // a property of the hardware, so it is not kept in the state file.
    void setSignExtendedWords(std::size_t carrier, bool on);

    // The carrier-library stand-in calls this before each carrier call: 0 to go
    // on, else the status the call must return. carrier is none for a call made
    // before any carrier is named (vortuna_init of another resource,
    // vortuna_error_message without a session); slot is 0 for carrier-session calls.
    std::int32_t checkCall(CarrierFunction call, std::optional<std::size_t> carrier, int slot);
    // The VISA stand-in calls this before each VISA call, with the resource the
    // call works on (the one opened, or the session's), empty for the calls on
    // a resource manager.
    std::int32_t checkVisaCall(CarrierFunction call, std::string_view resource);
    const FaultPlan& faults() const { return faults_; }
    // Changes the fault plan and stores it in the state file.
    void addFault(CallFault fault);
    void clearFaults(std::optional<CarrierFunction> call = std::nullopt);
    void setSilent(const std::string& resource, bool silent);

    // Hardware faults of a module; stored in the state file.
    ModuleFaultState moduleFaults(std::size_t carrier, int slot) const;
    void setModuleFaults(std::size_t carrier, int slot, const ModuleFaultState& faults);

    // The module's EEPROM contents as they stand. The EEPROM operations throw
    // std::out_of_range for a slot without the module.
    EepromImage eeprom(std::size_t carrier, int slot);
    // Stores a blank or calibrated EEPROM and loads it into the module.
    void resetEeprom(std::size_t carrier, int slot, EepromReset how);
    // The EEPROM contents that match the module's true gains: the coefficient
    // image at addresses 0 to 103, the rest erased.
    EepromImage calibratedImage(std::size_t carrier, int slot);

    // The carrier-library stand-in calls this when an acquisition starts: takes
    // over what the tool changed in the state file since the last look. One stat
    // when nothing changed. False when a changed file could not be applied (the
    // reason in stateWarning()); the bench then runs on as it was.
    bool reloadIfChanged();
    // The carrier-library stand-in calls this after each slot register write:
    // stores the EEPROMs whose contents changed. Nothing is done when none did.
    // Never throws: a failed write is reported in stateWarning() and retried
    // with the next change. False when a changed EEPROM could not be stored,
    // so that the call which changed it does not report it as kept.
    bool syncState();

private:
    CarrierConfig& carrier_(std::size_t index);
    const CarrierConfig& carrier_(std::size_t index) const;
    void indexNames();
    void buildModules();
    Module& requireModule(std::size_t carrier, int slot);
    void applyState(const BenchState& state);
    void store(const std::function<void(BenchState&)>& change);
    void applyCalibrator(std::size_t carrier, Ticks settling);

    BenchWorld world_;
    std::string origin_;
    std::filesystem::path statePath_;
    std::optional<StateFile> state_;
    std::string stateWarning_;
    std::string loadWarning_;
    FaultPlan faults_;
    BenchState current_;                         // the lasting state as last stored or read
    std::map<std::string, EepromImage> unsaved_; // EEPROMs changed but not yet stored
    struct CarrierParts {
        std::unique_ptr<CarrierMemory> memory;
        // Null where no module is fitted.
        std::array<std::unique_ptr<Module>, kSlotsPerCarrier> modules;
        std::array<std::unique_ptr<SlotAcquisition>, kSlotsPerCarrier> acquisitions;
    };
    std::vector<CarrierParts> parts_;
    struct FittedSlot {
        std::size_t carrier;
        int slot;
        Module* module;
    };
    std::vector<FittedSlot> fitted_;                      // every module, for the look after each register write
    std::vector<std::size_t> carrierResources_;           // index into resources() of each carrier
    std::unordered_map<std::string, std::size_t> byName_; // canonical name -> index into resources()
    // Per carrier, null where its calibrator is not on the bus.
    std::vector<std::unique_ptr<ScpiCalibrator>> calibrators_;
    // While a remote calibrator's change is stored: the settling time it takes.
    Ticks settlingChange_ = 0;
};

// The process-wide bench; loads it on first use (BenchError, StateError when it cannot).
Bench& activeBench();
// As activeBench, for C boundaries: null and the reason when the bench cannot
// be loaded. The operator is told each reason once: on standard error
// ("simulated bench not loaded: <reason>") and to the BenchFailureListener.
Bench* tryActiveBench(std::string* error) noexcept;
// Says once on standard error that the lasting state could not be stored
// ("simulated bench state not kept: <warning>"); the carrier library calls it
// for an EEPROM write the bench could not keep.
void tellStateNotKept(const std::string& warning) noexcept;
// Says once on standard error that a changed state file was not applied
// ("simulated bench state not applied: <warning>"), as at the load.
void tellStateNotApplied(const std::string& warning) noexcept;
// Says once on standard error why a call of the simulated VISA or carrier
// library failed unexpectedly ("simulated bench call failed: <reason>").
void tellCallFailed(const std::string& reason) noexcept;

// Installs a bench as the active one for the lifetime of a scope.
class ScopedBench {
public:
    explicit ScopedBench(std::unique_ptr<Bench> bench);
    ~ScopedBench();
    ScopedBench(const ScopedBench&) = delete;
    ScopedBench& operator=(const ScopedBench&) = delete;
    Bench& bench() { return *bench_; }

private:
    std::unique_ptr<Bench> bench_;
    Bench* previous_;
};

// The embedded default bench: one VXI carrier (model 0x10D) with the module in
// slots 2 (calibrated) and 4 (blank EEPROM), one carrier box on USB with one
// module, one unrelated instrument.
BenchWorld defaultWorld();
// Its text, in the bench file's format.
std::string_view defaultBenchText();
// Parses a bench file's text; fileName is used in the error texts.
BenchWorld parseBench(const std::string& text, const std::string& fileName);
BenchWorld loadBenchFile(const std::filesystem::path& file);

} // namespace tk6v::sim
