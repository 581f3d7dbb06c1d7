// Opening a driver session, binding it to a slot with every failure branch,
// reset and close.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver/vortk6v.h"
#include "sim/visa/live_objects.h"
#include "sim/module/module_config.h"
#include "sim/module/registers.h"
#include "tests/driver/driver_fixture.h"

namespace tk6v::driver::test {
namespace {

namespace reg = sim::reg;
using namespace std::chrono_literals;

// Shared checks for tests that open a handle with vortk6v_init and bind it with vortk6v_connect.
// Failures fall into two groups: before the mezzanine is bound, connect returns the error itself
// and leaves a handle that can be closed; after that, it returns VORTK6V_WARN_INIT, keeps the
// cause in initStatus and leaves the session usable.
class Binding : public DriverTest {
protected:
    // Compares exactly, without a tolerance, because the defaults are expected to be taken over
    // unchanged. The indices are channel, range and one of two values per range, and both values
    // of a range share one default.
    bool gainsAreDefaults() {
        for (const auto& channel : record().coeffs.gains.gain)
            for (int r = 0; r < 3; ++r)
                for (const float g : channel[r])
                    if (g != sim::kDefaultGain[r])
                        return false;
        return true;
    }
    // The handle still owns a record and a VISA session: close releases them once.
    void expectClosableOnce() {
        EXPECT_EQ(vortk6v_close(vi_), VI_SUCCESS);
        EXPECT_EQ(vortk6v_close(vi_), VI_ERROR_INV_OBJECT);
        // The handle is closed by now, so it is forgotten here to keep later code from using it
        // again.
        vi_ = VI_NULL;
    }
};

// --- vortk6v_init

struct InitCase {
    ViInt16 idQuery;
    ViInt16 reset;
    bool nullOut;
    ViStatus status;
};

void PrintTo(const InitCase& c, std::ostream* os) {
    *os << "idQuery " << c.idQuery << ", reset " << c.reset << (c.nullOut ? ", no output" : "");
}

class InitRefused : public Binding, public ::testing::WithParamInterface<InitCase> {};

TEST_P(InitRefused, OpensNothing) {
    ViSession vi = 0x1234;
    const InitCase& c = GetParam();
    EXPECT_EQ(vortk6v_init(resource().c_str(), c.idQuery, c.reset, c.nullOut ? nullptr : &vi), c.status);
    // The output starts with a made-up handle and must still hold it: a refused call writes
    // nothing there, so a caller cannot take a failed handle for an open one.
    EXPECT_EQ(vi, 0x1234u);
}

INSTANTIATE_TEST_SUITE_P(Init, InitRefused,
                         ::testing::Values(InitCase{2, 1, false, VI_ERROR_PARAMETER2},
                                           InitCase{-1, 1, false, VI_ERROR_PARAMETER2},
                                           InitCase{1, 2, false, VI_ERROR_PARAMETER3},
                                           InitCase{1, 1, true, VI_ERROR_PARAMETER4}));

TEST_F(Binding, InitOnAnUnknownResourceReturnsTheVisaStatus) {
    ViSession vi = 0x1234;
    EXPECT_LT(vortk6v_init("VXI0::250::INSTR", 1, 1, &vi), 0);
    EXPECT_EQ(vi, 0x1234u);
}

// One point at which vortk6v_init can fail, in the order in which it proceeds: the resource
// manager, the resource itself, then storing the record in the session. The later the failure, the
// more has to be released again.
struct InitVisaFault {
    const char* name;
    std::optional<sim::CarrierFunction> call; // none: no fault, the resource alone fails
    const char* resource;                     // null: the carrier's own
    ViStatus status;
};

void PrintTo(const InitVisaFault& c, std::ostream* os) {
    *os << c.name;
}

class InitVisaFailure : public Binding, public ::testing::WithParamInterface<InitVisaFault> {};

// The record is freed too: the leak check of the sanitised build sees it.
TEST_P(InitVisaFailure, ReturnsTheVisaStatusAndLeavesNothingOpen) {
    const InitVisaFault& c = GetParam();
    if (c.call)
        failCall(*c.call, 1);
    // Taken before the call and compared afterwards. If opening the resource fails, the resource
    // manager is already open, and if storing the record fails, both are; a path that forgets one
    // of them leaves the count higher.
    const std::size_t before = visa::liveObjectCount();
    ViSession vi = 0x1234;

    EXPECT_EQ(vortk6v_init(c.resource == nullptr ? resource().c_str() : c.resource, 1, 1, &vi), c.status);

    EXPECT_EQ(vi, 0x1234u);
    EXPECT_EQ(visa::liveObjectCount(), before) << "session and resource manager closed";
}

INSTANTIATE_TEST_SUITE_P(
    Init, InitVisaFailure,
    ::testing::Values(InitVisaFault{"ResourceManager", sim::CarrierFunction::ViOpenDefaultRM, nullptr, kCarrierFault},
                      InitVisaFault{"Open", sim::CarrierFunction::ViOpen, nullptr, kCarrierFault},
                      InitVisaFault{"UnknownResource", std::nullopt, "VXI0::250::INSTR", VI_ERROR_RSRC_NFOUND},
                      InitVisaFault{"StoringTheRecord", sim::CarrierFunction::ViSetAttribute, nullptr, kCarrierFault}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Binding, AnOpenedSessionIsNotBoundYet) {
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    ViInt16 code = 0;
    char text[VORTK6V_TEXT_SIZE] = {};
    // Until vortk6v_connect succeeds, the module operations treat the handle as invalid although
    // its VISA session is open. Closing must work in this state too, or an unbound handle could
    // not be released.
    EXPECT_EQ(vortk6v_reset(vi_), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_self_test(vi_, &code, text), VI_ERROR_INV_OBJECT);
    expectClosableOnce();
}

// --- vortk6v_connect arguments

struct ConnectCase {
    bool noCarrier;
    ViInt16 slot;
    ViInt16 idQuery;
    ViInt16 reset;
    ViStatus status;
};

void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << (c.noCarrier ? "no carrier, " : "") << "slot " << c.slot << ", idQuery " << c.idQuery << ", reset "
        << c.reset;
}

class ConnectRefused : public Binding, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectRefused, BeforeAnythingIsOpened) {
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    trace();
    const ConnectCase& c = GetParam();

    EXPECT_EQ(vortk6v_connect(vi_, c.noCarrier ? VI_NULL : carrier_, c.slot, c.idQuery, c.reset), c.status);

    // The arguments are checked before the carrier is asked for the mezzanine, so there is nothing
    // to undo and the handle stays as vortk6v_init left it.
    EXPECT_TRUE(callsTo("vortuna_m_init").empty());
    EXPECT_TRUE(trace_.registerAccesses().empty());
    expectClosableOnce();
}

INSTANTIATE_TEST_SUITE_P(Connect, ConnectRefused,
                         ::testing::Values(ConnectCase{true, 2, 1, 1, VI_ERROR_PARAMETER2},
                                           ConnectCase{false, 0, 1, 1, VI_ERROR_PARAMETER3},
                                           ConnectCase{false, 5, 1, 1, VI_ERROR_PARAMETER3},
                                           ConnectCase{false, 2, 2, 1, VI_ERROR_PARAMETER4},
                                           ConnectCase{false, 2, 1, 2, VI_ERROR_PARAMETER5}));

TEST_F(Binding, AHandleWithoutARecordIsAnInvalidSetup) {
    // Connecting needs the record that vortk6v_init stored. Without one the status is
    // VI_ERROR_INV_SETUP, while the operations on a bound module answer an unknown handle with
    // VI_ERROR_INV_OBJECT.
    EXPECT_EQ(vortk6v_connect(static_cast<ViSession>(0xBEEF), carrier_, 2, 1, 1), VI_ERROR_INV_SETUP);
}

// --- a clean binding

TEST_F(Binding, TheCalibratedModuleBindsCleanly) {
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    trace();
    const std::size_t waits = clock_.waits().size();

    ASSERT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 1), VI_SUCCESS);

    DriverSession& s = record();
    EXPECT_EQ(s.initStatus, 0);
    EXPECT_EQ(s.visaSession, vi_);
    const sim::EepromImage stored = bench().eeprom(0, kCalibratedSlot);
    // Compares as many bytes as the record's coefficient block has, so a word that was swapped,
    // shifted or replaced by a default shows up as well.
    EXPECT_EQ(std::memcmp(&s.coeffs, stored.data(), sizeof s.coeffs), 0) << "the stored image is in use";
    const std::uint16_t com1 = module().registerValue(reg::RGCOM1);
    EXPECT_EQ(com1 & reg::com1::kRangesMask, 0xFF);
    EXPECT_NE(com1 & reg::com1::kBit14, 0);
    EXPECT_EQ((com1 & reg::com1::kSourceMask) >> 8, reg::SRC_ZERO);
    // The binding measures the zero offsets and leaves behind the settings it used for that: 200
    // periods summed per sample, a mode, and the four channels on index 2, the 10 V range, with
    // the mask 15 marking them as set.
    EXPECT_EQ(s.params.sumCount, 200);
    EXPECT_EQ(s.modeSet, 1);
    EXPECT_EQ(s.rangeMask, 15);
    EXPECT_EQ(s.eventMask, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(s.params.range[k], 2);
    ASSERT_EQ(callsTo("vortuna_m_sample_width").size(), 1u);
    EXPECT_EQ(callsTo("vortuna_m_sample_width")[0].arguments, "0, 4");
    EXPECT_EQ(callsTo("vortuna_m_handler").size(), 1u);
    // Relays to closed inputs at reset, all open by the binding, closed inputs
    // for the three zero-offset measurements.
    EXPECT_EQ(
        std::vector<clock::Duration>(clock_.waits().begin() + static_cast<std::ptrdiff_t>(waits), clock_.waits().end()),
        (std::vector<clock::Duration>{20ms, 20ms, 20ms, 200ms, 22ms, 22ms, 22ms}));
}

TEST_F(Binding, TheRecordStaysWholeInAVisaOfTheStandardWidths) {
    bindReady();
    expectUserDataHoldsTheRecord();
}

TEST_F(Binding, TheZeroOffsetsAreTheClosedInputsReading) {
    // Set before bind(), because the offsets are measured inside the binding. The channels get 10,
    // 20, 30 and 40 gain steps, so channels taken in the wrong order would be noticed. Noise and
    // the closed-input error are zero, which leaves a tolerance of 1.5 steps for rounding.
    sim::AnalogConfig& analog = module().analog();
    for (int c = 0; c < 4; ++c) {
        analog.closedInputZero[c] = 0.0;
        for (int r = 0; r < 3; ++r) {
            analog.zeroOffset[c][r] = 10.0 * (c + 1) * sim::kDefaultGain[r];
            analog.noise[c][r] = 0.0;
        }
    }
    ASSERT_EQ(bind(), VI_SUCCESS);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(record().params.zero[c][r], analog.zeroOffset[c][r], 1.5 * sim::kDefaultGain[r])
                << "channel " << c + 1 << " range " << r;
}

// --- model code

struct ModelCase {
    ViInt16 idQuery;
    std::uint8_t model;
    ViStatus status;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << "idQuery " << c.idQuery << ", model " << static_cast<int>(c.model);
}

class ModelCode : public Binding, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelCode, IsCheckedOnlyWhenIdentificationIsAsked) {
    module().setModelCode(GetParam().model);
    EXPECT_EQ(bind(kCalibratedSlot, GetParam().idQuery, 1), GetParam().status);
    if (GetParam().status == VI_SUCCESS) {
        EXPECT_EQ(record().initStatus, 0);
    } else {
        ViAttrState address = 0;
        // Reading the driver's attribute fails because the mezzanine is no longer open. The handle
        // from vortk6v_init outlives the failed binding and has to be closed by the caller.
        EXPECT_LT(vortuna_m_get_attribute(vi_, VORTUNA_ATTR_DRIVER_RECORD, &address), 0) << "mezzanine closed again";
        expectClosableOnce();
    }
}

INSTANTIATE_TEST_SUITE_P(Connect, ModelCode,
                         ::testing::Values(ModelCase{1, 2, VI_ERROR_FAIL_ID_QUERY}, ModelCase{0, 2, VI_SUCCESS},
                                           ModelCase{1, 1, VI_SUCCESS}));

// --- failures before the mezzanine is bound

struct CallFailure {
    sim::CarrierFunction call;
    int nth;
};

void PrintTo(const CallFailure& c, std::ostream* os) {
    *os << "call " << static_cast<int>(c.call) << ", number " << c.nth;
}

class EarlyBindingFailure : public Binding, public ::testing::WithParamInterface<CallFailure> {};

TEST_P(EarlyBindingFailure, ReturnsTheCarrierStatusAndLeavesAClosableHandle) {
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    trace();
    failCall(GetParam().call, GetParam().nth);

    EXPECT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 1), kCarrierFault);

    // What has been opened must be closed again: when vortuna_m_init itself fails there is no
    // mezzanine to close, and when one of the two attribute calls after it fails there is exactly
    // one. No register may be touched before both attributes are stored.
    EXPECT_EQ(callsTo("vortuna_m_close").size(), GetParam().call == sim::CarrierFunction::MInit ? 0u : 1u);
    EXPECT_TRUE(trace_.registerAccesses().empty());
    expectClosableOnce();
}

INSTANTIATE_TEST_SUITE_P(Connect, EarlyBindingFailure,
                         ::testing::Values(CallFailure{sim::CarrierFunction::MInit, 1},
                                           CallFailure{sim::CarrierFunction::MSetAttribute, 1},
                                           CallFailure{sim::CarrierFunction::MSetAttribute, 2}));

// --- failures after the mezzanine is bound

class LateBindingFailure : public Binding, public ::testing::WithParamInterface<CallFailure> {};

TEST_P(LateBindingFailure, WarnsKeepsTheCauseAndStaysUsable) {
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    failCall(GetParam().call, GetParam().nth);

    // From here on a carrier error no longer undoes the binding. The return value is the general
    // warning, and the status that caused it is found in initStatus, so a caller who wants the
    // reason has to look there.
    EXPECT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 1), VORTK6V_WARN_INIT);

    EXPECT_EQ(record().initStatus, kCarrierFault);
    ViInt16 code = -1;
    // A call on the session shows that it is still bound. The answer itself is not checked, as it
    // depends on how far the binding came.
    EXPECT_EQ(vortk6v_diap_q(vi_, 1, &code), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Connect, LateBindingFailure,
                         ::testing::Values(CallFailure{sim::CarrierFunction::MIn16, 1}, // RGMid
                                           CallFailure{sim::CarrierFunction::MSampleWidth, 1},
                                           CallFailure{sim::CarrierFunction::MReset, 1},
                                           CallFailure{sim::CarrierFunction::MConfigEvent, 1},
                                           CallFailure{sim::CarrierFunction::MHandler, 1},
                                           CallFailure{sim::CarrierFunction::MConfigTriggerQ, 1},
                                           CallFailure{sim::CarrierFunction::MStart, 1},
                                           CallFailure{sim::CarrierFunction::MState, 1},
                                           CallFailure{sim::CarrierFunction::MReadLast, 3}));

TEST_F(Binding, WithoutResetAFailingStatusReadEndsTheBinding) {
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 0, &vi_), VI_SUCCESS);
    trace();
    failCall(sim::CarrierFunction::MIn16, 2); // RGSTAT, after RGMid

    EXPECT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 0), VORTK6V_WARN_INIT);

    EXPECT_EQ(record().initStatus, kCarrierFault);
    // The failing read is the second one, so the binding ends there and must not go on to clear
    // RGINT on a module whose status it could not read.
    EXPECT_TRUE(writesTo(reg::RGINT).empty());
}

TEST_F(Binding, WithoutResetTheModuleIsClearedButNotReset) {
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 0, &vi_), VI_SUCCESS);
    trace();

    ASSERT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 0), VI_SUCCESS);

    EXPECT_TRUE(callsTo("vortuna_m_reset").empty());
    // Skipping the reset does not skip RGINT: it is written once with 0, so settings of an earlier
    // user do not stay active.
    EXPECT_EQ(writesTo(reg::RGINT), (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(record().initStatus, 0);
}

// --- the EEPROM image at binding

TEST_F(Binding, AnUnansweredEepromKeepsItsStatusAndSkipsTheOffsets) {
    // The device acknowledges nothing, so no coefficient arrives. The binding then stops before
    // the offset measurement and leaves the offsets at zero, unlike with contents that arrive but
    // are rejected, where it goes on.
    module().eeprom().setSilent(true);

    EXPECT_EQ(bind(), VORTK6V_WARN_INIT);

    EXPECT_EQ(record().initStatus, VORTK6V_ERROR_EEPROM_NACK);
    EXPECT_TRUE(gainsAreDefaults());
    for (const auto& channel : record().params.zero)
        for (const double z : channel)
            EXPECT_EQ(z, 0.0);
}

TEST_F(Binding, AnEepromReadFailingMidwayKeepsTheBytesReadOverTheDefaults) {
    // A closed session leaves the module as the next binding finds it; count
    // the register reads such a binding makes before it reaches the EEPROM.
    ASSERT_EQ(bind(), VI_SUCCESS);
    // The counted binding and the failing one must start from the same module state, because the
    // driver may read more or less depending on what it finds. Closing after a first binding
    // creates that state, and closing again after the counted one restores it.
    closeSession();
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    trace();
    ASSERT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 1), VI_SUCCESS);
    int readsBefore = 0;
    for (const sim::RegisterAccess& a : trace_.registerAccesses()) {
        // The first access to RGEE marks the start of the EEPROM transfer; reads made before it
        // must be added to the number of the failing read, since carrier reads are counted without
        // regard to the register.
        if (a.offset == reg::RGEE)
            break;
        if (a.kind == sim::RegisterAccess::Kind::read)
            ++readsBefore;
    }
    closeSession();
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    // Three acknowledges of the addressing, eight reads a byte: the first bit of
    // byte 10 fails, so the marker, the first gain and half the second arrived.
    constexpr int kBytesRead = 10;
    // For ten whole bytes this is 3 + 80 reads after readsBefore, and the next one fails. Bytes 0
    // to 3 are the marker, 4 to 7 the first gain, 8 and 9 half of the second.
    failCall(sim::CarrierFunction::MIn16, readsBefore + 3 + 8 * kBytesRead + 1);

    EXPECT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 1), VORTK6V_WARN_INIT);

    EXPECT_EQ(record().initStatus, kCarrierFault);
    const sim::EepromImage stored = bench().eeprom(0, kCalibratedSlot);
    EXPECT_EQ(std::memcmp(&record().coeffs, stored.data(), kBytesRead), 0);
    // Word 2 is skipped because it mixes two stored bytes with two default ones; the byte
    // comparison above covers its stored half. The index is taken apart again for the rest: word 3
    // gives channel 0, range 1, value 0, and word 24 gives channel 3, range 2, value 1.
    for (int word = 3; word <= 24; ++word) { // word 1 + p + 2r + 6c
        const int c = (word - 1) / 6;
        const int r = (word - 1) % 6 / 2;
        const int p = (word - 1) % 2;
        EXPECT_EQ(record().coeffs.gains.gain[c][r][p], sim::kDefaultGain[r]) << "word " << word;
    }
    for (const auto& channel : record().params.zero)
        for (const double z : channel)
            EXPECT_EQ(z, 0.0) << "the zero offsets are not measured";
}

TEST_F(Binding, AFailingRangeWriteBeforeTheOffsetsKeepsItsStatusAndSkipsThem) {
    // All channels on 10 V, every source bit and bit 14: the write that ends
    // the binding's own setup. A closed session leaves the module as the next
    // binding finds it; count the register writes such a binding makes up to
    // that one, then fail exactly that one.
    const std::string boundWrite = std::to_string(reg::RGCOM1) + ", 0x7FFF";
    ASSERT_EQ(bind(), VI_SUCCESS);
    closeSession();
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    trace();
    ASSERT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 1), VI_SUCCESS);
    const std::vector<sim::CarrierCall> clean = callsTo("vortuna_m_out16");
    std::size_t nth = 0;
    // Finds the first write with these arguments. The index counts from 0 and failCall from 1,
    // hence nth + 1 below, which is also the number of writes expected when the failing one is the
    // last.
    while (nth < clean.size() && clean[nth].arguments != boundWrite)
        ++nth;
    ASSERT_LT(nth, clean.size()) << "a clean binding writes " << boundWrite;
    closeSession();
    ASSERT_EQ(vortk6v_init(resource().c_str(), 1, 1, &vi_), VI_SUCCESS);
    trace();
    failCall(sim::CarrierFunction::MOut16, static_cast<int>(nth + 1));

    EXPECT_EQ(vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 1), VORTK6V_WARN_INIT);

    EXPECT_EQ(record().initStatus, kCarrierFault);
    const std::vector<sim::CarrierCall> writes = callsTo("vortuna_m_out16");
    ASSERT_EQ(writes.size(), nth + 1) << "nothing is written after the failing write";
    EXPECT_EQ(writes.back().arguments, boundWrite);
    EXPECT_EQ(writes.back().status, kCarrierFault);
    EXPECT_TRUE(callsTo("vortuna_m_start").empty()) << "the zero offsets are not measured";
    // The count for the offset measurement has not been set yet at this point, so the record still
    // shows the value left by the reset.
    EXPECT_EQ(record().params.sumCount, 0);
    for (const auto& channel : record().params.zero)
        for (const double z : channel)
            EXPECT_EQ(z, 0.0);
    const sim::EepromImage stored = bench().eeprom(0, kCalibratedSlot);
    EXPECT_EQ(std::memcmp(&record().coeffs, stored.data(), sizeof record().coeffs), 0)
        << "the stored image read before stays in use";
}

// Ways in which stored contents can arrive without a transfer error and still be unusable.
enum class Stored { blank, noMarker, implausibleGain };

void PrintTo(Stored s, std::ostream* os) {
    *os << (s == Stored::blank ? "blank" : s == Stored::noMarker ? "noMarker" : "implausibleGain");
}

class RejectedImage : public Binding, public ::testing::WithParamInterface<Stored> {};

TEST_P(RejectedImage, WarnsAndUsesTheDefaults) {
    // Starts from a valid image of the module's own gains, so each case below is refused for the
    // one thing it spoils.
    sim::CoefficientImage image = sim::coefficientImage(module().analog().gain);
    std::vector<std::uint8_t> contents(image.begin(), image.end());
    switch (GetParam()) {
    case Stored::blank: contents.assign(104, 0xFF); break;
    case Stored::noMarker: contents[0] = 0; break;
    case Stored::implausibleGain: {
        const float tooLarge = 0.0016f; // 10 V window ends at 0.0015869140625
        // Word 1 + p + 2r + 6c with p = 0, r = 2 and c = 3 is word 23, at byte 92: the first value
        // of channel 4 on the 10 V range. One implausible gain must discard the whole image, not
        // just its own channel.
        std::memcpy(&contents[4 * (1 + 0 + 2 * 2 + 6 * 3)], &tooLarge, sizeof tooLarge);
        break;
    }
    }
    module().eeprom().load(contents);

    EXPECT_EQ(bind(), VORTK6V_WARN_INIT);

    EXPECT_EQ(record().initStatus, VORTK6V_ERROR_EEPROM_DATA);
    EXPECT_TRUE(gainsAreDefaults());
    EXPECT_EQ(record().params.sumCount, 200) << "the binding goes on to the zero offsets";
}

INSTANTIATE_TEST_SUITE_P(Connect, RejectedImage,
                         ::testing::Values(Stored::blank, Stored::noMarker, Stored::implausibleGain));

TEST_F(Binding, TheBlankModuleOfTheDefaultBenchGetsTheDefaults) {
    // Uses the bench's blank slot without loading anything, so the default set-up itself leads to
    // the same result as the blank case above.
    EXPECT_EQ(bind(kBlankSlot), VORTK6V_WARN_INIT);
    EXPECT_EQ(record().initStatus, VORTK6V_ERROR_EEPROM_DATA);
    EXPECT_TRUE(gainsAreDefaults());
}

// --- reset and close

TEST_F(Binding, ResetLeavesTheRangesClosesTheInputsAndClearsTheCount) {
    ASSERT_EQ(bind(), VI_SUCCESS);
    // Sets an event mask and connects the inputs, so that the values checked after the reset
    // differ from those before it.
    ASSERT_EQ(vortk6v_mask_interrupt(vi_, 1, nullptr, 0), VI_SUCCESS);
    ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);
    trace();

    ASSERT_EQ(vortk6v_reset(vi_), VI_SUCCESS);

    const auto com1Writes = writesTo(reg::RGCOM1);
    ASSERT_FALSE(com1Writes.empty());
    EXPECT_NE(com1Writes.front() & reg::com1::kBit14, 0);
    // The reset must carry the range bits through in each write. The register thus still selects
    // 10 V while rangeMask is 0, and the ranges have to be set again before a start is accepted.
    for (const std::uint16_t w : com1Writes)
        EXPECT_EQ(w & reg::com1::kRangesMask, 0xFF);
    EXPECT_EQ(writesTo(reg::RGINT), (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(record().inputSource, reg::SRC_ZERO);
    EXPECT_EQ((module().registerValue(reg::RGCOM1) & reg::com1::kSourceMask) >> 8, reg::SRC_ZERO);
    EXPECT_EQ(record().eventMask, 0);
    EXPECT_EQ(record().params.sumCount, 0);
    // The module's count goes to 1 although the record says 0: in the record 0 means that no count
    // has been set.
    EXPECT_EQ(module().registerValue(reg::RGsum) & reg::sum::kMask, 1);
    EXPECT_EQ(record().modeSet, 0);
    EXPECT_EQ(record().rangeMask, 0);
}

TEST_F(Binding, CloseReleasesTheSessionAndTheMezzanine) {
    ASSERT_EQ(bind(), VI_SUCCESS);
    ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);
    // Copied before closing, since the record goes away with the session. A search through this
    // handle works while the resource manager is open and reports an invalid object afterwards,
    // which shows that closing the session releases the manager as well.
    const ViSession rm = record().resourceManager;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char found[VI_FIND_BUFLEN] = {};
    ASSERT_GE(viFindRsrc(rm, "?*INSTR", &list, &count, found), 0) << "the session's resource manager is open";
    viClose(list);
    trace();

    EXPECT_EQ(vortk6v_close(vi_), VI_SUCCESS);

    EXPECT_EQ(viFindRsrc(rm, "?*INSTR", &list, &count, found), VI_ERROR_INV_OBJECT) << "and closed with it";

    // Closing first moves the relays back to the closed inputs, so the module is not left
    // connected to an external signal.
    EXPECT_EQ((module().registerValue(reg::RGCOM1) & reg::com1::kSourceMask) >> 8, reg::SRC_ZERO);
    EXPECT_EQ(callsTo("vortuna_m_stop").size(), 1u);
    EXPECT_EQ(callsTo("vortuna_m_close").size(), 1u);
    EXPECT_EQ(vortk6v_reset(vi_), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_close(vi_), VI_ERROR_INV_OBJECT);
    vi_ = VI_NULL;
}

TEST_F(Binding, AMezzanineThatDoesNotCloseLeavesTheHandleWholeToCloseAgain) {
    ASSERT_EQ(bind(), VI_SUCCESS);
    // Fails the first close of the mezzanine only, so the second attempt can succeed. If the
    // record were freed on the first one, the carrier would hold an address to released memory and
    // the caller would have no handle to try again with.
    failCall(sim::CarrierFunction::MClose, 1);

    EXPECT_EQ(vortk6v_close(vi_), kCarrierFault);

    EXPECT_EQ(record().valid, 1) << "the record the carrier still points at is kept";
    ViInt16 code = -1;
    EXPECT_EQ(vortk6v_diap_q(vi_, 1, &code), VI_SUCCESS);
    expectClosableOnce();
}

} // namespace
} // namespace tk6v::driver::test
