// The calibrator as an instrument on the bus: reached with viOpen, viWrite and
// viRead on its resource, feeding the carrier's module inputs, kept in the
// state file, and failing the ways a procedure must survive.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock/clock.h"
#include "sim/bench/bench.h"
#include "sim/module/registers.h"
#include "tests/sim/bench/temp_dir.h"
#include "visa.h"

namespace tk6v::sim {
namespace {

using namespace std::chrono_literals;

// The tests lean on these numbers: the limit of 11 V lets 9.5 V pass and refuses 12 V, the
// settling of 0.2 s sets the waits, and the module in slot 2 is the one reached as module(0, 2).
constexpr const char* kBench = R"json({
  "crates": [{ "devices": [{ "logicalAddress": 3, "slot": 5, "modelCode": "0x010D",
    "carrier": { "calibrator": { "resource": "GPIB0::4::INSTR", "identification": "MAKER,CAL,7,1.0",
                                 "limit": 11.0, "settling": 0.2 },
                 "slots": { "2": { "module": { "profile": "ideal", "eeprom": "blank" } } } } }] }]
})json";

class CalibratorOnBus : public ::testing::Test {
protected:
    // statePath_ has to be set before openBench(), which hands it to the bench. The manual clock
    // is already in place by then, because its members are declared, and so built, before scoped_.
    CalibratorOnBus() {
        statePath_ = dir_ / "bench.state.json";
        scoped_ = std::make_unique<ScopedBench>(openBench());
    }
    // Uses the calls a procedure would use. The time-out of 500 ms is also the time that a read
    // without a reply is measured against further down.
    void SetUp() override {
        ASSERT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm_, "GPIB0::4::INSTR", VI_NO_LOCK, 0, &vi_), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 500), VI_SUCCESS);
    }
    // Closing the resource manager session also closes vi_, which was opened through it.
    void TearDown() override { viClose(rm_); }

    // Builds a new bench from the same description and the same state file. Called a second time
    // it stands for another process that works on the same hardware.
    std::unique_ptr<Bench> openBench() {
        return std::make_unique<Bench>(parseBench(kBench, "calibrator bench"), statePath_);
    }
    Bench& bench() { return scoped_->bench(); }

    // Returns the status unchecked, since the fault tests expect some writes to fail. The length
    // comes from the string, so a line end is sent only when the message holds one.
    ViStatus write(const std::string& message) {
        ViUInt32 written = 0;
        return viWrite(vi_, reinterpret_cast<ViConstBuf>(message.data()), static_cast<ViUInt32>(message.size()),
                       &written);
    }
    // Expects the whole reply in one read: more than 255 bytes would end in VI_SUCCESS_MAX_CNT and
    // fail here. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::string query(const std::string& message) {
        EXPECT_EQ(write(message), VI_SUCCESS);
        char reply[256] = {};
        ViUInt32 n = 0;
        EXPECT_EQ(viRead(vi_, reinterpret_cast<ViBuf>(reply), sizeof reply - 1, &n), VI_SUCCESS) << message;
        return std::string(reply, n);
    }

    // What channel 1 of the module converts now on the 10 V range, in volts.
    double inputVolts() {
        // Goes to the module directly, past the bus, so a result here shows what the calibrator
        // feeds to the input and not what it claims in a reply.
        Module& m = *bench().module(0, 2);
        const ConversionSetup setup{reg::clk::kBaseStepTicks, 1, false};
        const RawSample raw = m.convertResult(ticksNow(), setup);
        // The code has 23 bits. Shifting left by 9 puts bit 22 into the sign bit, and the
        // arithmetic shift back copies it down: 0x7FFFFF becomes 0xFFFFFE00 and then -1.
        std::int32_t code = static_cast<std::int32_t>(raw[0] << 9) >> 9;
        // Positive and negative codes have gains of their own, so the sign has to be restored
        // before the gain is chosen.
        return code * m.analog().gain[0][2][code < 0 ? 1 : 0];
    }
    // Without this the module does not convert its inputs, and the level of the calibrator would
    // not show in inputVolts().
    void connectInputs() {
        Module& m = *bench().module(0, 2);
        ASSERT_EQ(m.out16(reg::RGCOM1, static_cast<std::uint16_t>(0xFF | reg::SRC_INPUTS << reg::com1::kSourceShift)),
                  BusResult::ok);
        clock_.advance(10ms);
    }

    // The order of these members matters. They are destroyed from the bottom up, so the bench goes
    // before the directory with its state file, and both go before the clock they run on.
    clock::ManualClock clock_;
    clock::ScopedClock scopedClock_{clock_};
    testing::TempDir dir_;
    std::filesystem::path statePath_;
    std::unique_ptr<ScopedBench> scoped_;
    ViSession rm_ = VI_NULL;
    ViSession vi_ = VI_NULL;
};

// Two queries in one message give one reply, joined by a semicolon and closed by a single line
// end. The last two checks ask the bench itself, so the reply and the real output cannot drift
// apart unnoticed.
TEST_F(CalibratorOnBus, AnswersItsIdentificationAndSettings) {
    EXPECT_EQ(query("*IDN?\n"), "MAKER,CAL,7,1.0\n");
    EXPECT_EQ(write("SOUR:VOLT -1;OUTP ON\n"), VI_SUCCESS);
    EXPECT_EQ(query("SOUR:VOLT?;OUTP?\n"), "-1.000000E+00;1\n");
    EXPECT_EQ(query("SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_TRUE(bench().calibratorOutputOn(0));
    EXPECT_DOUBLE_EQ(bench().calibratorVolts(0), -1.0);
}

// The settling time of 200 ms runs from the change. After OUTP ON the checks fall at 150 ms and
// 210 ms, after the new voltage at 100 ms and 250 ms, one on either side of it.
TEST_F(CalibratorOnBus, InputsSeeTheVoltageOnlyWhileTheOutputIsOnAndSettled) {
    connectInputs();
    ASSERT_EQ(write("SOUR:VOLT 5\n"), VI_SUCCESS);
    clock_.advance(1s);
    EXPECT_NEAR(inputVolts(), 0.0, 0.01) << "output still off";
    ASSERT_EQ(write("OUTP ON\n"), VI_SUCCESS);
    clock_.advance(150ms);
    EXPECT_NEAR(inputVolts(), 0.0, 0.01) << "not settled after 150 ms of 200";
    clock_.advance(60ms);
    EXPECT_NEAR(inputVolts(), 5.0, 0.01);
    ASSERT_EQ(write("SOUR:VOLT 2\n"), VI_SUCCESS);
    clock_.advance(100ms);
    EXPECT_NEAR(inputVolts(), 5.0, 0.01) << "the old level until the new one settles";
    clock_.advance(150ms);
    EXPECT_NEAR(inputVolts(), 2.0, 0.01);
    // The clock is not advanced after this write, so any delay in switching off would fail the
    // next check.
    ASSERT_EQ(write("OUTP OFF\n"), VI_SUCCESS);
    EXPECT_NEAR(inputVolts(), 0.0, 0.01) << "switching off takes the level off at once";
}

// 12 V is over the limit of 11 V. It is refused as a whole and not cut down to the limit: the
// setting stays at 1 V and the write itself still succeeds, so a procedure learns of it from the
// error queue alone.
TEST_F(CalibratorOnBus, AValueBeyondTheLimitIsRefusedAndTheOutputStays) {
    ASSERT_EQ(write("SOUR:VOLT 1;OUTP ON\n"), VI_SUCCESS);
    ASSERT_EQ(write("SOUR:VOLT 12\n"), VI_SUCCESS);
    EXPECT_EQ(query("SYST:ERR?\n"), "-222,\"Data out of range\"\n");
    EXPECT_EQ(query("SOUR:VOLT?\n"), "+1.000000E+00\n");
    EXPECT_DOUBLE_EQ(bench().calibratorVolts(0), 1.0);
}

// The reply has 16 bytes with its line end. Two reads of 5 take "MAKER" and ",CAL,", and the 6
// bytes that remain must be gone after viClear.
TEST_F(CalibratorOnBus, ALongReplyIsReadInPiecesAndClearDropsIt) {
    ASSERT_EQ(write("*IDN?\n"), VI_SUCCESS);
    char piece[6] = {};
    ViUInt32 n = 0;
    EXPECT_EQ(viRead(vi_, reinterpret_cast<ViBuf>(piece), 5, &n), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(piece, n), "MAKER");
    EXPECT_EQ(viRead(vi_, reinterpret_cast<ViBuf>(piece), 5, &n), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(piece, n), ",CAL,");
    ASSERT_EQ(viClear(vi_), VI_SUCCESS);
    // Nothing in the test advances the clock from here on. The read itself has to move the manual
    // clock by the session's 500 ms, so no real time is spent waiting.
    const auto before = clock_.now();
    EXPECT_EQ(viRead(vi_, reinterpret_cast<ViBuf>(piece), 5, &n), VI_ERROR_TMO);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(clock_.now() - before, 500ms) << "the read waits out the session's time-out";
}

// The change goes both ways: the second bench finds what the first one stored, and the first one,
// already open, must answer with what the second one stored later.
TEST_F(CalibratorOnBus, TheStateFileCarriesTheOutputToEveryProcess) {
    ASSERT_EQ(write("SOUR:VOLT 9.5;OUTP ON\n"), VI_SUCCESS);
    const auto other = openBench();
    EXPECT_TRUE(other->calibratorOutputOn(0));
    EXPECT_DOUBLE_EQ(other->calibratorVolts(0), 9.5);
    other->setCalibratorOutput(0, false); // the tool switches it off
    EXPECT_EQ(query("OUTP?\n"), "0\n");
    EXPECT_FALSE(bench().calibratorOutputOn(0));
}

// A directory in place of the state file makes storing fail. The calibrator still acts on the
// message; the I/O error says that the change was not kept, not that it was not made.
TEST_F(CalibratorOnBus, AChangeTheStateFileCannotKeepIsAnIoErrorToldOnce) {
    std::filesystem::remove(statePath_);
    std::filesystem::create_directory(statePath_); // nothing can be stored there
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(write("OUTP ON\n"), VI_ERROR_IO);
    EXPECT_TRUE(bench().calibratorOutputOn(0)) << "the calibrator did it all the same";
    EXPECT_EQ(write("OUTP OFF\n"), VI_ERROR_IO);
    EXPECT_FALSE(bench().calibratorOutputOn(0)) << "an output switched off carries nothing";
    EXPECT_EQ(query("OUTP?\n"), "0\n") << "a message that changes nothing needs nothing kept";
    const std::string told = ::testing::internal::GetCapturedStderr();
    const std::string lead = "simulated bench state not kept: ";
    ASSERT_NE(told.find(lead), std::string::npos) << told;
    // The search starts one character after the first find, so it would hit a second message. Two
    // changes failed above, and one line on stderr is all they may cause.
    EXPECT_EQ(told.find(lead, told.find(lead) + 1), std::string::npos) << "told once: " << told;
}

// One fault and what it does to a setting and to the error query that follows. The write status
// holds for both messages.
struct FaultCase {
    const char* name;
    CalibratorFault fault;
    bool outputOn;          // after "OUTP ON"
    ViStatus write;         // of a setting
    ViStatus read;          // of its error query's reply
    const char* errorReply; // when the read succeeds
};

// Silent obeys but does not answer, Error takes the message but refuses the change and reports it,
// and Gone is not there to listen, so the write already fails and the read runs into its time-out.
const FaultCase kFaults[] = {
    {"Silent", CalibratorFault::Silent, true, VI_SUCCESS, VI_ERROR_TMO, ""},
    {"Error", CalibratorFault::Error, false, VI_SUCCESS, VI_SUCCESS, "-300,\"Device-specific error\"\n"},
    {"Gone", CalibratorFault::Gone, false, VI_ERROR_NLISTENERS, VI_ERROR_TMO, ""},
};

// The fixture already is a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class CalibratorFaults : public CalibratorOnBus, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CalibratorFaults, ShowOnTheBusAndInTheOutput) {
    const FaultCase& c = GetParam();
    bench().setCalibratorFault(0, c.fault);
    EXPECT_EQ(write("SOUR:VOLT 3;OUTP ON\n"), c.write);
    // Asked of the bench and not over the bus, since a silent or missing calibrator could not
    // answer OUTP? at all.
    EXPECT_EQ(bench().calibratorOutputOn(0), c.outputOn);
    EXPECT_EQ(write("SYST:ERR?\n"), c.write);
    char reply[64] = {};
    ViUInt32 n = 0;
    EXPECT_EQ(viRead(vi_, reinterpret_cast<ViBuf>(reply), sizeof reply - 1, &n), c.read);
    EXPECT_EQ(std::string(reply, n), c.errorReply);
    // The exact reply also proves that nothing asked during the fault is answered late.
    bench().setCalibratorFault(0, CalibratorFault::None);
    EXPECT_EQ(query("*IDN?\n"), "MAKER,CAL,7,1.0\n") << "back after the fault is cleared";
}

INSTANTIATE_TEST_SUITE_P(Calibrator, CalibratorFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tk6v::sim
