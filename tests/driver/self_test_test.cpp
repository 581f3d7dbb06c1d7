// The zero-offset measurement and the self-test, every failure code driven by
// a fault of the bench.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver/vortk6v.h"
#include "sim/module/registers.h"
#include "tests/driver/driver_fixture.h"

namespace tk6v::driver::test {
namespace {

namespace reg = sim::reg;
using namespace std::chrono_literals;
using Fn = sim::CarrierFunction;

// Bench for the self-test: run() makes the call and leaves its two outputs in code and text, which
// the tests then compare. The helpers below time faults by counting the single measurements and
// carrier calls the self-test makes, so a change in the order of its steps moves the counts used
// throughout these tests.
class SelfTest : public DriverTest {
protected:
    // Clears both outputs first, so a call that forgets to fill one cannot pass on a leftover. No
    // case expects the code -1.
    ViStatus run() {
        std::memset(text, 0, sizeof text);
        code = -1;
        return vortk6v_self_test(vi_, &code, text);
    }
    // Changes what a closed input presents when the n-th single measurement of
    // the self-test begins: three zero offsets, three references, then the
    // residual zero of 0.1 V, 1 V and 10 V.
    void shiftClosedInputsAtMeasurement(int n, double volts) {
        // Measurements 1 to 3 fix the zero offsets, so a shift from the 4th on is not part of the
        // correction and shows up as a reading. The shift is added to what the inputs already
        // present and is not taken back afterwards.
        clock_.at(22ms, n, [this, volts] {
            for (double& z : module().analog().closedInputZero)
                z += volts;
        });
    }
    // Asks the carrier itself, not the session record, which trigger is set. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value; a query that writes nothing
    // leaves -1, which no test expects.
    ViInt16 trigger() {
        ViInt16 t = -1;
        EXPECT_EQ(vortuna_m_config_trigger_q(vi_, 0, &t), VI_SUCCESS);
        return t;
    }

    ViInt16 code = -1;
    char text[VORTK6V_TEXT_SIZE] = {};
};

// Expected text for channel 1, the channel the failures below name even when every closed input is
// shifted. With %6.2g the reading is rounded to two significant digits and padded to six places:
// 9.52 gives three spaces and "9.5", 0.001 gives one space and "0.001".
std::string format(const char* utf8Format, double reading) {
    char out[VORTK6V_TEXT_SIZE];
    std::snprintf(out, sizeof out, utf8Format, 1, reading);
    return out;
}

// A pass leaves the module on its last step: closed inputs as the source and single measurements.
// The session record still holds the user's inputs as the source, so register and record differ
// here on purpose.
TEST_F(SelfTest, TheCalibratedModulePassesAndIsLeftMeasuringClosedInputs) {
    bindReady();
    ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);

    EXPECT_EQ(run(), VI_SUCCESS);

    EXPECT_EQ(code, 0);
    EXPECT_EQ(utf8(text), "Самоконтроль завершен успешно");
    const std::uint16_t com1 = module().registerValue(reg::RGCOM1);
    // The source field starts at bit 8 of RGCOM1, hence the shift before it is compared with the
    // plain source number.
    EXPECT_EQ((com1 & reg::com1::kSourceMask) >> 8, reg::SRC_ZERO);
    EXPECT_EQ(com1 & reg::com1::kRangesMask, 0xFF);
    EXPECT_NE(module().registerValue(reg::RGCOM2) & reg::com2::kSingleMode, 0);
    EXPECT_DOUBLE_EQ(record().period, 100e-6);
    EXPECT_EQ(record().inputSource, reg::SRC_INPUTS) << "the next start switches back";
}

// One fault and the report it must lead to. The code also names the test, so two cases must not
// share one.
struct FailureCase {
    const char* name;
    // Takes the base fixture because SelfTestFailure, which is parameterized by this struct, is
    // declared only after it; the builders below cast down.
    std::function<void(SelfTest&)> fault;
    ViInt16 code;
    std::string text; // UTF-8
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// The faults are lambdas outside the class and cannot reach the protected helpers, so these public
// members pass the calls on.
class SelfTestFailure : public SelfTest, public ::testing::WithParamInterface<FailureCase> {
public:
    // Fails the n-th call of fn counted from here on, with the bench's default fault status.
    void failNth(Fn fn, int n) { failCall(fn, n); }
    sim::Module& slotModule() { return module(); }
    void shift(int n, double volts) { shiftClosedInputsAtMeasurement(n, volts); }
};

// The fault is set after bindReady(), so binding runs undisturbed and the call counts start with
// the self-test's own calls. The status is the same for every case; only the code and the text
// tell the steps apart.
TEST_P(SelfTestFailure, ReportsItsCodeAndText) {
    bindReady();
    GetParam().fault(*this);

    EXPECT_EQ(run(), VORTK6V_ERROR_SELF_TEST);

    EXPECT_EQ(code, GetParam().code);
    EXPECT_EQ(utf8(text), GetParam().text);
}

// Expected formats for a reading out of limits: %d takes the channel, %6.2g the reading in volts.
// They are filled by format() and compared after the driver's text is converted to UTF-8.
const char* const kRef10Format = "Не верный результат измерения на %d канале в диапазоне до 10В %6.2g В";
const char* const kRef1Format = "Не верный результат измерения на %d канале в диапазоне до 1В %6.2g В";
const char* const kRef01Format = "Не верный результат измерения на %d канале в диапазоне до 0.1В %6.2g В";
// The first letter of this format and the two after it is a Latin P, not the Cyrillic letter that
// looks the same. Retyping it in Cyrillic would make the comparison fail, as the bytes differ.
const char* const kZero01Format =
    "Pезультат измерения см.0 на замкнутых контактах на %d канале в диапазоне до 0.1В %6.2g В";
const char* const kZero1Format =
    "Pезультат измерения см.0 на замкнутых контактах на %d канале в диапазоне до 1В %6.2g В";
const char* const kZero10Format =
    "Pезультат измерения см.0 на замкнутых контактах на %d канале в диапазоне до 10В %6.2g В";

// Case in which the n-th call of a carrier function fails. The cast down holds because these cases
// are run by SelfTestFailure alone.
FailureCase callFails(const char* name, Fn fn, int n, ViInt16 code, const char* text) {
    return {name, [fn, n](SelfTest& t) { static_cast<SelfTestFailure&>(t).failNth(fn, n); }, code, text};
}

// Case in which the module itself is changed, after binding and before the self-test. The text is
// a std::string so that it can take a result of format().
FailureCase moduleFault(const char* name, std::function<void(sim::Module&)> f, ViInt16 code, std::string text) {
    return {name, [f](SelfTest& t) { f(static_cast<SelfTestFailure&>(t).slotModule()); }, code, std::move(text)};
}

// Case in which the closed inputs move by volts just as the given measurement begins. The same
// number goes into the expected text, since the shift is what remains after the zero correction:
// 0.05 V at measurement 9 must be reported as 0.05 with code 27.
FailureCase residual(const char* name, int measurement, double volts, ViInt16 code, const char* fmt) {
    return {name, [measurement, volts](SelfTest& t) { static_cast<SelfTestFailure&>(t).shift(measurement, volts); },
            code, format(fmt, volts)};
}

// MStart and MReadLast are counted over the whole self-test: calls 1 to 3 belong to the zero
// offsets, 4 to 6 to the references of 10 V, 1 V and 0.1 V, 7 to 9 to the residual zero of 0.1 V,
// 1 V and 10 V. Events are switched off for the references by call 2, as no mask is set here and
// the zero offsets do not switch them on again. Stuck bits are given as masks, so bit 8 is 0x100.
// Tests are named by code because the case names contain spaces, which GoogleTest does not accept.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, SelfTestFailure,
    ::testing::Values(
        callFails("RGMid unreadable", Fn::MIn16, 1, 2, "Не возможно прочитать RGMid"),
        moduleFault(
            "model code", [](sim::Module& m) { m.setModelCode(2); }, 3, "Не соответствует код модели"),
        moduleFault(
            "RGsum bit 8 stuck", [](sim::Module& m) { m.faults().at(reg::RGsum).stuckLow = 0x100; }, 4,
            "Ошибка в регистре RGsum"),
        moduleFault(
            "RGCOM1 bit 7 stuck", [](sim::Module& m) { m.faults().at(reg::RGCOM1).stuckLow = 0x80; }, 5,
            "Ошибка в регистре RGCOM1"),
        moduleFault(
            "RGCOM2 bit 9 stuck", [](sim::Module& m) { m.faults().at(reg::RGCOM2).stuckHigh = 0x200; }, 7,
            "Ошибка в регистре RGCOM2"),
        callFails("zero offsets", Fn::MReadLast, 1, 11, "Не возможно измерить смещение 0"),
        callFails("events off", Fn::MConfigEvent, 2, 30, "Не возможно запретить прерывания"),
        callFails("10 V start", Fn::MStart, 4, 6, "Не прошло измерение в диапазоне до 10В"),
        callFails("stop", Fn::MStop, 1, 31, "Не возможно остановить измерение"),
        callFails("10 V read", Fn::MReadLast, 4, 8, "Не удается получить рез-т измерения в диапазоне до 10В"),
        moduleFault(
            "10 V reference high", [](sim::Module& m) { m.analog().references.ref10 = 9.52; }, 9,
            format(kRef10Format, 9.52)),
        callFails("1 V start", Fn::MStart, 5, 12, "Не прошло измерение в диапазоне до 1В"),
        callFails("1 V read", Fn::MReadLast, 5, 13, "Не удается получить рез-т измерения в диапазоне до 1В"),
        moduleFault(
            "1 V reference low", [](sim::Module& m) { m.analog().references.ref1 = 0.94; }, 14,
            format(kRef1Format, 0.94)),
        callFails("0.1 V start", Fn::MStart, 6, 16, "Не прошло измерение в диапазоне до 0.1В"),
        callFails("0.1 V read", Fn::MReadLast, 6, 17, "Не удается получить рез-т измерения в диапазоне до 0.1В"),
        moduleFault(
            "0.1 V reference high", [](sim::Module& m) { m.analog().references.ref01 = 0.097; }, 18,
            format(kRef01Format, 0.097)),
        callFails("zero 0.1 V start", Fn::MStart, 7, 19,
                  "Не прошло измерение смещения 0 на замкнутых контактах в диапазоне до 0.1В"),
        callFails("zero 0.1 V read", Fn::MReadLast, 7, 20,
                  "Не удается получить рез-т измерения см.0 на замкнутых контактах в диапазоне до 0.1В"),
        residual("zero 0.1 V residual", 7, 0.001, 21, kZero01Format),
        callFails("zero 1 V start", Fn::MStart, 8, 22,
                  "Не прошло измерение смещения 0 на замкнутых контактах в диапазоне до 1В"),
        callFails("zero 1 V read", Fn::MReadLast, 8, 23,
                  "Не удается получить рез-т измерения см.0 на замкнутых контактах в диапазоне до 1В"),
        residual("zero 1 V residual", 8, 0.005, 24, kZero1Format),
        callFails("zero 10 V start", Fn::MStart, 9, 25,
                  "Не прошло измерение смещения 0 на замкнутых контактах в диапазоне до 10В"),
        callFails("zero 10 V read", Fn::MReadLast, 9, 26,
                  "Не удается получить рез-т измерения см.0 на замкнутых контактах в диапазоне до 10В"),
        residual("zero 10 V residual", 9, 0.05, 27, kZero10Format)),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return "code" + std::to_string(info.param.code); });

// A warning of the carrier (the access itself done) ends a register's walk at
// once, and only errors fail the self-test: the walk of RGsum is cut short,
// the test goes on and passes.
constexpr std::uint16_t kMeasurementSum = 200; // every measurement of the self-test

// A carrier call that answers with a warning, and the writes to RGsum expected once the
// self-test's regular value is left out.
struct WalkWarning {
    const char* name;
    Fn call;
    int nth;                         // counted from the start of the self-test
    std::vector<std::uint16_t> walk; // what the walk wrote to RGsum
};

void PrintTo(const WalkWarning& c, std::ostream* os) {
    *os << c.name;
}

class RegisterWalkWarning : public SelfTest, public ::testing::WithParamInterface<WalkWarning> {};

// Follows the walk by its trace: the register writes are recorded from after binding, and what
// remains for RGsum shows how far the walk came.
TEST_P(RegisterWalkWarning, EndsTheWalkButNotTheSelfTest) {
    bindReady();
    trace();
    // The status given here replaces the default fault. It is positive, a warning in VISA terms,
    // so code that tests for "not VI_SUCCESS" instead of "negative" would fail the self-test here.
    failCall(GetParam().call, GetParam().nth, VI_WARN_NSUP_ATTR_STATE);

    EXPECT_EQ(run(), VI_SUCCESS);

    EXPECT_EQ(code, 0);
    std::vector<std::uint16_t> walk;
    // Drops the sums written for the measurements. The value 200 is 0xC8 with three bits set, so a
    // one-bit pattern such as 0x001 is not lost with them.
    for (const std::uint16_t w : writesTo(reg::RGsum))
        if (w != kMeasurementSum)
            walk.push_back(w);
    // A warning on the first read leaves no write at all; one on the first write leaves 0x001,
    // since that access was still carried out.
    EXPECT_EQ(walk, GetParam().walk);
}

// The first 16-bit read is RGMid, so the second is the first of the RGsum walk. The names become
// test names and must stay letters and digits.
INSTANTIATE_TEST_SUITE_P(SelfTest, RegisterWalkWarning,
                         ::testing::Values(WalkWarning{"RGsumFirstRead", Fn::MIn16, 2, {}}, // after RGMid
                                           WalkWarning{"RGsumFirstWrite", Fn::MOut16, 1, {0x001}}),
                         [](const ::testing::TestParamInfo<WalkWarning>& info) { return info.param.name; });

// Pins the raw bytes, which look the same as Cyrillic on the screen. A shift at measurement 9
// brings up the 10 V format with code 27.
TEST_F(SelfTest, TheResidualZeroFormatsBeginWithALatinP) {
    bindReady();
    shiftClosedInputsAtMeasurement(9, 0.05);
    ASSERT_EQ(run(), VORTK6V_ERROR_SELF_TEST);
    ASSERT_EQ(code, 27);
    // Without the cast, 0xE5 in a signed char would be -27 and never equal 0xE5.
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0x50);
    EXPECT_EQ(static_cast<unsigned char>(text[1]), 0xE5) << "Cyrillic small ie in Windows-1251";
}

// Calls bind() without the vortk6v_alloc that the other tests add, so there is no carrier memory.
// The trace starts after binding, whose own register accesses would otherwise be counted. The
// trigger of 5 reads 0 afterwards: it is switched off before the memory is checked, and this exit
// does not put it back.
TEST_F(SelfTest, WithoutCarrierMemoryItStopsBeforeAnyRegisterAndKeepsTheTriggerOff) {
    ASSERT_EQ(bind(), VI_SUCCESS);
    ASSERT_EQ(vortk6v_config_trigger(vi_, 5), VI_SUCCESS);
    trace();

    EXPECT_EQ(run(), VORTK6V_ERROR_SELF_TEST);

    EXPECT_EQ(code, 1);
    EXPECT_EQ(utf8(text), "Не установлена память базы");
    EXPECT_TRUE(trace_.registerAccesses().empty());
    EXPECT_EQ(trigger(), 0);
}

// A failure in the middle of the measurements, here at the stop, goes through the finish, which
// puts the trigger back to 5. The exit for missing memory and a passing test leave it at 0.
TEST_F(SelfTest, TheFinishRestoresTheTrigger) {
    bindReady();
    ASSERT_EQ(vortk6v_config_trigger(vi_, 5), VI_SUCCESS);
    failCall(Fn::MStop, 1);

    EXPECT_EQ(run(), VORTK6V_ERROR_SELF_TEST);

    EXPECT_EQ(code, 31);
    EXPECT_EQ(trigger(), 5);
}

// The carrier is left with trigger and events off, while the session record keeps the event mask
// 0x10. Carrier state and record must be checked apart: a comparison of the record alone would
// miss that the events are off.
TEST_F(SelfTest, APassingTestRestoresNeitherTriggerNorEvents) {
    bindReady();
    ASSERT_EQ(vortk6v_mask_interrupt(vi_, 1, nullptr, 0), VI_SUCCESS);
    ASSERT_EQ(vortk6v_config_trigger(vi_, 5), VI_SUCCESS);

    ASSERT_EQ(run(), VI_SUCCESS);

    EXPECT_EQ(trigger(), 0);
    ViInt16 on = -1;
    ASSERT_EQ(vortuna_m_config_event_q(vi_, 0, &on), VI_SUCCESS);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(record().eventMask, 0x10) << "the next start switches the events on again";
}

// Code 100 comes with the same text that status 0xBFFC0800 has, with no hint of the step.
TEST_F(SelfTest, AFailingTriggerQueryFinishesWithTheGeneralCode) {
    bindReady();
    failCall(Fn::MConfigTriggerQ, 1);
    EXPECT_EQ(run(), VORTK6V_ERROR_SELF_TEST);
    EXPECT_EQ(code, 100);
    EXPECT_EQ(utf8(text), "Ошибка самоконтроля");
}

// The failed stop alone would report 31. The finish then fails to switch the events on, and its
// code 10 replaces the earlier one. The mask must be set first, or the finish would have no events
// to restore.
TEST_F(SelfTest, EventsThatCannotBeSwitchedBackOnOverrideTheFailure) {
    bindReady();
    ASSERT_EQ(vortk6v_mask_interrupt(vi_, 1, nullptr, 0), VI_SUCCESS);
    failCall(Fn::MStop, 1);
    // Off and back on in the zero offsets, off for the references, on at the finish.
    failCall(Fn::MConfigEvent, 4);

    EXPECT_EQ(run(), VORTK6V_ERROR_SELF_TEST);

    EXPECT_EQ(code, 10);
    EXPECT_EQ(utf8(text), "Не возможно разрешить прерывания");
}

// Every measurement passes, so the failure comes from the binding status alone. The code is the
// low byte of that status: 0xBFFC002B ends in 0x2B, which is 43. The text is that status's text
// with the initialization suffix added.
TEST_F(SelfTest, AnImplausibleImageFailsAnOtherwisePassingTest) {
    // True gains on the defaults, so the module measures right without its image.
    for (auto& channel : module().analog().gain)
        for (int r = 0; r < 3; ++r)
            channel[r] = {sim::kDefaultGain[r], sim::kDefaultGain[r]};
    // Loaded before bind(), which reads the image and falls back to the default gains. It answers
    // with a warning, so the session can still be used.
    module().eeprom().load(std::vector<std::uint8_t>(104, 0xFF));
    ASSERT_EQ(bind(), VORTK6V_WARN_INIT);
    ASSERT_EQ(vortk6v_alloc(vi_, 1000), VI_SUCCESS);

    EXPECT_EQ(run(), VORTK6V_ERROR_SELF_TEST);

    EXPECT_EQ(code, 43);
    EXPECT_EQ(utf8(text), "Не верные данные в EEPROM. Используются коэффициенты по умолчанию(ошибка инициализации)");
}

// After a session bound on an implausible image, what writing an image does to
// the self-test's report of the binding.
struct RewriteCase {
    // Each flag below switches one condition of the write, and the last two fields give the
    // self-test's answer to the combination.
    const char* name;
    bool validImage;   // the image written passes the plausibility check
    bool storesPages;  // the EEPROM keeps what it is sent (write enable works)
    bool answers;      // the EEPROM acknowledges
    bool otherFault;   // the binding also failed for another reason
    ViStatus selfTest; // what the self-test then answers
    ViInt16 code;      // and its code
};

void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

class SelfTestAfterRewrite : public SelfTest, public ::testing::WithParamInterface<RewriteCase> {};

// Binds on a bad image, writes a new one under the case's faults, takes the faults away and runs
// the self-test. The bad image stops being reported when a valid image was really stored and
// nothing else went wrong at binding.
TEST_P(SelfTestAfterRewrite, ReportsTheBadImageOnlyWhileTheEepromHoldsNoGoodOne) {
    const RewriteCase& c = GetParam();
    for (auto& channel : module().analog().gain)
        for (int r = 0; r < 3; ++r)
            channel[r] = {sim::kDefaultGain[r], sim::kDefaultGain[r]};
    module().eeprom().load(std::vector<std::uint8_t>(104, 0xFF));
    ASSERT_EQ(bind(), VORTK6V_WARN_INIT);
    ASSERT_EQ(vortk6v_alloc(vi_, 1000), VI_SUCCESS);
    // Overwrites the status left by the bad image, so that storing a good image is shown not to
    // clear a fault of another kind.
    if (c.otherFault)
        record().initStatus = kCarrierFault; // a later binding step failed as well
    CoeffImage* image = nullptr;
    ASSERT_EQ(vortk6v_getFlashS(vi_, &image), VI_SUCCESS);
    // A copy, so that changing the valid flag does not touch the image the session holds.
    CoeffImage written = *image; // the defaults the session uses
    written.gains.valid = c.validImage ? 1u : 0u;
    // With RGCOM2 deaf to writes the EEPROM still answers but its pages are not stored.
    module().faults().at(reg::RGCOM2).ignoreWrites = !c.storesPages;
    module().eeprom().setSilent(!c.answers);
    const ViStatus wrote = mspd_write(vi_, reinterpret_cast<const ViByte*>(&written), 104);
    // Both faults end before the self-test, which checks RGCOM2 itself and would otherwise meet
    // the fault directly.
    module().faults().at(reg::RGCOM2).ignoreWrites = false;
    module().eeprom().setSilent(false);
    // The write fails when the EEPROM is silent. Pages that were not stored still count as a
    // successful write, so in that case it is the self-test that brings the problem to light.
    ASSERT_EQ(wrote >= VI_SUCCESS, c.answers);

    EXPECT_EQ(run(), c.selfTest);
    EXPECT_EQ(code, c.code);
}

// The last case expects the low byte of the carrier fault, the same rule that makes 43 out of the
// bad image's status.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelfTestAfterRewrite,
    ::testing::Values(RewriteCase{"AValidImageStored", true, true, true, false, VI_SUCCESS, 0},
                      RewriteCase{"AnImageMarkedInvalid", false, true, true, false, VORTK6V_ERROR_SELF_TEST, 43},
                      RewriteCase{"PagesNotStored", true, false, true, false, VORTK6V_ERROR_SELF_TEST, 43},
                      RewriteCase{"AFailedWrite", true, true, false, false, VORTK6V_ERROR_SELF_TEST, 43},
                      RewriteCase{"AnotherBindingFault", true, true, true, true, VORTK6V_ERROR_SELF_TEST,
                                  static_cast<ViInt16>(kCarrierFault & 0xFF)}),
    [](const auto& info) { return std::string(info.param.name); });

// Binds by hand instead of with bind(), so that the fault can be set between init and connect and
// hit the first read of the connection. The code is the low byte of the carrier's status, and the
// text is the carrier's own with the suffix added.
TEST_F(SelfTest, AnyBindingProblemIsReportedWithTheCarriersText) {
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    failCall(Fn::MIn16, 1); // the model code read
    ASSERT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 1), VORTK6V_WARN_INIT);
    ASSERT_EQ(vortk6v_alloc(vi_, 1000), VI_SUCCESS);

    EXPECT_EQ(run(), VORTK6V_ERROR_SELF_TEST);

    EXPECT_EQ(code, kCarrierFault & 0xFF);
    char message[VORTK6V_TEXT_SIZE] = {};
    vortk6v_error_message(VI_NULL, kCarrierFault, message);
    EXPECT_EQ(utf8(text), utf8(message) + "(ошибка инициализации)");
}

// An unknown session is refused before the outputs are touched, hence the kept values. The null
// checks need a bound session first, as the session would otherwise be what is refused; their
// errors name the argument by position, 2 for the code and 3 for the text.
TEST_F(SelfTest, NeedsABoundSessionAndItsOutputs) {
    ViInt16 c = 7;
    char t[VORTK6V_TEXT_SIZE] = "kept";
    EXPECT_EQ(vortk6v_self_test(static_cast<ViSession>(0xBEEF), &c, t), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(c, 7);
    EXPECT_STREQ(t, "kept");
    bindReady();
    EXPECT_EQ(vortk6v_self_test(vi_, nullptr, t), VI_ERROR_PARAMETER2);
    EXPECT_EQ(vortk6v_self_test(vi_, &c, nullptr), VI_ERROR_PARAMETER3);
}

// --- zero offsets

TEST_F(SelfTest, ASecondZeroOffsetMeasurementOnlyRefinesTheFirst) {
    // The offsets of all four channels and three ranges are compared with a copy taken beforehand.
    // The tolerance is twice the range's default gain, so it grows with the range.
    bindReady();
    const TranslateParams before = record().params;
    ASSERT_EQ(vortk6v_displacement(vi_), VI_SUCCESS);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(record().params.zero[c][r], before.zero[c][r], 2.0 * sim::kDefaultGain[r]);
}

// The simulated conversion never completes, and the call must return with the start error instead
// of waiting for good.
TEST_F(SelfTest, AMeasurementThatDoesNotEndIsAStartError) {
    bindReady();
    module().faults().conversionsStall = true;
    EXPECT_EQ(vortk6v_displacement(vi_), VORTK6V_ERROR_START);
}

// Fails at the second of the three readings. Called directly, the measurement hands on the
// carrier's status itself; inside the self-test a failure at this stage becomes code 11. The
// trigger comes back to 3 either way the caller set it.
TEST_F(SelfTest, TheZeroOffsetsRestoreTheTriggerAfterAFailure) {
    bindReady();
    ASSERT_EQ(vortk6v_config_trigger(vi_, 3), VI_SUCCESS);
    failCall(Fn::MReadLast, 2);
    EXPECT_EQ(vortk6v_displacement(vi_), kCarrierFault);
    EXPECT_EQ(trigger(), 3);
}

} // namespace
} // namespace tk6v::driver::test
