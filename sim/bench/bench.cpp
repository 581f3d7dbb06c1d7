/*
 * Builds a simulated bench of carriers, modules and calibrators from a configured world and keeps
 * it in step with a state file that several processes can share. Changes to the lasting state are
 * passed as functions to store, which writes them to the file if there is one and gives the result
 * to applyState, where the differences reach the models. reloadIfChanged brings in what others
 * wrote, and syncState sends out EEPROM contents changed by the modules themselves. The last part
 * holds the process-wide bench, which ScopedBench can replace for a time, and reports its
 * failures.
 */
#include "sim/bench/bench.h"

#include "sim/bench/resource_name.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

namespace tk6v::sim {

namespace {

constexpr const char* kDefaultOrigin = "(embedded default bench)";
constexpr const char* kDefaultStateName = "default-bench.state.json";

// An unset variable and an empty one look the same to the callers, which test for empty text.
std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

void applyModuleFaults(Module& m, const ModuleFaultState& f) {
    m.eeprom().setSilent(f.eepromSilent);
    ModuleFaults& faults = m.faults();
    // Starts from a clean set, so a fault missing from f is lifted and not left over from the
    // previous state.
    faults = ModuleFaults{};
    faults.conversionsStall = f.conversionsStall;
    for (const auto& [offset, r] : f.registers)
        faults.at(offset) = r;
}

} // namespace

// Trailing line ends and blanks are dropped and case is ignored, so "*IDN?\r\n" matches; a leading
// blank does not.
bool isIdentificationQuery(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.remove_suffix(1);
    return equalsIgnoringCase(message, "*idn?");
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // tolower is undefined for negative values, which a plain char above 127 may be; hence the
    // casts.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A bench file /lab/rack.json gets its state in /lab/rack.state.json beside it. Without a bench
// file the state goes to the user's state directory.
std::filesystem::path BenchLocation::defaultStateFile(const std::filesystem::path& benchFile) {
    if (!benchFile.empty())
        return benchFile.parent_path() / (benchFile.stem().string() + ".state.json");
    const std::filesystem::path xdg = environment("XDG_STATE_HOME");
    if (xdg.is_absolute())
        return xdg / "tk6v" / kDefaultStateName;
    const std::string home = environment("HOME");
    if (!home.empty())
        return std::filesystem::path(home) / ".local" / "state" / "tk6v" / kDefaultStateName;
    // With no directory to be found the path is empty, and the constructor then runs the bench
    // without a state file.
    return {};
}

BenchLocation BenchLocation::fromEnvironment() {
    BenchLocation where;
    where.benchFile = environment(kBenchFileVariable);
    const std::string state = environment(kStateFileVariable);
    where.stateFile = state.empty() ? defaultStateFile(where.benchFile) : std::filesystem::path(state);
    return where;
}

std::unique_ptr<Bench> Bench::open(const BenchLocation& where) {
    auto bench = std::make_unique<Bench>(where.benchFile.empty() ? defaultWorld() : loadBenchFile(where.benchFile),
                                         where.stateFile);
    bench->origin_ = where.benchFile.empty() ? kDefaultOrigin : where.benchFile.string();
    return bench;
}

// With an empty stateFile the state lives in memory alone: state_ stays unset and store works on a
// copy of current_. Contradictory resources or carriers make the constructor throw
// std::invalid_argument.
Bench::Bench(BenchWorld world, std::filesystem::path stateFile)
    : world_(std::move(world)), origin_(kDefaultOrigin), statePath_(std::move(stateFile)) {
    indexNames();
    buildModules();
    if (statePath_.empty())
        return;
    // The state is read last, because applyState looks up carrier resources and modules that the
    // two steps above set up.
    state_.emplace(statePath_);
    try {
        if (auto s = state_->read())
            applyState(*s);
    } catch (const StateError& e) {
        // A state file that cannot be used does not stop the bench, which goes on with the
        // configured world. loadWarning_ keeps the reason after a later successful reload clears
        // stateWarning_.
        stateWarning_ = e.what();
        loadWarning_ = stateWarning_;
    }
}

Bench::~Bench() = default;

void Bench::indexNames() {
    byName_.clear();
    byName_.reserve(world_.resources.size());
    for (std::size_t i = 0; i < world_.resources.size(); ++i) {
        // emplace leaves an existing entry alone and returns it, so at points to the earlier
        // resource that the message names. Two spellings with one canonical name would make a
        // lookup ambiguous.
        const auto [at, added] = byName_.emplace(canonicalResourceName(world_.resources[i].resource), i);
        if (!added)
            throw std::invalid_argument("resource " + world_.resources[i].resource + " names the same resource as " +
                                        world_.resources[at->second].resource);
    }
}

void Bench::buildModules() {
    // Every carrier is reached through exactly one resource.
    constexpr std::size_t kNone = SIZE_MAX;
    // kNone marks a carrier no resource has claimed yet. After the two checks below each entry is
    // a valid resource index, which carrierResource relies on.
    carrierResources_.assign(world_.carriers.size(), kNone);
    for (std::size_t i = 0; i < world_.resources.size(); ++i)
        if (const auto c = world_.resources[i].carrier) {
            if (*c >= carrierResources_.size() || carrierResources_[*c] != kNone)
                throw std::invalid_argument("resource " + world_.resources[i].resource +
                                            " names a carrier that is missing or taken");
            carrierResources_[*c] = i;
        }
    for (std::size_t c = 0; c < carrierResources_.size(); ++c)
        if (carrierResources_[c] == kNone)
            throw std::invalid_argument("carrier " + std::to_string(c) + " has no resource");
    // fitted_ holds plain pointers to modules that parts_ owns, so the two are emptied and
    // refilled together.
    fitted_.clear();
    parts_.clear();
    calibrators_.clear();
    // The list runs parallel to the carriers, with a null entry for a carrier that has no remote
    // calibrator, so a carrier index can be used directly.
    for (const CarrierConfig& c : world_.carriers)
        calibrators_.push_back(c.remoteCalibrator ? std::make_unique<ScpiCalibrator>(c.remoteCalibrator->identification,
                                                                                     c.remoteCalibrator->limitVolts)
                                                  : nullptr);
    parts_.resize(world_.carriers.size());
    for (std::size_t c = 0; c < world_.carriers.size(); ++c) {
        CarrierParts& p = parts_[c];
        p.memory = std::make_unique<CarrierMemory>(world_.carriers[c].memorySize);
        for (std::size_t s = 0; s < kSlotsPerCarrier; ++s) {
            const SlotContent& slot = world_.carriers[c].slots[s];
            // The pointers of a skipped slot stay null, and module and acquisition hand that null
            // to their callers.
            if (slot.type != kMezzanineTk6v || !slot.module)
                continue;
            p.modules[s] = std::make_unique<Module>(*slot.module);
            p.modules[s]->setInputVoltage(world_.carriers[c].calibratorOutput ? world_.carriers[c].calibratorVolts
                                                                              : 0.0);
            // The acquisition is built from the module and the carrier's memory, so both must
            // exist first. Slot numbers count from 1 while the arrays count from 0, hence the + 1.
            p.acquisitions[s] = std::make_unique<SlotAcquisition>(*p.modules[s], *p.memory, static_cast<int>(s) + 1);
            p.acquisitions[s]->setSignExtendedWords(world_.carriers[c].signExtendedWords);
            fitted_.push_back({c, static_cast<int>(s) + 1, p.modules[s].get()});
        }
    }
}

CarrierConfig& Bench::carrier_(std::size_t index) {
    return world_.carriers.at(index);
}
const CarrierConfig& Bench::carrier_(std::size_t index) const {
    return world_.carriers.at(index);
}

// The name goes through the same canonical form as the index, so another spelling of a resource
// still finds it. The pointer refers into world_ and is null for an unknown name.
const VisaResource* Bench::findResource(std::string_view name) const {
    const auto it = byName_.find(canonicalResourceName(name));
    return it == byName_.end() ? nullptr : &world_.resources[it->second];
}

// A box with no identification text and one set silent look alike to the caller: both give no
// reply.
std::optional<std::string> Bench::identification(const VisaResource& resource) const {
    if (!resource.identification || faults_.isSilent(resource.resource))
        return std::nullopt;
    return resource.identification;
}

const VisaResource& Bench::carrierResource(std::size_t index) const {
    if (index >= carrierResources_.size())
        throw std::out_of_range("no carrier " + std::to_string(index));
    return world_.resources[carrierResources_[index]];
}

std::optional<std::size_t> Bench::carrierIndex(std::string_view resource) const {
    const VisaResource* r = findResource(resource);
    return r ? r->carrier : std::nullopt;
}

// Yields null for a carrier or slot out of range as well as for an empty slot; requireModule is
// the variant that throws.
Module* Bench::module(std::size_t carrier, int slot) {
    if (carrier >= parts_.size() || slot < 1 || slot > kSlotsPerCarrier)
        return nullptr;
    return parts_[carrier].modules[static_cast<std::size_t>(slot - 1)].get();
}

SlotAcquisition* Bench::acquisition(std::size_t carrier, int slot) {
    if (carrier >= parts_.size() || slot < 1 || slot > kSlotsPerCarrier)
        return nullptr;
    return parts_[carrier].acquisitions[static_cast<std::size_t>(slot - 1)].get();
}

CarrierMemory& Bench::memory(std::size_t carrier) {
    return *parts_.at(carrier).memory;
}

// Setting a level also switches the output on; setCalibratorOutput changes the output and leaves
// the level.
void Bench::setCalibratorVolts(std::size_t carrier, double volts) {
    const std::string key = carrierResource(carrier).resource;
    store([&](BenchState& s) {
        s.calibratorVolts[key] = volts;
        s.calibratorOutputs[key] = true;
    });
}

void Bench::setCalibratorOutput(std::size_t carrier, bool on) {
    const std::string key = carrierResource(carrier).resource;
    store([&](BenchState& s) { s.calibratorOutputs[key] = on; });
}

CalibratorFault Bench::calibratorFault(std::size_t carrier) const {
    const auto it = current_.calibratorFaults.find(carrierResource(carrier).resource);
    return it == current_.calibratorFaults.end() ? CalibratorFault::None : it->second;
}

// Lifting a Gone fault with None removes the entry but leaves the output off, so it has to be
// switched on again separately.
void Bench::setCalibratorFault(std::size_t carrier, CalibratorFault fault) {
    if (!carrier_(carrier).remoteCalibrator)
        throw std::out_of_range("carrier " + carrierResource(carrier).resource + " has no calibrator on the bus");
    const std::string key = carrierResource(carrier).resource;
    store([&](BenchState& s) {
        if (fault == CalibratorFault::None)
            s.calibratorFaults.erase(key);
        else
            s.calibratorFaults[key] = fault;
        // Off the bus is switched off or unplugged: its output carries nothing.
        if (fault == CalibratorFault::Gone)
            s.calibratorOutputs[key] = false;
    });
}

// Passes one message to a device. A device that belongs to no carrier's calibrator understands
// just the identification query; a calibrator runs the message, and a changed output is stored and
// reaches the modules of its carrier.
Bench::DeviceAnswer Bench::deliver(const VisaResource& device, std::string_view message) {
    if (!device.calibratorOf) {
        if (!isIdentificationQuery(message))
            return {};
        return {true, identification(device)};
    }
    const std::size_t c = *device.calibratorOf;
    // Another process may have changed the level, the output or the fault, and the message must
    // act on the present values.
    reloadIfChanged();
    const CalibratorFault fault = calibratorFault(c);
    if (fault == CalibratorFault::Gone)
        return {false, std::nullopt};
    ScpiCalibrator& calibrator = *calibrators_.at(c);
    calibrator.setRefusing(fault == CalibratorFault::Error);
    const CarrierConfig& config = carrier_(c);
    // The message works on a copy. The configured values change later through applyState, which
    // has to see the difference to drive the modules.
    CalibratorOutput output{config.calibratorVolts, config.calibratorOutput};
    const CalibratorOutput before = output;
    // The message is run even under a Silent fault, so the output may change although the caller
    // gets no reply.
    DeviceAnswer answer{true, calibrator.execute(message, output)};
    // Its replies are lost: the reads time out.
    if (fault == CalibratorFault::Silent)
        answer.reply.reset();
    // A query that leaves the output alone costs no write to the state file.
    if (!(output == before)) {
        const std::string key = carrierResource(c).resource;
        // applyState takes no settling time as an argument, so it is handed over in this member.
        // It is put back to 0 on each way out, or the next unrelated change of level would settle
        // too.
        settlingChange_ = toTicks(std::chrono::duration_cast<clock::Duration>(
            std::chrono::duration<double>(config.remoteCalibrator->settlingSeconds)));
        // Kept as one function because it runs in two places: through store, and on a local copy
        // if the write fails.
        const auto change = [&](BenchState& s) {
            s.calibratorVolts[key] = output.volts;
            s.calibratorOutputs[key] = output.on;
        };
        try {
            store(change);
        } catch (const StateError& e) {
            // The calibrator did what it was told: this process sees it (an
            // output switched off carries nothing), the others cannot.
            stateWarning_ = e.what();
            answer.kept = false;
            BenchState s = current_;
            change(s);
            applyState(s);
        } catch (...) {
            settlingChange_ = 0;
            throw;
        }
        settlingChange_ = 0;
    }
    return answer;
}

// Brings the carrier's configured level and output to its fitted modules. At 10 V with the output
// on they settle towards 10 V; with it off they get 0 V with no settling.
void Bench::applyCalibrator(std::size_t carrier, Ticks settling) {
    const CarrierConfig& config = carrier_(carrier);
    // Opening the output takes the level off at once; a new level settles.
    const double volts = config.calibratorOutput ? config.calibratorVolts : 0.0;
    for (int slot = 1; slot <= kSlotsPerCarrier; ++slot)
        if (Module* m = module(carrier, slot))
            m->setInputVoltage(volts, config.calibratorOutput ? settling : 0);
}

void Bench::setSignExtendedWords(std::size_t carrier, bool on) {
    // This setting bypasses store: it changes the configuration and the existing acquisitions in
    // this process and is not written to the state file.
    carrier_(carrier).signExtendedWords = on;
    for (auto& a : parts_.at(carrier).acquisitions)
        if (a)
            a->setSignExtendedWords(on);
}

std::int32_t Bench::checkCall(CarrierFunction call, std::optional<std::size_t> carrier, int slot) {
    // Without planned faults the call returns before the resource is looked up, which keeps the
    // usual path short.
    if (faults_.faults().empty())
        return 0;
    return faults_.onCall(call, carrier ? std::string_view(carrierResource(*carrier).resource) : std::string_view(),
                          slot);
}

std::int32_t Bench::checkVisaCall(CarrierFunction call, std::string_view resource) {
    if (faults_.faults().empty())
        return 0;
    return faults_.onCall(call, resource, 0);
}

void Bench::addFault(CallFault fault) {
    store([&](BenchState& s) { s.faults.push_back(fault); });
}

// Given a function, removes the planned faults of that function alone. Without one it also clears
// silent boxes, module faults and calibrator faults; voltages, outputs and EEPROM images stay.
void Bench::clearFaults(std::optional<CarrierFunction> call) {
    store([&](BenchState& s) {
        std::erase_if(s.faults, [&](const CallFault& f) { return !call || f.call == *call; });
        if (!call) {
            s.silentBoxes.clear();
            s.moduleFaults.clear();
            s.calibratorFaults.clear();
        }
    });
}

void Bench::setSilent(const std::string& resource, bool silent) {
    store([&](BenchState& s) {
        // Removing the name first keeps it from being listed twice when a box is silenced again.
        std::erase(s.silentBoxes, resource);
        if (silent)
            s.silentBoxes.push_back(resource);
    });
}

ModuleFaultState Bench::moduleFaults(std::size_t carrier, int slot) const {
    const auto it = current_.moduleFaults.find(moduleKey(carrierResource(carrier).resource, slot));
    return it == current_.moduleFaults.end() ? ModuleFaultState{} : it->second;
}

void Bench::setModuleFaults(std::size_t carrier, int slot, const ModuleFaultState& faults) {
    requireModule(carrier, slot);
    const std::string key = moduleKey(carrierResource(carrier).resource, slot);
    store([&](BenchState& s) {
        // An empty set is stored as no entry at all, which moduleFaults reads back as the default.
        if (faults.empty())
            s.moduleFaults.erase(key);
        else
            s.moduleFaults[key] = faults;
    });
}

Module& Bench::requireModule(std::size_t carrier, int slot) {
    Module* m = module(carrier, slot);
    // carrierResource throws for an unknown carrier, so the message checks the count first and
    // falls back to the bare number.
    if (!m)
        throw std::out_of_range(
            "no module in slot " + std::to_string(slot) + " of " +
            (carrier < carrierCount() ? carrierResource(carrier).resource : "carrier " + std::to_string(carrier)));
    return *m;
}

EepromImage Bench::eeprom(std::size_t carrier, int slot) {
    return requireModule(carrier, slot).eeprom().contents();
}

// The coefficients computed from the module's present gains go to the start of the image; the rest
// keeps the erased value.
EepromImage Bench::calibratedImage(std::size_t carrier, int slot) {
    const CoefficientImage coeffs = coefficientImage(requireModule(carrier, slot).analog().gain);
    EepromImage image{};
    image.fill(SerialEeprom::kErased);
    std::copy(coeffs.begin(), coeffs.end(), image.begin());
    return image;
}

void Bench::resetEeprom(std::size_t carrier, int slot, EepromReset how) {
    // Called for its exception: without it an erase of an empty slot would store an image under a
    // key that no module uses.
    requireModule(carrier, slot);
    EepromImage image{};
    image.fill(SerialEeprom::kErased);
    if (how == EepromReset::Calibrated)
        image = calibratedImage(carrier, slot);
    const std::string key = moduleKey(carrierResource(carrier).resource, slot);
    store([&](BenchState& s) { s.eeproms[key] = image; });
}

// Takes over what changed in the lasting state since it was last applied. What
// did not change there stays as it is in the models, so a change made to a
// module directly (by a test, say) is not undone by an unrelated store.
void Bench::applyState(const BenchState& s) {
    // current_ takes the new state at once, while previous keeps the old one for the comparisons
    // below.
    const BenchState previous = std::exchange(current_, s);
    for (std::size_t c = 0; c < world_.carriers.size(); ++c) {
        const std::string& resource = carrierResource(c).resource;
        const auto volts = s.calibratorVolts.find(resource);
        const auto oldVolts = previous.calibratorVolts.find(resource);
        // Needs an entry in the new state that is absent from, or different in, the old one. An
        // entry that has vanished leaves the configured voltage as it is.
        const bool newVolts = volts != s.calibratorVolts.end() &&
                              (oldVolts == previous.calibratorVolts.end() || oldVolts->second != volts->second);
        if (newVolts)
            world_.carriers[c].calibratorVolts = volts->second;
        const auto on = s.calibratorOutputs.find(resource);
        const auto oldOn = previous.calibratorOutputs.find(resource);
        const bool newOn = on != s.calibratorOutputs.end() &&
                           (oldOn == previous.calibratorOutputs.end() || oldOn->second != on->second);
        if (newOn)
            world_.carriers[c].calibratorOutput = on->second;
        if (newVolts || newOn)
            applyCalibrator(c, settlingChange_);
        for (int slot = 1; slot <= kSlotsPerCarrier; ++slot) {
            Module* m = module(c, slot);
            if (!m)
                continue;
            const std::string key = moduleKey(resource, slot);
            const auto image = s.eeproms.find(key);
            const auto oldImage = previous.eeproms.find(key);
            if (image != s.eeproms.end() && (oldImage == previous.eeproms.end() || oldImage->second != image->second)) {
                m->eeprom().load(image->second);
                // Loading must not count as a change by the module, or syncState would write the
                // image just read back to the file.
                m->eeprom().clearChanged();
            }
            const auto f = s.moduleFaults.find(key);
            const auto oldF = previous.moduleFaults.find(key);
            // Here, unlike for voltages, a missing entry means no faults, so removing it from the
            // state lifts them in the module.
            const ModuleFaultState now = f == s.moduleFaults.end() ? ModuleFaultState{} : f->second;
            const ModuleFaultState before = oldF == previous.moduleFaults.end() ? ModuleFaultState{} : oldF->second;
            if (!(now == before))
                applyModuleFaults(*m, now);
        }
    }
    if (s.faults != faults_.faults() || s.silentBoxes != faults_.silentBoxes())
        faults_.assign(s.faults, s.silentBoxes);
}

// With a state file, update returns the state to apply; if it throws, the models are left
// untouched. Without one the change is made on a copy and the generation is counted up here.
void Bench::store(const std::function<void(BenchState&)>& change) {
    if (state_) {
        applyState(state_->update(change));
        return;
    }
    BenchState s = current_;
    change(s);
    ++s.generation;
    applyState(s);
}

// Returns true when there is nothing to read or the read succeeded, and false with stateWarning_
// set when the file cannot be used; the models then keep their last state.
bool Bench::reloadIfChanged() {
    if (!state_ || !state_->changed())
        return true;
    // EEPROM contents changed in this process go out first, so that the state read next already
    // includes them and does not load an older image over them.
    syncState();
    try {
        if (auto s = state_->read())
            applyState(*s);
        stateWarning_.clear();
        return true;
    } catch (const StateError& e) {
        stateWarning_ = e.what();
        return false;
    }
}

bool Bench::syncState() {
    bool changed = false;
    for (const FittedSlot& f : fitted_)
        if (f.module->eeprom().changed()) {
            f.module->eeprom().clearChanged();
            // One image is held per module, so a later change to the same slot replaces the one
            // still waiting.
            unsaved_[moduleKey(carrierResource(f.carrier).resource, f.slot)] = f.module->eeprom().contents();
            changed = true;
        }
    // After a failed write the images wait for the next change, so that a full
    // disk does not cost a write attempt on every register access.
    if (!changed)
        return true;
    try {
        store([&](BenchState& s) {
            for (const auto& [key, image] : unsaved_)
                s.eeproms[key] = image;
        });
        // Reached only when the write succeeded. After a StateError the images stay here and go
        // out together with the next change.
        unsaved_.clear();
        return true;
    } catch (const StateError& e) {
        stateWarning_ = e.what();
        return false;
    }
}

// --- the process-wide bench

namespace {

// Guards the two pointers below, not the bench itself: activeBench returns its reference after the
// lock is released.
std::mutex gMutex;
std::unique_ptr<Bench> gLoaded;
Bench* gInstalled = nullptr;

} // namespace

// An installed bench takes precedence over the loaded one. If open throws, gLoaded stays null, so
// the next call tries again.
Bench& activeBench() {
    std::lock_guard lock(gMutex);
    if (gInstalled)
        return *gInstalled;
    if (!gLoaded)
        gLoaded = Bench::open(BenchLocation::fromEnvironment());
    return *gLoaded;
}

namespace {

// Separate from gMutex, so telling something does not hold up access to the bench.
std::mutex gToldMutex;
std::set<std::string> gTold;
BenchFailureListener gListener = nullptr;
BenchStateListener gStateListener = nullptr;

// Every VISA call retries the load, so each reason is told only once: on
// standard error after the lead, and to the listener in *listener (read under
// the lock) when one is set.
void tell(const char* lead, const std::string& reason, void (*const* listener)(const std::string&)) {
    // The listener is copied under the lock and called after it is released. It may then set a
    // listener itself, which would deadlock on this non-recursive mutex otherwise.
    void (*told)(const std::string&) = nullptr;
    {
        std::lock_guard lock(gToldMutex);
        // The lead is part of the key, so one reason under two leads is told twice. insert reports
        // false when the text is already there.
        if (!gTold.insert(std::string(lead) + reason).second)
            return;
        if (listener)
            told = *listener;
    }
    std::fprintf(stderr, "%s%s\n", lead, reason.c_str());
    if (told)
        told(reason);
}

void tellFailure(const std::string& reason) {
    tell("simulated bench not loaded: ", reason, &gListener);
}

} // namespace

// The form of activeBench for callers that cannot take an exception: a failed load gives null,
// with the reason in *error if error is given.
Bench* tryActiveBench(std::string* error) noexcept {
    std::string reason;
    try {
        Bench& bench = activeBench();
        // This inner try keeps a failure to tell a warning from being taken for a failure to load
        // the bench.
        try {
            if (!bench.loadWarning().empty())
                tell("simulated bench state not applied: ", bench.loadWarning(), &gStateListener);
        } catch (...) {
            // Out of memory while telling: the bench is there all the same.
        }
        return &bench;
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "the simulated bench cannot be loaded";
    }
    try {
        tellFailure(reason);
        if (error)
            *error = reason;
    } catch (...) {
        // Out of memory while telling: the caller still gets its null.
    }
    return nullptr;
}

namespace {

// Told from inside a carrier call, under the library's lock: standard error
// only, no listener that might call back into it.
void tellFromACall(const char* lead, const std::string& warning) noexcept {
    try {
        tell(lead, warning, nullptr);
    } catch (...) {
        // Out of memory while telling: the bench's warning still holds it.
    }
}

} // namespace

void tellStateNotKept(const std::string& warning) noexcept {
    tellFromACall("simulated bench state not kept: ", warning);
}

void tellStateNotApplied(const std::string& warning) noexcept {
    tellFromACall("simulated bench state not applied: ", warning);
}

void tellCallFailed(const std::string& reason) noexcept {
    tellFromACall("simulated bench call failed: ", reason);
}

// Forgetting what was told lets the new listener hear a reason that came up before it was set;
// standard error shows that reason again too.
void setBenchFailureListener(BenchFailureListener listener) {
    std::lock_guard lock(gToldMutex);
    gListener = listener;
    gTold.clear();
}

void setBenchStateListener(BenchStateListener listener) {
    std::lock_guard lock(gToldMutex);
    gStateListener = listener;
    gTold.clear();
}

// Remembers the bench installed before, so scopes can be nested; they must end in reverse order
// for the pointer to be put back correctly.
ScopedBench::ScopedBench(std::unique_ptr<Bench> bench) : bench_(std::move(bench)) {
    std::lock_guard lock(gMutex);
    previous_ = gInstalled;
    gInstalled = bench_.get();
}

// The pointer is restored in the body, before the member bench_ is destroyed, so activeBench does
// not return a bench that is gone.
ScopedBench::~ScopedBench() {
    std::lock_guard lock(gMutex);
    gInstalled = previous_;
}

} // namespace tk6v::sim
