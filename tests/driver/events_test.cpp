// Interrupt sources, event delivery, the user event function and the driver's
// translation of carrier events.

#include <gtest/gtest.h>

#include <vector>

#include "driver/session.h"
#include "driver/vortk6v.h"
#include "sim/module/registers.h"
#include "tests/driver/driver_fixture.h"

namespace tk6v::driver::test {
namespace {

namespace reg = sim::reg;

// One call of vortk6v_mask_interrupt and its expected effects. In eventMask, bits 0 to 3 are the
// four flags, 0x10 is the end flag and 0x20 the user flag; RGINT receives the same bits without
// the user one. Flags {0, 1, 0, 1} therefore give 0x0A in both, and everything switched on gives
// 0x1F in RGINT but 0x3F in the mask.
struct MaskCase {
    ViInt16 endFlag;
    std::vector<ViInt16> flags; // empty: none given
    ViInt16 userFlag;
    std::uint16_t rgint;
    bool eventsOn;
    std::uint16_t eventMask;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << "end " << c.endFlag << ", " << c.flags.size() << " flags, user " << c.userFlag << ", RGINT " << c.rgint;
}

class InterruptMask : public DriverTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(InterruptMask, WritesRgintSwitchesEventsAndKeepsTheMask) {
    bindReady();
    const MaskCase& c = GetParam();
    trace();

    // An empty list is passed as a null pointer, which the driver must accept as no flags.
    ASSERT_EQ(vortk6v_mask_interrupt(vi_, c.endFlag, c.flags.empty() ? nullptr : c.flags.data(), c.userFlag),
              VI_SUCCESS);

    // Tracing began after the binding, so this demands exactly one RGINT write from the mask call
    // itself.
    EXPECT_EQ(writesTo(reg::RGINT), (std::vector<std::uint16_t>{c.rgint}));
    ViInt16 on = -1;
    ASSERT_EQ(vortuna_m_config_event_q(vi_, 0, &on), VI_SUCCESS);
    EXPECT_EQ(on != 0, c.eventsOn);
    EXPECT_EQ(record().eventMask, c.eventMask);

    // The outputs start at -1, a value the query never reports, so an output left unwritten would
    // fail the comparison.
    ViInt16 end = -1;
    ViInt16 flags[4] = {-1, -1, -1, -1};
    ASSERT_EQ(vortk6v_mask_interrupt_q(vi_, &end, flags, 0), VI_SUCCESS);
    EXPECT_EQ(end, c.eventsOn && (c.eventMask & 0x10) != 0 ? 1 : 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(flags[k], c.eventsOn && ((c.eventMask >> k) & 1) != 0 ? 1 : 0) << k;
}

// The user flag alone turns events on although RGINT stays 0, and four zero flags act like no
// flags at all.
INSTANTIATE_TEST_SUITE_P(MaskInterrupt, InterruptMask,
                         ::testing::Values(MaskCase{0, {}, 0, 0x00, false, 0x00},
                                           MaskCase{0, {0, 1, 0, 1}, 0, 0x0A, true, 0x0A},
                                           MaskCase{0, {}, 1, 0x00, true, 0x20}, MaskCase{1, {}, 0, 0x10, true, 0x10},
                                           MaskCase{1, {1, 1, 1, 1}, 1, 0x1F, true, 0x3F},
                                           MaskCase{0, {0, 0, 0, 0}, 0, 0x00, false, 0x00}));

// The user event function is a plain function pointer, so what it records and what it answers have
// to be static. Statics outlive a single test, which is why SetUp resets both.
class Events : public DriverTest {
protected:
    static ViInt16 recordCode(ViSession, ViInt32 code) {
        seen.push_back(code);
        return answer;
    }
    void SetUp() override {
        seen.clear();
        answer = 1;
    }
    static inline std::vector<ViInt32> seen;
    static inline ViInt16 answer = 1;
};

// The first call leaves 0x10 in the mask. The failing second call asks for 0x20, so finding 0x10
// afterwards shows that the mask is not replaced when the carrier refuses.
TEST_F(Events, AFailingMaskWriteLeavesTheMask) {
    bindReady();
    ASSERT_EQ(vortk6v_mask_interrupt(vi_, 1, nullptr, 0), VI_SUCCESS);
    failCall(sim::CarrierFunction::MConfigEvent, 1);
    EXPECT_EQ(vortk6v_mask_interrupt(vi_, 0, nullptr, 1), kCarrierFault);
    EXPECT_EQ(record().eventMask, 0x10);
}

TEST_F(Events, AFailingEventQueryIsReturned) {
    bindReady();
    failCall(sim::CarrierFunction::MConfigEventQ, 1);
    ViInt16 end = -1;
    EXPECT_EQ(vortk6v_mask_interrupt_q(vi_, &end, nullptr, 0), kCarrierFault);
    EXPECT_EQ(end, -1);
}

// For event 0 the code comes from the status: a nonzero low nibble n gives n - 20, so 0x13 gives 3
// - 20 = -17 even with bit 0x10 set, while 0x10 alone gives -3. Events 2 and 4 reach the user as 1
// and 2 only if the mask has 0x20. Event 0 and the negative events reply 0 even though the user
// function answers 1.
struct EventCase {
    ViInt32 event;
    std::uint16_t eventMask;
    std::uint16_t status; // the session's last RGSTAT value
    ViInt32 code;         // 0: the user function is not called
    ViInt16 reply;        // with a user function answering 1
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << "event " << c.event << ", mask " << c.eventMask << ", status " << c.status;
}

class EventTranslation : public Events, public ::testing::WithParamInterface<EventCase> {};

// The mask and status are written straight into the record and eventFunction is called directly,
// so no interrupt has to be raised on the bench.
TEST_P(EventTranslation, GivesTheUserItsCodeAndTheCarrierItsReply) {
    bindReady();
    ASSERT_EQ(vortk6v_set_user_ihandle(vi_, &Events::recordCode), VI_SUCCESS);
    const EventCase& c = GetParam();
    record().eventMask = c.eventMask;
    record().status = c.status;

    EXPECT_EQ(eventFunction(vi_, c.event), c.reply);

    EXPECT_EQ(seen, c.code == 0 ? std::vector<ViInt32>{} : std::vector<ViInt32>{c.code});
}

INSTANTIATE_TEST_SUITE_P(EventFunction, EventTranslation,
                         ::testing::Values(EventCase{0, 0, 0x13, -17, 0}, EventCase{0, 0, 0x01, -19, 0},
                                           EventCase{0, 0, 0x0F, -5, 0}, EventCase{0, 0, 0x10, -3, 0},
                                           EventCase{0, 0, 0x00, 0, 0}, EventCase{2, 0x20, 0, 1, 1},
                                           EventCase{2, 0x00, 0, 0, 1}, EventCase{4, 0x20, 0, 2, 1},
                                           EventCase{4, 0x10, 0, 0, 1}, EventCase{-1, 0, 0, -1, 0},
                                           EventCase{-2, 0, 0, -2, 0}, EventCase{7, 0, 0, -4, 1}));

// The same event and mask reply 1 when the user function answers 1, so the 0 here comes from its
// answer.
TEST_F(Events, AUserFunctionThatDeclinesMakesTheEventUnhandled) {
    bindReady();
    ASSERT_EQ(vortk6v_set_user_ihandle(vi_, &Events::recordCode), VI_SUCCESS);
    answer = 0;
    record().eventMask = 0x20;
    EXPECT_EQ(eventFunction(vi_, 2), 0);
    EXPECT_EQ(seen, (std::vector<ViInt32>{1}));
}

// Event 2 replies 1 with no function set, whether or not the mask has the user bit.
TEST_F(Events, WithoutAUserFunctionHandledEventsAreHandled) {
    bindReady();
    record().eventMask = 0x20;
    EXPECT_EQ(eventFunction(vi_, 2), 1);
    record().eventMask = 0;
    EXPECT_EQ(eventFunction(vi_, 2), 1);
}

// Clearing the kept status forces a register read, and the stuck bit makes that read deliver 4,
// hence the code 4 - 20 = -16. The trace starts just before the event, so the single RGSTAT access
// belongs to the translation.
TEST_F(Events, AModuleStatusEventReadsRgstatWhenNoneIsKept) {
    bindReady();
    ASSERT_EQ(vortk6v_set_user_ihandle(vi_, &Events::recordCode), VI_SUCCESS);
    record().status = 0;
    module().faults().at(reg::RGSTAT).stuckHigh = 0x0004;
    trace();

    EXPECT_EQ(eventFunction(vi_, 0), 0);

    EXPECT_EQ(seen, (std::vector<ViInt32>{4 - 20}));
    EXPECT_EQ(trace_.accessesTo(reg::RGSTAT).size(), 1u);
}

// sumCount is checked to be 200 beforehand, so the 0 afterwards is a visible effect of the reset.
// Code 3 reaches the user although no event mask was set here.
TEST_F(Events, TheResetEventResetsTheModuleFirst) {
    bindReady();
    ASSERT_EQ(vortk6v_set_user_ihandle(vi_, &Events::recordCode), VI_SUCCESS);
    ASSERT_EQ(record().params.sumCount, 200);
    trace();

    EXPECT_EQ(eventFunction(vi_, 10), 1);

    EXPECT_EQ(seen, (std::vector<ViInt32>{3}));
    EXPECT_EQ(callsTo("vortuna_m_reset").size(), 1u);
    EXPECT_EQ(record().params.sumCount, 0);
}

TEST_F(Events, AnEventForNoSessionIsNotHandled) {
    EXPECT_EQ(eventFunction(static_cast<ViSession>(0xBEEF), 2), 0);
}

// The trigger is read back through the carrier's own query, not the driver, so the 6 must really
// have arrived there.
TEST_F(Events, TheTriggerIsPassedToTheCarrier) {
    bindReady();
    ASSERT_EQ(vortk6v_config_trigger(vi_, 6), VI_SUCCESS);
    ViInt16 t = 0;
    ASSERT_EQ(vortuna_m_config_trigger_q(vi_, 0, &t), VI_SUCCESS);
    EXPECT_EQ(t, 6);
    EXPECT_EQ(vortk6v_config_trigger(static_cast<ViSession>(0xBEEF), 6), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_set_user_ihandle(static_cast<ViSession>(0xBEEF), nullptr), VI_ERROR_INV_OBJECT);
}

} // namespace
} // namespace tk6v::driver::test
