// The zero offsets of every channel and range, and the module's self-test:
// register walk, zero offsets, the three internal references and the residual
// zero of each range against fixed windows.

#include <cstdio>

#include "driver/registers.h"
#include "driver/session.h"
#include "platform/text/cp1251.h"
#include "vortuna.h"

using namespace tk6v::driver;
using namespace tk6v::literals;

namespace {

// Self-test result codes outside the measuring steps.
constexpr ViInt16 kCodeRunning = 100;
// These codes share one number space with the start, read and check codes in kMeasureSteps, which
// take 6, 8, 9, 12 to 14 and 16 to 27. A new code must avoid both sets, or a result can no longer
// be traced to one step.
constexpr ViInt16 kCodeNoMemory = 1;
constexpr ViInt16 kCodeModelUnreadable = 2;
constexpr ViInt16 kCodeModelWrong = 3;
constexpr ViInt16 kCodeRegSum = 4;
constexpr ViInt16 kCodeRegCom1 = 5;
constexpr ViInt16 kCodeRegCom2 = 7;
constexpr ViInt16 kCodeEventsOn = 10;
constexpr ViInt16 kCodeOffsets = 11;
constexpr ViInt16 kCodeEventsOff = 30;
constexpr ViInt16 kCodeStop = 31;
constexpr ViInt16 kCodePassed = 0;
// A binding problem is reported by the low byte of its status.
constexpr ViStatus kStatusCodeBits = 0xFF;

// One entry of the register walk; code and text become the self-test's answer when testRegister
// reports an error for it.
struct RegisterCheck {
    ViUInt32 offset;
    int bits;
    ViInt16 code;
    const char* text;
};

// RGCOM1 is walked over 8 bits, which leaves its source field in bits 8-13 as it was, so the walk
// does not switch the input source.
constexpr RegisterCheck kRegisterChecks[] = {
    {reg::RGsum, 9, kCodeRegSum, "Ошибка в регистре RGsum"_cp1251},
    {reg::RGCOM1, 8, kCodeRegCom1, "Ошибка в регистре RGCOM1"_cp1251},
    {reg::RGCOM2, 10, kCodeRegCom2, "Ошибка в регистре RGCOM2"_cp1251},
};

// One measuring step: its source and range, the window every channel must lie
// in (bounds included) and the codes and texts of its three failures.
struct MeasureStep {
    std::uint16_t source;
    ViInt16 rangeCode;
    // Both bounds are in volts, the unit vortk6v_read_sample delivers.
    double lower;
    double upper;
    ViInt16 startCode;
    const char* startText;
    ViInt16 readCode;
    const char* readText;
    ViInt16 checkCode;
    // Used directly as the snprintf format, so it must keep one int conversion followed by one
    // double conversion. %6.2g rounds to two significant digits: a reading of 9.52 V misses the
    // 9.51 bound and is shown as 9.5.
    const char* checkFormat; // channel number, reading in volts
};

// The three residual-zero formats begin with a Latin P, as the module's
// software has always written them.
constexpr MeasureStep kMeasureSteps[] = {
    {SRC_REF10, kRange10V, 9.38, 9.51, 6, "Не прошло измерение в диапазоне до 10В"_cp1251, 8,
     "Не удается получить рез-т измерения в диапазоне до 10В"_cp1251, 9,
     "Не верный результат измерения на %d канале в диапазоне до 10В %6.2g В"_cp1251},
    {SRC_REF1, kRange1V, 0.95, 0.97, 12, "Не прошло измерение в диапазоне до 1В"_cp1251, 13,
     "Не удается получить рез-т измерения в диапазоне до 1В"_cp1251, 14,
     "Не верный результат измерения на %d канале в диапазоне до 1В %6.2g В"_cp1251},
    {SRC_REF01, kRange0V1, 0.0946, 0.0964, 16, "Не прошло измерение в диапазоне до 0.1В"_cp1251, 17,
     "Не удается получить рез-т измерения в диапазоне до 0.1В"_cp1251, 18,
     "Не верный результат измерения на %d канале в диапазоне до 0.1В %6.2g В"_cp1251},
    {SRC_ZERO, kRange0V1, -0.0002, 0.0002, 19,
     "Не прошло измерение смещения 0 на замкнутых контактах в диапазоне до 0.1В"_cp1251, 20,
     "Не удается получить рез-т измерения см.0 на замкнутых контактах в диапазоне до 0.1В"_cp1251, 21,
     "P"
     "езультат измерения см.0 на замкнутых контактах на %d канале в диапазоне до 0.1В %6.2g В"_cp1251},
    {SRC_ZERO, kRange1V, -0.0015, 0.0015, 22,
     "Не прошло измерение смещения 0 на замкнутых контактах в диапазоне до 1В"_cp1251, 23,
     "Не удается получить рез-т измерения см.0 на замкнутых контактах в диапазоне до 1В"_cp1251, 24,
     "P"
     "езультат измерения см.0 на замкнутых контактах на %d канале в диапазоне до 1В %6.2g В"_cp1251},
    {SRC_ZERO, kRange10V, -0.01, 0.01, 25,
     "Не прошло измерение смещения 0 на замкнутых контактах в диапазоне до 10В"_cp1251, 26,
     "Не удается получить рез-т измерения см.0 на замкнутых контактах в диапазоне до 10В"_cp1251, 27,
     "P"
     "езультат измерения см.0 на замкнутых контактах на %d канале в диапазоне до 10В %6.2g В"_cp1251},
};

// Stands as the answer, with code 100, when the test ends before a more exact one is set, as when
// the trigger cannot be queried or switched off.
constexpr const char* kTextRunning = "Ошибка самоконтроля"_cp1251;
constexpr const char* kTextNoMemory = "Не установлена память базы"_cp1251;
constexpr const char* kTextModelUnreadable = "Не возможно прочитать RGMid"_cp1251;
constexpr const char* kTextModelWrong = "Не соответствует код модели"_cp1251;
constexpr const char* kTextOffsets = "Не возможно измерить смещение 0"_cp1251;
constexpr const char* kTextEventsOff = "Не возможно запретить прерывания"_cp1251;
constexpr const char* kTextEventsOn = "Не возможно разрешить прерывания"_cp1251;
constexpr const char* kTextStop = "Не возможно остановить измерение"_cp1251;
constexpr const char* kTextInitSuffix = "(ошибка инициализации)"_cp1251;
constexpr const char* kTextPassed = "Самоконтроль завершен успешно"_cp1251;

// Walking one through the lowest bits of a register; any non-zero access
// status ends the walk with it.
ViStatus testRegister(ViSession vi, ViUInt32 offset, int bits) {
    // This first read supplies the bits above the tested field, which the first write has to carry
    // over.
    std::uint16_t value = 0;
    if (const ViStatus st = readReg(vi, offset, value); st != VI_SUCCESS)
        return st;
    // For 9 bits the field is 0x1FF and the patterns run from 0x001 to 0x100.
    const auto field = static_cast<std::uint16_t>((1u << bits) - 1);
    for (int i = 0; i < bits; ++i) {
        const auto one = static_cast<std::uint16_t>(1u << i);
        if (const ViStatus st = writeReg(vi, offset, static_cast<std::uint16_t>((value & ~field) | one));
            st != VI_SUCCESS)
            return st;
        if (const ViStatus st = readReg(vi, offset, value); st != VI_SUCCESS)
            return st;
        // The whole field is compared, so a bit stuck at one or coupled to its neighbour fails
        // too, not just a bit that refuses the one. Bits above the field are left out.
        if ((value & field) != one)
            return VORTK6V_ERROR_SELF_TEST;
    }
    return VI_SUCCESS;
}

// Trigger and events as they were before a measurement series; the first
// failing call is reported, the rest still run.
ViStatus restoreTriggerAndEvents(ViSession vi, const DriverSession& s, ViInt16 savedTrigger) {
    ViStatus first = VI_SUCCESS;
    // An empty event mask means the driver has no events in use, so the carrier's events stay off.
    if (s.eventMask != 0)
        if (const ViStatus st = vortuna_m_config_event(vi, 1); st < 0 && first >= 0)
            first = st;
    // Zero stands for no trigger: callers pass it both when none was set and when the old setting
    // could not be read.
    if (savedTrigger != 0)
        if (const ViStatus st = vortuna_m_config_trigger(vi, 0, savedTrigger); st < 0 && first >= 0)
            first = st;
    return first;
}

} // namespace

extern "C" {

// Measures the closed input once in each range and folds the result into s.params.zero, which
// later conversions use. Trigger and events are switched off for the series, since each
// measurement is started from here and its end is found by waiting.
ViStatus vortk6v_displacement(ViSession vi) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (const ViStatus st = busyGuard(vi, s); st < 0)
            return st;
        ViInt16 saved = 0;
        // The failure that stopped the series is the one returned; a further error while restoring
        // is dropped.
        const auto abandon = [&](ViStatus failure) {
            restoreTriggerAndEvents(vi, s, saved);
            return failure;
        };
        if (const ViStatus st = vortuna_m_config_trigger_q(vi, 0, &saved); st < 0) {
            // The output of a failed query is not to be relied on, and zero keeps the restore from
            // writing it to the carrier.
            saved = 0;
            return abandon(st);
        }
        if (saved != 0)
            if (const ViStatus st = vortuna_m_config_trigger(vi, 0, 0); st < 0)
                return abandon(st);
        if (const ViStatus st = vortuna_m_config_event(vi, 0); st < 0)
            return abandon(st);

        // Range codes run upwards without gaps, and code - 1 is the offset's column. Offsets are
        // stored range by range, so a failure in the second range leaves the first with its new
        // values and the others with their old ones.
        for (ViInt16 code = kRange0V1; code <= kRange10V; ++code) {
            if (const ViStatus st = startWithSource(vi, kSelfTestSumCount, SRC_ZERO, kSelfTestPeriod, code); st < 0)
                return st;
            wait(kSingleMeasureWait);
            ViInt16 acquiring = 0;
            if (const ViStatus st = vortk6v_state(vi, &acquiring); st < 0)
                return abandon(st);
            if (acquiring != 0)
                return VORTK6V_ERROR_START;
            // With an old offset of 0.0010 V and a true zero of 0.0012 V the reading is 0.0002 V,
            // and the sum below stores 0.0012 V. Repeating the series therefore refines the offset
            // and does not accumulate it.
            ViReal64 reading[4] = {};
            if (const ViStatus st = vortk6v_read_sample(vi, reading, nullptr, nullptr); st < 0)
                return abandon(st);
            // The reading was corrected by the old offset: adding it gives the
            // uncorrected zero of the closed input.
            for (int c = 0; c < kChannels; ++c)
                s.params.zero[c][code - 1] += reading[c];
        }
        // A restore error becomes the result even though all three ranges already have their new
        // offsets.
        return restoreTriggerAndEvents(vi, s, saved);
    });
}

// A fault found by the test returns VORTK6V_ERROR_SELF_TEST, with code and text naming the step; a
// pass returns VI_SUCCESS with code 0. Steps run from the simplest to those that depend on them,
// and the first failure ends the test.
ViStatus vortk6v_self_test(ViSession vi, ViInt16* code, ViChar text[VORTK6V_TEXT_SIZE]) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (code == nullptr)
            return VI_ERROR_PARAMETER2;
        if (text == nullptr)
            return VI_ERROR_PARAMETER3;

        const auto say = [&](ViInt16 c, const char* t) {
            *code = c;
            copyText(text, VORTK6V_TEXT_SIZE, t);
        };
        say(kCodeRunning, kTextRunning);

        ViInt16 saved = 0;
        // Common end of a failed run. If events cannot be switched on again, that replaces the
        // code and text already set, whereas a trigger error leaves them alone.
        const auto finish = [&] {
            if (s.eventMask != 0 && vortuna_m_config_event(vi, 1) < 0)
                say(kCodeEventsOn, kTextEventsOn);
            // The trigger is put back as far as it goes: the self-test's own failure is the answer.
            if (saved != 0)
                vortuna_m_config_trigger(vi, 0, saved);
            return VORTK6V_ERROR_SELF_TEST;
        };
        const auto fail = [&](ViInt16 c, const char* t) {
            say(c, t);
            return finish();
        };
        const auto stopHere = [&](ViInt16 c, const char* t) {
            say(c, t);
            return VORTK6V_ERROR_SELF_TEST;
        };

        if (vortuna_m_config_trigger_q(vi, 0, &saved) < 0) {
            // Keeps finish from writing back a trigger value that was not read.
            saved = 0;
            return finish();
        }
        if (saved != 0 && vortuna_m_config_trigger(vi, 0, 0) < 0)
            return finish();

        if (s.allocated == 0)
            return stopHere(kCodeNoMemory, kTextNoMemory);
        std::uint16_t model = 0;
        if (readReg(vi, reg::RGMid, model) < 0)
            return stopHere(kCodeModelUnreadable, kTextModelUnreadable);
        // Only the masked bits carry the model code; the rest of the register may differ between
        // modules.
        if ((model & model::kCodeMask) != model::kCode)
            return stopHere(kCodeModelWrong, kTextModelWrong);
        for (const RegisterCheck& check : kRegisterChecks)
            if (testRegister(vi, check.offset, check.bits) < 0)
                return stopHere(check.code, check.text);

        // Fresh offsets must be in place before the measuring steps, because the residual-zero
        // windows judge readings corrected by them.
        if (vortk6v_displacement(vi) < 0)
            return fail(kCodeOffsets, kTextOffsets);
        // vortk6v_displacement switches events back on when the event mask is set, so they have to
        // be switched off again for the steps below.
        if (vortuna_m_config_event(vi, 0) < 0)
            return stopHere(kCodeEventsOff, kTextEventsOff);

        for (const MeasureStep& step : kMeasureSteps) {
            if (startWithSource(vi, kSelfTestSumCount, step.source, kSelfTestPeriod, step.rangeCode) < 0)
                return fail(step.startCode, step.startText);
            wait(kSingleMeasureWait);
            // The measurement is ended before its result is read; a refused stop has its own code,
            // shared by all steps.
            if (vortk6v_stop(vi) < 0)
                return fail(kCodeStop, kTextStop);
            ViReal64 reading[4] = {};
            if (vortk6v_read_sample(vi, reading, nullptr, nullptr) < 0)
                return fail(step.readCode, step.readText);
            // The condition is written as a negated "inside" test so that a NaN, for which both
            // comparisons are false, counts as a failure.
            for (int c = 0; c < kChannels; ++c)
                if (!(reading[c] >= step.lower && reading[c] <= step.upper)) {
                    *code = step.checkCode;
                    // Channels are numbered from 1 in the text but from 0 in the array.
                    std::snprintf(text, VORTK6V_TEXT_SIZE, step.checkFormat, c + 1, reading[c]);
                    return finish();
                }
        }

        // Reached only when every measurement has passed: a problem remembered from binding still
        // turns the result into a failure.
        if (s.initStatus != 0) {
            char message[VORTK6V_TEXT_SIZE] = {};
            // The message is built in a local buffer and then copied, so the suffix follows
            // whatever text the status has. For VORTK6V_ERROR_EEPROM_DATA, 0xBFFC002B, the code
            // would be 0x2B, that is 43.
            vortk6v_error_message(VI_NULL, s.initStatus, message);
            *code = static_cast<ViInt16>(s.initStatus & kStatusCodeBits);
            copyText(text, VORTK6V_TEXT_SIZE, message);
            appendText(text, VORTK6V_TEXT_SIZE, kTextInitSuffix);
            return VORTK6V_ERROR_SELF_TEST;
        }
        say(kCodePassed, kTextPassed);
        return VI_SUCCESS;
    });
}

} // extern "C"
