// The bench as a whole: the embedded default bench, the active bench, state that
// lasts across openings, atomic state writes and the reload at acquisition start.

#include "sim/bench/bench.h"
#include "tests/sim/bench/temp_dir.h"

#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace tk6v::sim {
namespace {

using namespace tk6v::literals;
using testing::TempDir;
using namespace std::string_view_literals;

// Carrier 0 is the VXI device, named VXI0::8::INSTR, with modules in slots 1 (calibrated) and 3
// (blank) and a calibrator at 0.5 V. Carrier 1 is the USB box with one blank module in slot 2 and
// no calibrator voltage given. The state tests below rely on these slots, on the starting values
// and on the empty slot 2 of carrier 0.
constexpr const char* kSmallBench = R"({
  "crates": [{ "devices": [
    { "logicalAddress": 8, "slot": 2, "modelCode": "0x010D",
      "carrier": { "calibrator": 0.5, "slots": {
        "1": { "module": { "seed": 11, "eeprom": "calibrated" } },
        "3": { "module": { "seed": 12, "eeprom": "blank" } } } } } ] }],
  "boxes": [
    { "interface": "USB", "resource": "USB0::7::RQ1::INSTR", "identification": "QUORVANTIS,VORTUNA,RQ1,1.0",
      "carrier": { "slots": { "2": { "module": { "eeprom": "blank" } } } } } ]
}
)";

// Writes bytes at address 0 as the driver would: page writes of 8 bytes.
void writeThroughBus(SerialEeprom& ee, const std::vector<std::uint8_t>& bytes) {
    // The protection is lifted for the whole transfer and set again at the end, so the module is
    // left protected as the caller would expect after a completed write.
    ee.setWriteProtect(false);
    // A page write must stay inside one page, so each page gets its own transfer with its own
    // start address. Sixteen bytes become two transfers, at addresses 0 and 8.
    for (std::size_t page = 0; page < bytes.size(); page += SerialEeprom::kPageSize) {
        ee.start();
        // The seven-bit device address sits above the direction bit, and the shift leaves that bit
        // 0, which means write. The memory address follows, then the data. A failed assertion
        // returns from this helper but does not stop the calling test.
        ASSERT_TRUE(ee.writeByte(SerialEeprom::kDeviceAddress << 1));
        ASSERT_TRUE(ee.writeByte(static_cast<std::uint8_t>(page)));
        // The second condition ends a last page that is not full.
        for (std::size_t i = page; i < page + SerialEeprom::kPageSize && i < bytes.size(); ++i)
            ASSERT_TRUE(ee.writeByte(bytes[i]));
        ee.stop();
        // The device needs its write cycle after the stop before it is addressed again. The wait
        // goes through the current clock, which the tests using this helper replace with a
        // ManualClock.
        clock::current().sleepFor(SerialEeprom::kWriteCycle);
    }
    ee.setWriteProtect(true);
}

// Other tests and users of the default bench depend on this order of resources, so the positions
// are checked along with the contents.
TEST(DefaultBench, HoldsOneVxiCarrierOneUsbBoxOneOtherInstrumentAndACalibrator) {
    const Bench bench(defaultWorld(), {});
    ASSERT_EQ(bench.resources().size(), 4u);
    const VisaResource& vxi = bench.resources()[0];
    EXPECT_EQ(vxi.interface, Interface::Vxi);
    EXPECT_EQ(vxi.manufacturerId, 0x0F5C);
    // The comparison covers the low twelve bits of the model code and leaves the top four open.
    EXPECT_EQ(vxi.modelCode & 0x0FFF, 0x10D);
    EXPECT_GE(vxi.slot, 1);
    EXPECT_LE(vxi.slot, 12);
    EXPECT_EQ(vxi.carrier, 0u);

    const VisaResource& box = bench.resources()[1];
    EXPECT_EQ(box.interface, Interface::Usb);
    // rfind with position 0 can match at the very start or not at all, so a result of 0 means that
    // the text begins with this prefix. The third resource below must not begin with it.
    EXPECT_EQ(box.identification->rfind("QUORVANTIS,VORTUNA,", 0), 0u);
    EXPECT_EQ(box.carrier, 1u);

    const VisaResource& other = bench.resources()[2];
    EXPECT_FALSE(other.carrier);
    EXPECT_NE(other.identification->rfind("QUORVANTIS,VORTUNA", 0), 0u);

    // The VXI carrier's calibrator on the bus, its output off at power-on.
    const VisaResource& calibrator = bench.resources()[3];
    EXPECT_EQ(calibrator.resource, "GPIB0::4::INSTR");
    EXPECT_EQ(calibrator.interface, Interface::Gpib);
    // The index points back to the carrier this calibrator feeds; the resource itself is no
    // carrier, as the next line checks.
    EXPECT_EQ(calibrator.calibratorOf, 0u);
    EXPECT_FALSE(calibrator.carrier);
    ASSERT_TRUE(bench.carrier(0).remoteCalibrator);
    EXPECT_FALSE(bench.calibratorOutputOn(0));
    EXPECT_FALSE(bench.carrier(1).remoteCalibrator);
    // A carrier without a remote calibrator has no output to switch, and its output counts as on.
    EXPECT_TRUE(bench.calibratorOutputOn(1));
}

TEST(DefaultBench, VxiCarrierHoldsACalibratedModuleInSlot2AndABlankOneInSlot4) {
    Bench bench(defaultWorld(), {});
    EXPECT_EQ(bench.carrier(0).slots[0].type, 0);
    // The configuration array starts at 0, while module(), eeprom() and acquisition() take slot
    // numbers from 1. Slot 2 is therefore slots[1] here and bench.module(0, 2) below.
    EXPECT_EQ(bench.carrier(0).slots[1].type, kMezzanineTk6v);
    EXPECT_EQ(bench.carrier(0).slots[2].type, 0);
    EXPECT_EQ(bench.carrier(0).slots[3].type, kMezzanineTk6v);

    const Module* calibrated = bench.module(0, 2);
    ASSERT_NE(calibrated, nullptr);
    // The expected image is computed from the gains of the live module, so the check holds
    // whatever gains the default world gives it.
    const CoefficientImage expected = coefficientImage(calibrated->analog().gain);
    const EepromImage stored = bench.eeprom(0, 2);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stored.begin()));
    EXPECT_EQ(stored[0], 1); // validity marker

    const EepromImage blank = bench.eeprom(0, 4);
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t b) { return b == 0xFF; }));
    // An empty slot gives a null pointer from module() and from acquisition(), so callers must
    // test the result before using it.
    EXPECT_EQ(bench.module(0, 1), nullptr);
    EXPECT_NE(bench.acquisition(0, 2), nullptr);
    EXPECT_EQ(bench.acquisition(0, 3), nullptr);
}

TEST(DefaultBench, UsbBoxHoldsOneModule) {
    Bench bench(defaultWorld(), {});
    // Adds one for each slot whose pointer is not null; the slot that holds the module is left
    // open.
    int modules = 0;
    for (int slot = 1; slot <= kSlotsPerCarrier; ++slot)
        modules += bench.module(1, slot) != nullptr;
    EXPECT_EQ(modules, 1);
}

// The names are given in lower case although the bench holds them in upper case. A name that is
// not listed gives a null pointer from findResource and an empty optional from carrierIndex, so
// index 0 cannot be confused with a miss.
TEST(BenchLookup, FindsResourcesWithoutRegardToCase) {
    const Bench bench(parseBench(kSmallBench, "small.json"), {});
    ASSERT_NE(bench.findResource("vxi0::8::instr"), nullptr);
    EXPECT_EQ(bench.carrierIndex("usb0::7::rq1::instr"), 1u);
    EXPECT_EQ(bench.findResource("VXI0::9::INSTR"), nullptr);
    EXPECT_FALSE(bench.carrierIndex("VXI0::9::INSTR"));
}

TEST(BenchWorldCheck, EveryCarrierNeedsExactlyOneResource) {
    BenchWorld orphan = parseBench(kSmallBench, "small.json");
    // Cutting the box's link leaves carrier 1 with no resource leading to it.
    orphan.resources[1].carrier.reset();
    EXPECT_THROW(Bench(std::move(orphan), {}), std::invalid_argument);
    BenchWorld shared = parseBench(kSmallBench, "small.json");
    // Now both resources lead to carrier 0: one carrier has two and the other has none. The world
    // is parsed again because the first one was moved away.
    shared.resources[1].carrier = 0;
    EXPECT_THROW(Bench(std::move(shared), {}), std::invalid_argument);
}

TEST(ActiveBench, ScopedBenchInstallsAndRestores) {
    auto mine = std::make_unique<Bench>(parseBench(kSmallBench, "small.json"), std::filesystem::path());
    // The address is kept because ownership moves into the scope on the next step, and the checks
    // compare identity, not contents.
    Bench* raw = mine.get();
    {
        ScopedBench scope(std::move(mine));
        EXPECT_EQ(&activeBench(), raw);
        std::string error;
        EXPECT_EQ(tryActiveBench(&error), raw);
        {
            // Scopes nest: the inner bench hides the outer one, and its end must bring back the
            // outer bench rather than leave none active. They have to end in the reverse order of
            // their creation, which block scope guarantees.
            ScopedBench inner(std::make_unique<Bench>(defaultWorld(), std::filesystem::path()));
            EXPECT_EQ(&activeBench(), &inner.bench());
        }
        EXPECT_EQ(&activeBench(), raw);
    }
}

TEST(BenchLocationTest, StateFileDefaultsBesideTheBenchFile) {
    // The .json ending is replaced, not extended: lab.json gives lab.state.json in the same
    // directory.
    EXPECT_EQ(BenchLocation::defaultStateFile("/srv/benches/lab.json"), "/srv/benches/lab.state.json");
}

// Sets (or, for a null value, removes) an environment variable for a scope,
// restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string at once, because the pointer from getenv may no
        // longer be valid after setenv or unsetenv.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that was not set before is removed again, since setting it to an empty text
        // would be a different state for the code that reads it.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Held as a pointer and not copied, so the name must outlive the object; the tests pass
    // literals and constants.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(BenchLocationTest, DefaultBenchKeepsItsStateUnderXdgStateHomeElseHome) {
    // HOME stays set through both halves of the test, so the first half also shows that an
    // absolute XDG_STATE_HOME goes before it.
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv xdg("XDG_STATE_HOME", "/var/tmp/xdg");
        EXPECT_EQ(BenchLocation::defaultStateFile({}), "/var/tmp/xdg/tk6v/default-bench.state.json");
    }
    // The rejected value falls back to .local/state below HOME and is not resolved against the
    // working directory.
    ScopedEnv relative("XDG_STATE_HOME", "relative/dir"); // not absolute: ignored
    EXPECT_EQ(BenchLocation::defaultStateFile({}), "/home/tester/.local/state/tk6v/default-bench.state.json");
}

TEST(BenchLocationTest, EnvironmentNamesBenchAndStateFiles) {
    {
        ScopedEnv bench(kBenchFileVariable, "/srv/lab.json");
        ScopedEnv state(kStateFileVariable, "/tmp/other.json");
        const BenchLocation where = BenchLocation::fromEnvironment();
        EXPECT_EQ(where.benchFile, "/srv/lab.json");
        EXPECT_EQ(where.stateFile, "/tmp/other.json");
    }
    ScopedEnv bench(kBenchFileVariable, "/srv/lab.json");
    // Removes a state file variable that may be set where the tests run; otherwise its value would
    // be returned instead of the one derived from the bench file.
    ScopedEnv noState(kStateFileVariable, nullptr);
    EXPECT_EQ(BenchLocation::fromEnvironment().stateFile, "/srv/lab.state.json");
}

// Each openBench() parses the same bench text and uses the same state file, so a difference
// between two openings can come from that file alone. Letting one bench go and opening another
// stands for a program that ends and starts again. The order of the members matters: statePath is
// built from dir, and scopedClock refers to manual, so it must be constructed after it and
// destroyed before it.
class BenchState_ : public ::testing::Test {
protected:
    std::unique_ptr<Bench> openBench() {
        return std::make_unique<Bench>(parseBench(kSmallBench, "small.json"), statePath);
    }
    TempDir dir;
    std::filesystem::path statePath = dir / "small.state.json";
    clock::ManualClock manual;
    clock::ScopedClock scopedClock{manual};
};

TEST_F(BenchState_, CalibratorVoltageLastsAcrossOpenings) {
    {
        auto bench = openBench();
        EXPECT_DOUBLE_EQ(bench->calibratorVolts(0), 0.5);
        // No syncState() follows: setting the voltage stores it at once. It also reaches the
        // modules of that carrier, seen here at slot 1 and after reopening at slot 3.
        bench->setCalibratorVolts(0, -9.75);
        EXPECT_DOUBLE_EQ(bench->module(0, 1)->inputVoltage(), -9.75);
    }
    auto reopened = openBench();
    EXPECT_DOUBLE_EQ(reopened->calibratorVolts(0), -9.75);
    EXPECT_DOUBLE_EQ(reopened->module(0, 3)->inputVoltage(), -9.75);
    // Carrier 1 was not touched, so its voltage must not have picked up the value of carrier 0.
    EXPECT_DOUBLE_EQ(reopened->calibratorVolts(1), 0.0);
}

TEST_F(BenchState_, EepromWrittenOverTheBusLastsAcrossOpenings) {
    // Sixteen bytes fill two pages, so the image also depends on the second page landing at
    // address 8.
    const std::vector<std::uint8_t> image = {1, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0xAA, 0xBB, 0xCC, 0xDD, 5, 6, 7, 8};
    {
        auto bench = openBench();
        writeThroughBus(bench->module(0, 3)->eeprom(), image);
        // A write over the bus changes the module alone; syncState() is what carries it into the
        // state file. Without this call the reopened bench would still show the blank EEPROM.
        bench->syncState();
    }
    auto reopened = openBench();
    const EepromImage read = reopened->eeprom(0, 3);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), read.begin()));
    EXPECT_EQ(read[image.size()], 0xFF);
    // Loading the stored image must not mark the EEPROM as changed, or the next sync would write
    // the state file without cause.
    EXPECT_FALSE(reopened->module(0, 3)->eeprom().changed());
}

TEST_F(BenchState_, ResetEepromBlankAndCalibratedLast) {
    {
        auto bench = openBench();
        // The two resets swap what the bench file says, slot 1 being calibrated there and slot 3
        // blank. The results after reopening can therefore not come from the bench file.
        bench->resetEeprom(0, 1, EepromReset::Blank);
        bench->resetEeprom(0, 3, EepromReset::Calibrated);
    }
    auto reopened = openBench();
    const EepromImage blank = reopened->eeprom(0, 1);
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(reopened->eeprom(0, 3), reopened->calibratedImage(0, 3));
    EXPECT_EQ(reopened->eeprom(0, 3)[0], 1);
}

// Slot 2 of carrier 0 and slot 1 of carrier 1 hold no module. Where module() answers with a null
// pointer, these two calls throw, because they have no image to return or change.
TEST_F(BenchState_, EepromOfAnEmptySlotIsRefused) {
    auto bench = openBench();
    EXPECT_THROW(bench->eeprom(0, 2), std::out_of_range);
    EXPECT_THROW(bench->resetEeprom(1, 1, EepromReset::Blank), std::out_of_range);
}

// Covers the three kinds of faults together: a failing call, a box that does not answer and faults
// inside a module. They are set separately but share the state file.
TEST_F(BenchState_, FaultsLastAcrossOpenings) {
    {
        auto bench = openBench();
        bench->addFault({CarrierFunction::MIn16, -1073807339, 3, "VXI0::8::INSTR", 1});
        bench->setSilent("USB0::7::RQ1::INSTR", true);
        ModuleFaultState f;
        f.eepromSilent = true;
        f.registers[reg::RGCOM1].stuckHigh = 0x0100;
        bench->setModuleFaults(0, 1, f);
    }
    auto reopened = openBench();
    ASSERT_EQ(reopened->faults().faults().size(), 1u);
    EXPECT_EQ(reopened->faults().faults()[0], (CallFault{CarrierFunction::MIn16, -1073807339, 3, "VXI0::8::INSTR", 1}));
    // A silent box shows as an absent identification, although the bench file gives it one.
    EXPECT_FALSE(reopened->identification(reopened->resources()[1]));
    EXPECT_TRUE(reopened->moduleFaults(0, 1).eepromSilent);
    // The stored fault must also be set in the live module, not just in the bench's record of it
    // that the line above reads.
    EXPECT_EQ(reopened->module(0, 1)->faults().at(reg::RGCOM1).stuckHigh, 0x0100);

    // Clearing is stored as well, so a bench opened afterwards starts without the faults and the
    // box identifies itself again.
    reopened->clearFaults();
    auto cleared = openBench();
    EXPECT_TRUE(cleared->faults().faults().empty());
    EXPECT_EQ(cleared->identification(cleared->resources()[1]), "QUORVANTIS,VORTUNA,RQ1,1.0");
    EXPECT_TRUE(cleared->moduleFaults(0, 1).empty());
}

TEST(BenchStateFailure, StoringAnEepromWhereNothingCanBeWrittenIsReportedNotThrown) {
    clock::ManualClock manual;
    clock::ScopedClock scopedClock{manual};
    TempDir dir;
    // A plain file stands where a directory would be needed, so creating the directory fails for
    // any user, also one whom permissions do not bind.
    const auto notADirectory = dir.write("plain", "");
    Bench bench(parseBench(kSmallBench, "small.json"), notADirectory / "small.state.json");
    writeThroughBus(bench.module(0, 3)->eeprom(), {4, 3, 2, 1, 4, 3, 2, 1});
    // Starts as true so that the false expected below can only come from syncState().
    bool kept = true;
    EXPECT_NO_THROW(kept = bench.syncState());
    EXPECT_FALSE(kept) << "the write that changed it must not pass for kept";
    EXPECT_EQ(bench.stateWarning().rfind("cannot create the directory " + notADirectory.string(), 0), 0u)
        << bench.stateWarning();
    EXPECT_EQ(bench.eeprom(0, 3)[0], 4); // the module keeps what was written
    // True means that there was nothing to store, not that the earlier write reached the disk. The
    // failed attempt has already used up the change mark.
    EXPECT_TRUE(bench.syncState()) << "nothing changed since: nothing tried";
    // The two warnings are separate: stateWarning() also reports failed writes, loadWarning()
    // speaks of the opening alone.
    EXPECT_TRUE(bench.loadWarning().empty()) << "a failed write is no failed load";
}

TEST_F(BenchState_, UnrelatedStoreKeepsChangesMadeToAModuleDirectly) {
    auto bench = openBench();
    // This puts 1.0 V for carrier 0 into the state file. The module is then set to 7.0 V directly,
    // which the file does not know, so a store that applied the whole file again would show up as
    // 1.0 V.
    bench->setCalibratorVolts(0, 1.0);
    Module& m = *bench->module(0, 1);
    m.setInputVoltage(7.0);
    m.faults().at(reg::RGsum).ignoreWrites = true;
    const EepromImage before = bench->eeprom(0, 1);
    EepromImage direct = before;
    direct[200] = 0x5A;
    m.eeprom().load(direct);

    // Two stores that concern neither the module in slot 1 nor its carrier's voltage. They may
    // take over what changed in the file but must leave the direct changes alone.
    bench->resetEeprom(0, 3, EepromReset::Blank);
    bench->addFault({CarrierFunction::MStop, -1, 0, "", 0});

    EXPECT_DOUBLE_EQ(m.inputVoltage(), 7.0);
    EXPECT_TRUE(m.faults().at(reg::RGsum).ignoreWrites);
    EXPECT_EQ(bench->eeprom(0, 1)[200], 0x5A);
}

TEST_F(BenchState_, ClearRemovesOneCallsFaultsOrAll) {
    auto bench = openBench();
    bench->addFault({CarrierFunction::MIn16, -1, 0, "", 0});
    bench->addFault({CarrierFunction::MOut16, -2, 0, "", 0});
    bench->setSilent("USB0::7::RQ1::INSTR", true);
    // Repeated on purpose: a box already silent must not be listed a second time.
    bench->setSilent("USB0::7::RQ1::INSTR", true);
    EXPECT_EQ(bench->faults().silentBoxes().size(), 1u);

    // With a function given, the faults of that call go and other faults stay, the silent box
    // included. The form without an argument below removes everything.
    bench->clearFaults(CarrierFunction::MIn16);
    EXPECT_EQ(bench->checkCall(CarrierFunction::MIn16, 0, 1), 0);
    EXPECT_EQ(bench->checkCall(CarrierFunction::MOut16, 0, 1), -2);
    EXPECT_TRUE(bench->faults().isSilent("USB0::7::RQ1::INSTR"));

    bench->clearFaults();
    // The fault on this call gave -2 before; 0 is the answer of a call without a fault.
    EXPECT_EQ(bench->checkCall(CarrierFunction::MOut16, 0, 1), 0);
    EXPECT_FALSE(bench->faults().isSilent("USB0::7::RQ1::INSTR"));
}

TEST_F(BenchState_, OpeningAndSyncWithoutChangesCreateNothing) {
    // Two directory levels are missing, and the check looks at the upper one, so even a directory
    // made in advance for the state file would be noticed.
    const auto nested = dir / "not" / "yet" / "state.json";
    Bench bench(parseBench(kSmallBench, "small.json"), nested);
    bench.syncState();
    bench.reloadIfChanged();
    EXPECT_FALSE(std::filesystem::exists(dir / "not"));
}

TEST_F(BenchState_, ChangesOfAnotherProcessArriveAtTheNextReload) {
    // Two benches on one state file stand for two processes. They share nothing in memory, so a
    // change can pass between them through the file alone.
    auto program = openBench();
    auto tool = openBench();
    tool->setCalibratorVolts(0, 2.5);
    tool->resetEeprom(0, 3, EepromReset::Calibrated);

    tool->addFault({CarrierFunction::MReadBlock, -9, 0, "", 0});
    ModuleFaultState stall;
    stall.conversionsStall = true;
    tool->setModuleFaults(0, 3, stall);

    EXPECT_DOUBLE_EQ(program->module(0, 1)->inputVoltage(), 0.5); // not before the reload
    EXPECT_EQ(program->checkCall(CarrierFunction::MReadBlock, 0, 1), 0);
    // The reload brings over the voltage, the EEPROM, the call fault and the module fault
    // together, and applies them to the modules that already exist, so pointers to them see the
    // new values.
    program->reloadIfChanged();
    EXPECT_DOUBLE_EQ(program->calibratorVolts(0), 2.5);
    EXPECT_DOUBLE_EQ(program->module(0, 1)->inputVoltage(), 2.5);
    EXPECT_EQ(program->eeprom(0, 3), program->calibratedImage(0, 3));
    EXPECT_EQ(program->checkCall(CarrierFunction::MReadBlock, 0, 1), -9);
    EXPECT_TRUE(program->module(0, 3)->faults().conversionsStall);
}

TEST_F(BenchState_, TwoWritersKeepEachOthersChanges) {
    auto program = openBench();
    auto tool = openBench();
    tool->setCalibratorVolts(0, 3.0);
    // The program stores its EEPROM without having reloaded the tool's change.
    writeThroughBus(program->module(0, 1)->eeprom(), {9, 9, 9, 9, 9, 9, 9, 9});
    program->syncState();

    auto later = openBench();
    EXPECT_DOUBLE_EQ(later->calibratorVolts(0), 3.0);
    EXPECT_EQ(later->eeprom(0, 1)[0], 9);
    EXPECT_DOUBLE_EQ(program->calibratorVolts(0), 3.0); // storing also took the tool's change over
}

TEST_F(BenchState_, LeftoverTemporaryFileIsIgnored) {
    {
        auto bench = openBench();
        bench->setCalibratorVolts(0, 1.5);
    }
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // bench opens. It is cut short and holds 7.0 V, so using it would show either as a warning or
    // as a wrong voltage.
    std::ofstream(statePath.string() + ".tmp.AbCdEf") << "{\"format\": 1, \"calibrators\": {\"VXI0::8::INSTR\": 7.0";
    auto reopened = openBench();
    EXPECT_DOUBLE_EQ(reopened->calibratorVolts(0), 1.5);
    EXPECT_TRUE(reopened->stateWarning().empty());
}

TEST_F(BenchState_, TornStateFileIsNotAppliedAndIsKeptAsideOnTheNextWrite) {
    {
        auto bench = openBench();
        bench->setCalibratorVolts(0, 1.5);
        bench->resetEeprom(0, 1, EepromReset::Blank);
    }
    const std::string whole = TempDir::read(statePath);
    // Half of the text lacks at least the closing brace, so it cannot parse.
    const std::string torn = whole.substr(0, whole.size() / 2);
    std::ofstream(statePath, std::ios::binary | std::ios::trunc) << torn;

    auto bench = openBench();
    EXPECT_NE(bench->stateWarning().find(statePath.string() + ":"), std::string::npos) << bench->stateWarning();
    EXPECT_EQ(bench->loadWarning(), bench->stateWarning());
    EXPECT_DOUBLE_EQ(bench->calibratorVolts(0), 0.5); // nothing of the torn file applied
    // The stored blank image is not applied either: the first byte is the 1 of the calibrated
    // image that the bench file asks for.
    EXPECT_EQ(bench->eeprom(0, 1)[0], 1);

    // The first write after the failed load moves the torn file to .bad and starts a new one. It
    // concerns carrier 1, so the new file does not hold the lost voltage of carrier 0.
    bench->setCalibratorVolts(1, 4.0);
    EXPECT_EQ(TempDir::read(statePath.string() + ".bad"), torn);
    auto reopened = openBench();
    EXPECT_TRUE(reopened->stateWarning().empty());
    EXPECT_DOUBLE_EQ(reopened->calibratorVolts(1), 4.0);
}

TEST_F(BenchState_, TornEepromImageIsRefusedWhole) {
    {
        auto bench = openBench();
        bench->setCalibratorVolts(0, 1.5);
        bench->resetEeprom(0, 1, EepromReset::Blank);
    }
    std::string text = TempDir::read(statePath);
    // The blank image is a long run of ff, so this finds a place inside it. Removing four digits
    // leaves 508 of the 512 and the JSON still parses, so it is the length check that has to catch
    // the damage.
    const auto at = text.find("ffff");
    text.erase(at, 4); // two bytes of the image lost
    std::ofstream(statePath, std::ios::binary | std::ios::trunc) << text;

    auto bench = openBench();
    EXPECT_NE(bench->stateWarning().find("eeproms.VXI0::8::INSTR/1: expected 512 hexadecimal digits"),
              std::string::npos)
        << bench->stateWarning();
    // The voltage in the same file is intact, yet it is not applied: one bad entry refuses the
    // whole state.
    EXPECT_DOUBLE_EQ(bench->calibratorVolts(0), 0.5);
    EXPECT_EQ(bench->eeprom(0, 1)[0], 1);
}

// Change is judged by the file's time, which is too coarse for two writes in quick succession. A
// recent file therefore counts as changed even right after it was read, which costs an extra read
// but misses no write.
TEST_F(BenchState_, FileWrittenJustNowCountsAsChangedUntilItIsOlder) {
    StateFile writer(statePath);
    writer.update([](BenchState& s) { s.calibratorVolts["X"] = 1.0; });
    // A file time inside the freshness window, however long this test took to
    // get here: one ahead of the clock is never older than the window.
    std::filesystem::last_write_time(statePath, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    StateFile reader(statePath);
    ASSERT_TRUE(reader.read());
    EXPECT_TRUE(reader.changed()); // a second write in the same tick would look the same

    std::filesystem::last_write_time(statePath, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // The file now has another time than the one read, so it counts as changed once more. After
    // the next read the time is both known and old, and the answer becomes false.
    EXPECT_TRUE(reader.changed());
    ASSERT_TRUE(reader.read());
    EXPECT_FALSE(reader.changed());
    writer.update([](BenchState& s) { s.calibratorVolts["X"] = 2.0; });
    EXPECT_TRUE(reader.changed());
}

TEST_F(BenchState_, ReloadWithoutChangeKeepsFaultCounts) {
    auto bench = openBench();
    // The 2 makes the fault strike at the second call: the first check returns 0, the next one -5.
    bench->addFault({CarrierFunction::MStart, -5, 2, "", 0});
    EXPECT_EQ(bench->checkCall(CarrierFunction::MStart, 0, 1), 0);
    // A reload that replaced the fault list would start the count again, and the check below would
    // then be a first call and return 0.
    bench->reloadIfChanged();
    EXPECT_EQ(bench->checkCall(CarrierFunction::MStart, 0, 1), -5);
}

TEST_F(BenchState_, ReloadOfAFileThatDoesNotParseSaysSoAndKeepsTheBenchAsItWas) {
    auto bench = openBench();
    bench->setCalibratorVolts(0, 1.5);
    // A file written just now may be read again here; that is no failure, so the result is still
    // true.
    EXPECT_TRUE(bench->reloadIfChanged()) << "nothing changed";
    std::ofstream(statePath, std::ios::binary | std::ios::trunc) << "{\"format\": 1,";

    EXPECT_FALSE(bench->reloadIfChanged());
    EXPECT_EQ(bench->stateWarning().rfind(statePath.string() + ":", 0), 0u) << bench->stateWarning();
    // The opening went well, so the warning about it stays empty although the later reload failed.
    // The voltage in memory also stays at 1.5 and does not fall back to the bench file's 0.5.
    EXPECT_TRUE(bench->loadWarning().empty());
    EXPECT_DOUBLE_EQ(bench->calibratorVolts(0), 1.5);
}

// A state file that was read but does not parse: not applied, moved aside
// whole by the next write, which starts from a clean state.
struct BadStateText {
    const char* name;
    // A view, so that texts with a NUL inside keep their full length.
    std::string_view text;
    const char* error; // after "<state>:"
};

void PrintTo(const BadStateText& c, std::ostream* os) {
    *os << c.name;
}

// BenchState_ already derives from the GoogleTest base class, so the parameter comes through the
// interface class alone; TestWithParam would bring in that base a second time.
class BadStateFile : public BenchState_, public ::testing::WithParamInterface<BadStateText> {};

TEST_P(BadStateFile, IsReportedThenMovedAsideForACleanStart) {
    const std::string text(GetParam().text);
    // Written before the first opening, and in binary mode so that the later comparison with the
    // .bad file is byte for byte.
    std::ofstream(statePath, std::ios::binary) << text;
    auto bench = openBench();
    EXPECT_EQ(bench->stateWarning(), statePath.string() + ":" + GetParam().error);
    EXPECT_DOUBLE_EQ(bench->calibratorVolts(0), 0.5);

    // The write goes to carrier 1, so carrier 0 can still show its value from the bench file after
    // reopening, which proves that nothing of the bad text was carried into the new file.
    bench->setCalibratorVolts(1, 4.0);
    EXPECT_EQ(TempDir::read(statePath.string() + ".bad"), text);
    auto reopened = openBench();
    EXPECT_TRUE(reopened->stateWarning().empty()) << reopened->stateWarning();
    EXPECT_DOUBLE_EQ(reopened->calibratorVolts(0), 0.5);
    EXPECT_DOUBLE_EQ(reopened->calibratorVolts(1), 4.0);
}

// The line in each message counts the line breaks in the text, here one before the fault in most
// cases. The generation has the range of a signed 64-bit number without its negative half. Control
// characters in a key are escaped in the message.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BadStateFile,
    ::testing::Values(
        BadStateText{"ByteOrderMarkThenAFault", "\xEF\xBB\xBF{\"format\": 1,\n\"generation\": -1}"sv,
                     "2: generation: expected an integer from 0 to 9223372036854775807"},
        BadStateText{"NulBeforeACloser", "{}\0]"sv, "1: NUL byte in the text"},
        BadStateText{"NulInsideAText", "{\"format\": 1, \"generation\": 1,\n\"silentBoxes\": [\"U\0\"]}"sv,
                     "2: NUL byte in the text"},
        BadStateText{"NumberBeyondADouble",
                     "{\"format\": 1, \"generation\": 1,\n\"calibrators\": {\"USB0::7::RQ1::INSTR\": 1e309}}"sv,
                     "2: number overflow parsing '1e309'"},
        BadStateText{"NegativeNumberBeyondADouble",
                     "{\"format\": 1, \"generation\": 1,\n\"calibrators\": {\"USB0::7::RQ1::INSTR\": -1e309}}"sv,
                     "2: number overflow parsing '-1e309'"},
        BadStateText{"ControlCharactersInAKey", "{\"format\": 1, \"generation\": 1,\n\"\\u001bc\": 0}"sv,
                     "2: \\x1Bc: unknown field"}),
    [](const auto& info) { return std::string(info.param.name); });

// What cannot be read at all is no state file that went bad: the error names
// it and nothing is moved, replaced or written.
struct UnreadableState {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make; // false: cannot be made here, the case is skipped
    const char* why;
};

void PrintTo(const UnreadableState& c, std::ostream* os) {
    *os << c.name;
}

// Uses the same mix of fixture and parameter interface as BadStateFile.
class UnreadableStateFile : public BenchState_, public ::testing::WithParamInterface<UnreadableState> {};

TEST_P(UnreadableStateFile, IsAnErrorThatTouchesNothing) {
    if (!GetParam().make(statePath))
        GTEST_SKIP() << "permissions do not bind this user";
    const std::string error = statePath.string() + ": cannot read the bench state: " + GetParam().why;
    // Opening does not throw: the bench works from its bench file and keeps the error as a
    // warning. The store below has to fail instead, with the same text, because writing would
    // replace something that could not be read.
    auto bench = openBench();
    EXPECT_EQ(bench->stateWarning(), error);
    try {
        bench->setCalibratorVolts(1, 4.0);
        FAIL() << "stored";
    } catch (const StateError& e) {
        EXPECT_EQ(std::string(e.what()), error);
    }
    // symlink_status looks at the entry itself and not at what a link leads to, so a link replaced
    // by a regular file would be noticed. Each maker leaves a second entry of the same kind named
    // "made", which gives the type to compare with.
    const auto kept = std::filesystem::symlink_status(statePath).type();
    EXPECT_EQ(kept, std::filesystem::symlink_status(dir / "made").type());
    EXPECT_FALSE(std::filesystem::exists(statePath.string() + ".bad"));
    // For the directory case the type alone is not enough; the file inside must have survived too.
    if (kept == std::filesystem::file_type::directory) {
        EXPECT_EQ(TempDir::read(statePath / "inside"), "kept");
    }
}

bool makeDirectory(const std::filesystem::path& p) {
    std::filesystem::create_directory(p);
    std::ofstream(p / "inside") << "kept";
    std::filesystem::create_directory(p.parent_path() / "made");
    return true;
}

bool makeFifo(const std::filesystem::path& p) {
    return ::mkfifo(p.c_str(), 0644) == 0 && ::mkfifo((p.parent_path() / "made").c_str(), 0644) == 0;
}

bool makeDevZeroLink(const std::filesystem::path& p) {
    std::filesystem::create_symlink("/dev/zero", p);
    std::filesystem::create_symlink("/dev/zero", p.parent_path() / "made");
    return true;
}

// A socket cannot be opened at all, by anyone: an entry that exists but
// cannot be read, also where permissions do not bind.
bool bindSocket(const std::filesystem::path& p) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address structure holds the path in a small fixed array, and one place is needed for the
    // terminating NUL. A longer temporary path returns false, so the case is skipped, and the copy
    // below always fits.
    if (p.native().size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, p.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the entry in the file system. Closing the descriptor afterwards does not
    // remove it, so the socket file stays for the test although nothing listens on it.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

bool makeSocket(const std::filesystem::path& p) {
    return bindSocket(p) && bindSocket(p.parent_path() / "made");
}

bool makeUnreadable(const std::filesystem::path& p) {
    // The content is a state that would parse, so the missing permission is the one reason for the
    // failure.
    std::ofstream(p) << "{\"format\": 1, \"generation\": 1}";
    std::ofstream(p.parent_path() / "made") << "";
    std::filesystem::permissions(p, std::filesystem::perms::none);
    // False for a user who can read the file despite its mode; the test is then skipped.
    return ::access(p.c_str(), R_OK) != 0;
}

// The reasons for the socket and the unreadable file are the system's error texts; the others are
// the reader's own wording for types it refuses.
INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableStateFile,
                         ::testing::Values(UnreadableState{"Directory", makeDirectory, "a directory, not a file"},
                                           UnreadableState{"Fifo", makeFifo, "not a regular file"},
                                           UnreadableState{"LinkToDevZero", makeDevZeroLink, "not a regular file"},
                                           UnreadableState{"Socket", makeSocket, "No such device or address"},
                                           UnreadableState{"Unreadable", makeUnreadable, "Permission denied"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BenchState_, BadStateThatCannotBeMovedAsideIsKeptAndTheWriteFails) {
    const std::string torn = "{\"format\": 1, \"calibrators\": {";
    std::ofstream(statePath) << torn;
    // A directory with a file in it takes the name the bad state should move to, so the move
    // cannot succeed. The write must then give up before it replaces the state, or the only copy
    // of the torn text would be lost.
    std::filesystem::create_directory(statePath.string() + ".bad");
    std::ofstream(statePath.string() + ".bad/older") << "older";
    auto bench = openBench();
    EXPECT_THROW(bench->setCalibratorVolts(1, 4.0), StateError);
    EXPECT_EQ(TempDir::read(statePath), torn);
    EXPECT_EQ(TempDir::read(statePath.string() + ".bad/older"), "older");
}

TEST_F(BenchState_, TheNextWriteRemovesStaleTemporaryFilesOfItsOwnNamingOnly) {
    // A temporary name is the state file's name, .tmp. and six characters. The names to be kept
    // miss that by one step: seven characters, four characters, and an X in place of the dot.
    const std::string stale = statePath.filename().string() + ".tmp.AbCdEf";
    const char* kept[] = {".tmp.AbCdEfG", ".tmp.AbCd", ".tmpXAbCdEf"};
    std::ofstream(dir / stale) << "{";
    for (const char* suffix : kept)
        std::ofstream(dir / (statePath.filename().string() + suffix)) << "{";
    std::ofstream(dir / "other.state.json.tmp.AbCdEf") << "{";
    // Its ending has the right six characters, but it is a directory and so must stay.
    std::filesystem::create_directory(dir / (statePath.filename().string() + ".tmp.Dir123"));

    // Opening alone is not expected to clean up; the store does it.
    openBench()->setCalibratorVolts(0, 1.5);
    EXPECT_FALSE(std::filesystem::exists(dir / stale));
    for (const char* suffix : kept)
        EXPECT_TRUE(std::filesystem::exists(dir / (statePath.filename().string() + suffix))) << suffix;
    EXPECT_TRUE(std::filesystem::exists(dir / "other.state.json.tmp.AbCdEf"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / (statePath.filename().string() + ".tmp.Dir123")));
    EXPECT_DOUBLE_EQ(openBench()->calibratorVolts(0), 1.5);
}

TEST(BenchOpen, BadBenchFileIsReportedNotApplied) {
    TempDir dir;
    // The faulty field stands on the second line, and the message must name the real path with
    // that line.
    const auto file = dir.write("lab.json", "{\n  \"boxes\": 3\n}\n");
    try {
        Bench::open({file, dir / "lab.state.json"});
        FAIL() << "opened";
    } catch (const BenchError& e) {
        EXPECT_EQ(std::string(e.what()), file.string() + ":2: boxes: expected an array");
    }
}

TEST(BenchOpen, OriginNamesTheBenchFile) {
    TempDir dir;
    const auto file = dir.write("lab.json", kSmallBench);
    EXPECT_EQ(Bench::open({file, {}})->origin(), file.string());
    // With no bench file given, the embedded bench is opened and a fixed text stands in place of a
    // path.
    EXPECT_EQ(Bench::open({{}, {}})->origin(), "(embedded default bench)");
}

} // namespace
} // namespace tk6v::sim
