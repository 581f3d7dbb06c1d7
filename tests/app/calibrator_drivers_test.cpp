// The calibrators a procedure drives: found on the bus by their reply to
// "*IDN?" or named in the setting, driven in their dialect with the error
// queue read after each setting, and the manual one asking the operator.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The bench before Qt, whose "slots" keyword would take the carrier's field.
#include "sim/bench/bench.h"

#include "app/procedure/calibrator_dialects.h"
#include "app/procedure/manual_calibrator.h"
#include "app/procedure/remote_calibrator.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "tests/app/app_test_support.h"

namespace tk6v::procedure {
namespace {

using apptest::utf8;
namespace op = tk6v::ui::op;

// The address of the default bench's calibrator. The search must return this same string, and the
// tests that write to the bus directly open it too.
constexpr const char* kCalibratorResource = "GPIB0::4::INSTR";

// The match covers maker and model, while the serial number and firmware that follow may be
// anything. One changed digit in the model, 7011 for 7010, already gives no dialect.
TEST(CalibratorDialects, AreKnownByTheStartOfTheirIdentification) {
    EXPECT_STREQ(dialectFor("METRONIX,MC-7010,04117,1.20")->name, "METRONIX MC-7010");
    EXPECT_STREQ(dialectFor("KALIBRA,K-520,1,2")->name, "KALIBRA K-520");
    EXPECT_FALSE(dialectFor("METRONIX,MC-7011,1,1"));
    EXPECT_FALSE(dialectFor("QUORVANTIS,VORTUNA,RQ0522,2.14"));
}

// The setting is an environment variable, which outlives a test in the same process. The
// destructor removes it, so that a test that sets it cannot steer the search of the next one.
class Calibrators : public apptest::AppTest {
protected:
    Calibrators() { useDefaultBench(); }
    ~Calibrators() override { ::unsetenv(kCalibratorSetting); }

    // An ASSERT cannot be used in a function that returns a value, so a failed opening is reported
    // here and still returns null. Each caller therefore asserts the pointer before using it.
    std::unique_ptr<RemoteCalibrator> openRemote() {
        std::string reason;
        auto c = RemoteCalibrator::open(kCalibratorResource, kCalibratorDialects[0], &reason);
        EXPECT_TRUE(c) << utf8(reason);
        return c;
    }
};

TEST_F(Calibrators, TheDefaultBenchsCalibratorIsFoundByItsIdentification) {
    const auto found = findCalibrators();
    // The size is asserted, not just expected, because found[0] is read next.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].resource, kCalibratorResource);
    EXPECT_STREQ(found[0].dialect.name, "METRONIX MC-7010");
}

TEST_F(Calibrators, TheSettingNamesTheOneToUse) {
    ::setenv(kCalibratorSetting, kCalibratorResource, 1);
    EXPECT_EQ(findCalibrators().size(), 1u);
    ::setenv(kCalibratorSetting, "GPIB0::22::INSTR", 1); // a multimeter, no calibrator
    // A named instrument that is no calibrator gives an empty list. The search does not fall back
    // to the calibrator that the bus does have.
    EXPECT_TRUE(findCalibrators().empty());
}

TEST_F(Calibrators, ARemoteCalibratorSetsItsLevelAndOutput) {
    auto c = openRemote();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->setVoltage(-1.0).done);
    EXPECT_TRUE(c->setOutput(true).done);
    EXPECT_DOUBLE_EQ(bench().calibratorVolts(0), -1.0);
    EXPECT_TRUE(bench().calibratorOutputOn(0));
    EXPECT_TRUE(c->setOutput(false).done);
    EXPECT_FALSE(bench().calibratorOutputOn(0));
}

TEST_F(Calibrators, ARemoteCalibratorStartsFromAKnownState) {
    bench().setCalibratorVolts(0, 2.0); // left on by someone, with an error queued
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, kCalibratorResource, VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    // 99 V is beyond the range, and the error queue is not read after it, so the refusal is still
    // waiting when the calibrator is opened.
    const std::string stale = "SOUR:VOLT 99\n";
    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(stale.data()), static_cast<ViUInt32>(stale.size()), &n),
              VI_SUCCESS);
    // Closing the resource manager's session also closes the instrument session opened through it.
    viClose(rm);
    auto c = openRemote();
    ASSERT_TRUE(c);
    EXPECT_FALSE(bench().calibratorOutputOn(0));
    EXPECT_TRUE(c->setVoltage(1.0).done) << "the old error does not fail the first setting";
}

TEST_F(Calibrators, ARefusedLevelFailsWithTheCalibratorsError) {
    auto c = openRemote();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->setVoltage(1.0).done);
    const CalibratorStep step = c->setVoltage(12.0);
    EXPECT_FALSE(step.done);
    EXPECT_EQ(utf8(step.reason), "Калибратор отказал (SOUR:VOLT +1.200000E+01): -222,\"Data out of range\"");
    // A refused setting leaves the level set before it: 1 V stays after the attempt at 12 V.
    EXPECT_DOUBLE_EQ(bench().calibratorVolts(0), 1.0);
}

struct FaultCase {
    const char* name;
    sim::CalibratorFault fault;
    const char* reason;
};

// The reason names the command at which the fault showed. A silent calibrator is noticed at the
// error query after the setting, a missing one already at the setting itself.
const FaultCase kFaults[] = {
    {"Silent", sim::CalibratorFault::Silent, "Калибратор не отвечает: SYST:ERR?"},
    {"Error", sim::CalibratorFault::Error,
     "Калибратор отказал (SOUR:VOLT +1.000000E+00): -300,\"Device-specific error\""},
    {"Gone", sim::CalibratorFault::Gone, "Калибратор не найден на шине: SOUR:VOLT +1.000000E+00"},
};

class CalibratorFaults : public Calibrators, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CalibratorFaults, FailTheStepWithTheirReason) {
    auto c = openRemote();
    ASSERT_TRUE(c);
    // The fault is set after the opening, which needs a working calibrator to identify itself.
    bench().setCalibratorFault(0, GetParam().fault);
    const CalibratorStep step = c->setVoltage(1.0);
    EXPECT_FALSE(step.done);
    EXPECT_EQ(utf8(step.reason), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Calibrator, CalibratorFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening checks the identification against the dialect asked for, so a wrong address fails here,
// before any level is sent.
TEST_F(Calibrators, AnotherInstrumentIsNotTakenForTheCalibrator) {
    std::string reason;
    EXPECT_FALSE(RemoteCalibrator::open("GPIB0::22::INSTR", kCalibratorDialects[0], &reason));
    EXPECT_EQ(utf8(reason), "Калибратор не отвечает как METRONIX MC-7010: GPIB0::22::INSTR");
}

TEST_F(Calibrators, TheManualCalibratorAsksTheOperatorForEachLevel) {
    ManualCalibrator manual;
    std::string asked;
    // The operator's action must be queued before setVoltage(), which returns only once the prompt
    // has been answered.
    later([&] {
        const ManualPrompt p = manualPrompt();
        asked = apptest::textOf(p.panel, p.text);
        EXPECT_TRUE(op::press(p.panel, p.proceed));
    });
    EXPECT_TRUE(manual.setVoltage(1.0).done);
    EXPECT_EQ(asked, "Установите на калибраторе +1.000000 В и нажмите «Продолжить»");
    // No operator action is queued for this call, so it has to finish without a prompt.
    EXPECT_TRUE(manual.setOutput(true).done) << "switching on is part of the level";

    later([&] {
        const ManualPrompt p = manualPrompt();
        EXPECT_TRUE(op::press(p.panel, p.abort));
    });
    const CalibratorStep step = manual.setVoltage(-0.1);
    EXPECT_FALSE(step.done);
    EXPECT_EQ(utf8(step.reason), "Прервано оператором");
    EXPECT_FALSE(apptest::isVisible(manualPrompt().panel));
}

TEST_F(Calibrators, ClosingTheManualPromptCancels) {
    ManualCalibrator manual;
    // Closing the window counts as a refusal, so the step is not done and the procedure cannot go
    // on with an unset level.
    later([&] { EXPECT_TRUE(op::closeWindow(manualPrompt().panel)); });
    EXPECT_FALSE(manual.setVoltage(10.0).done);
}

} // namespace
} // namespace tk6v::procedure
