/*
 * Exercises the C calls of the carrier library against a simulated bench, from opening a carrier
 * to acquisition, status texts, planned faults and the call trace. A typical test starts from the
 * fixture's open carrier_, gets a mezzanine session from openSlot, makes library calls on it and
 * compares the returned status. Where the effect matters it also looks past the library, at the
 * registers of the simulated module in that slot. Acquisition tests set memory, mode, size and
 * clock before the start, then let time pass through the fixture's clock_. Faults and word format
 * are set on the bench itself, so the calls under test stay the same as a client's.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "platform/text/cp1251.h"
#include "sim/vortuna/call_trace.h"
#include "sim/vortuna/carrier_status.h"
#include "sim/module/registers.h"
#include "tests/vortuna/carrier_fixture.h"

namespace {

using namespace tk6v::literals;
using namespace tk6v::vortuna::testing;
namespace reg = tk6v::sim::reg;
namespace vortuna = tk6v::vortuna;
using tk6v::sim::CarrierFunction;

// --- opening a carrier

struct InitCase {
    // One vortuna_init call: its three inputs in argument order, then the status it must return.
    const char* resource;
    ViBoolean idQuery;
    ViBoolean reset;
    ViStatus status;
};

// Streaming a null char pointer is undefined, so a null resource is printed as a word.
void PrintTo(const InitCase& c, std::ostream* os) {
    *os << (c.resource ? c.resource : "(null)") << ", idQuery " << static_cast<int>(c.idQuery) << ", reset "
        << static_cast<int>(c.reset);
}

class CarrierInit : public CarrierTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(CarrierInit, OpensOnlyCarriersWithValidFlags) {
    const auto& c = GetParam();
    // Starts as a number that is neither null nor a result, so the check in the else branch proves
    // that a failed open clears the caller's handle.
    ViSession carrier = 42;
    EXPECT_EQ(vortuna_init(c.resource, c.idQuery, c.reset, &carrier), c.status) << c.resource;
    // VISA errors are negative; zero and positive codes are successes, which must come with a
    // handle to close.
    if (c.status >= 0) {
        EXPECT_NE(carrier, VI_NULL);
        EXPECT_EQ(vortuna_close(carrier), VI_SUCCESS);
    } else {
        EXPECT_EQ(carrier, VI_NULL);
    }
}

// Both flags take only 0 or 1. A 2 is refused with the number of its argument: idQuery is the
// second, reset the third. The instrument does exist, so it fails at the identity query, unlike
// the absent resource and the malformed name.
INSTANTIATE_TEST_SUITE_P(Cases, CarrierInit,
                         ::testing::Values(InitCase{kBoxCarrier, 1, 1, VI_SUCCESS},
                                           InitCase{"vxi0::3::instr", 0, 0, VI_SUCCESS},
                                           InitCase{kInstrument, 1, 1, VI_ERROR_FAIL_ID_QUERY},
                                           InitCase{"VXI0::9::INSTR", 1, 1, VI_ERROR_RSRC_NFOUND},
                                           InitCase{"not a name", 1, 1, VI_ERROR_INV_RSRC_NAME},
                                           InitCase{kBusyBox, 1, 1, VI_ERROR_RSRC_BUSY},
                                           InitCase{kVxiCarrier, 2, 1, VI_ERROR_PARAMETER2},
                                           InitCase{kVxiCarrier, 1, 2, VI_ERROR_PARAMETER3}));

// The digit in VI_ERROR_PARAMETER counts arguments from 1, so the output pointer of vortuna_init
// is number 4.
TEST_F(CarrierTest, InitRefusesNullArguments) {
    ViSession carrier = VI_NULL;
    EXPECT_EQ(vortuna_init(nullptr, 1, 1, &carrier), VI_ERROR_PARAMETER1);
    EXPECT_EQ(vortuna_init(kVxiCarrier, 1, 1, nullptr), VI_ERROR_PARAMETER4);
}

TEST_F(CarrierTest, CarrierSessionIsAVisaSessionOnTheCarrierResource) {
    // viGetAttribute writes through an untyped pointer, so the variable must have exactly the type
    // of the attribute: 16 bits for the slot.
    ViInt16 slot = 0;
    ASSERT_EQ(viGetAttribute(carrier_, VI_ATTR_SLOT, &slot), VI_SUCCESS);
    // This is the carrier's own place in the VXI mainframe, not one of its mezzanine slots, which
    // run from 1 to 4.
    EXPECT_EQ(slot, 5);
    char name[256];
    ASSERT_EQ(viGetAttribute(carrier_, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, kVxiCarrier);
}

TEST_F(CarrierTest, MemoryQueryReportsTheCarrierMemory) {
    ViInt32 size = 0;
    ASSERT_EQ(vortuna_mem_q(carrier_, &size), VI_SUCCESS);
    EXPECT_EQ(size, kCarrierMemory);
    EXPECT_EQ(vortuna_mem_q(carrier_, nullptr), VI_ERROR_PARAMETER2);
}

TEST_F(CarrierTest, CarrierNameIsReadOnTheCarrierSession) {
    char name[256];
    ASSERT_EQ(vortuna_m_get_attribute(carrier_, VORTUNA_ATTR_CARRIER_NAME, name), VI_SUCCESS);
    // The library returns Windows-1251 bytes while the source is written in Unicode, so the
    // expected text goes through the _cp1251 literal before the byte comparison.
    EXPECT_STREQ(name, "К.Б. №0417"_cp1251);
    ViAttrState record = 0;
    // The driver record belongs to mezzanine sessions; the carrier session supports the name
    // attribute but not this one.
    EXPECT_EQ(vortuna_m_get_attribute(carrier_, VORTUNA_ATTR_DRIVER_RECORD, &record), VI_ERROR_NSUP_ATTR);
}

// What vortuna_m_type_q must report for one slot: whether something is fitted, and its type code.
// An empty slot reports 0 for both.
struct TypeCase {
    ViInt16 slot;
    ViInt16 fitted;
    ViInt16 type;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << "slot " << c.slot;
}

class CarrierSlotType : public CarrierTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(CarrierSlotType, ReportsWhatTheSlotHolds) {
    // Both start at -1 so that the zeros of the empty slot 4 are seen to be written by the call.
    ViInt16 fitted = -1;
    ViInt16 type = -1;
    ASSERT_EQ(vortuna_m_type_q(carrier_, GetParam().slot, &fitted, &type), VI_SUCCESS);
    EXPECT_EQ(fitted, GetParam().fitted);
    EXPECT_EQ(type, GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Slots, CarrierSlotType,
                         ::testing::Values(TypeCase{1, 1, 1}, TypeCase{2, 1, 7}, TypeCase{3, 1, 1}, TypeCase{4, 0, 0}));

TEST_F(CarrierTest, SlotQueriesRefuseSlotsOutsideOneToFour) {
    ViInt16 fitted = 0;
    ViInt16 type = 0;
    ViSession s = VI_NULL;
    // 0 and 5 are the nearest values on either side of the valid range; -1 covers a negative slot.
    for (ViInt16 slot : {0, 5, -1}) {
        EXPECT_EQ(vortuna_m_type_q(carrier_, slot, &fitted, &type), VI_ERROR_PARAMETER2);
        EXPECT_EQ(vortuna_m_init(carrier_, slot, &s), VI_ERROR_PARAMETER2);
    }
    EXPECT_EQ(vortuna_m_type_q(carrier_, 1, nullptr, &type), VI_ERROR_PARAMETER3);
    EXPECT_EQ(vortuna_m_type_q(carrier_, 1, &fitted, nullptr), VI_ERROR_PARAMETER4);
}

// Slot 2 is fitted, but with type 7, and slot 4 is empty. Opening gives the same status for both,
// so a caller has to ask vortuna_m_type_q to tell them apart.
TEST_F(CarrierTest, SlotWithoutTheModuleCannotBeOpened) {
    // Starts non-null to show that a refused open sets the handle to VI_NULL.
    ViSession s = 9;
    EXPECT_EQ(vortuna_m_init(carrier_, 2, &s), vortuna::kStatusSlotEmpty);
    EXPECT_EQ(vortuna_m_init(carrier_, 4, &s), vortuna::kStatusSlotEmpty);
    EXPECT_EQ(s, VI_NULL);
}

TEST_F(CarrierTest, RegistersOfTheSlotReachItsModule) {
    const ViSession s1 = openSlot(1);
    const ViSession s3 = openSlot(3);
    // The same register gets different values in two slots, so a call routed to the wrong module
    // would overwrite 200 with 17 and fail the read below.
    ASSERT_EQ(vortuna_m_out16(s1, reg::RGsum, 200), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_out16(s3, reg::RGsum, 17), VI_SUCCESS);
    ViUInt16 value = 0;
    ASSERT_EQ(vortuna_m_in16(s1, reg::RGsum, &value), VI_SUCCESS);
    EXPECT_EQ(value, 200);
    // Reads the simulated module directly, so a write and a read that went wrong in the same way
    // couldn't hide each other.
    EXPECT_EQ(module(3).registerValue(reg::RGsum), 17);
    ASSERT_EQ(vortuna_m_in16(s1, reg::RGMid, &value), VI_SUCCESS);
    // The identity register holds more than the model code, hence the mask; code 1 agrees with the
    // type that the slot query gives for slot 1.
    EXPECT_EQ(value & reg::kModelCodeMask, 1);
}

TEST_F(CarrierTest, RegisterAccessOutsideTheWindowIsABusError) {
    const ViSession s = openSlot(1);
    ViUInt16 value = 0;
    // The two errors differ in cause: 3 is inside the window but odd, which a 16-bit access can't
    // use, while kWindowBytes is the first offset past the end and gives a bus error.
    EXPECT_EQ(vortuna_m_in16(s, 3, &value), VI_ERROR_INV_OFFSET);
    EXPECT_EQ(vortuna_m_in16(s, reg::kWindowBytes, &value), VI_ERROR_BERR);
    EXPECT_EQ(vortuna_m_out16(s, reg::kWindowBytes + 2, 1), VI_ERROR_BERR);
    EXPECT_EQ(vortuna_m_in16(s, reg::RGsum, nullptr), VI_ERROR_PARAMETER3);
}

// --- attributes and the driver handle

class DriverHandleTest : public CarrierTest {
protected:
    // Adds a second, independent VISA session on the same carrier, as an instrument driver would
    // hold. The base SetUp must come first, because openSlot works on the carrier it opens.
    void SetUp() override {
        CarrierTest::SetUp();
        mezzanine_ = openSlot(3);
        ASSERT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm_, kVxiCarrier, VI_NO_LOCK, 0, &driver_), VI_SUCCESS);
    }
    // Closing the manager also closes driver_ if a test has left it open, and does no harm to
    // tests that closed it themselves.
    void TearDown() override {
        viClose(rm_);
        CarrierTest::TearDown();
    }
    ViSession mezzanine_ = VI_NULL;
    ViSession rm_ = VI_NULL;
    ViSession driver_ = VI_NULL;
    // Only its address is used, as a value to store in the driver record attribute; its content
    // plays no part.
    int record_ = 0;
};

TEST_F(DriverHandleTest, RecordAddressReadsBackAsSet) {
    // The attribute carries a pointer as an integer, so the full width must survive the round
    // trip.
    const auto address = reinterpret_cast<ViAttrState>(&record_);
    ASSERT_EQ(vortuna_m_set_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_RECORD, address), VI_SUCCESS);
    ViAttrState got = 0;
    ASSERT_EQ(vortuna_m_get_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_RECORD, &got), VI_SUCCESS);
    EXPECT_EQ(got, address);
}

TEST_F(DriverHandleTest, UnknownAndReadOnlyAttributesAreRefused) {
    ViAttrState got = 0;
    // An unknown attribute is refused the same way on reading and writing. The carrier name is
    // known, so writing it gives the read-only error instead.
    EXPECT_EQ(vortuna_m_get_attribute(mezzanine_, 0x3FFF0810, &got), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(vortuna_m_set_attribute(mezzanine_, 0x3FFF0810, 1), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(vortuna_m_set_attribute(mezzanine_, VORTUNA_ATTR_CARRIER_NAME, 1), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(vortuna_m_get_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_RECORD, nullptr), VI_ERROR_PARAMETER3);
}

TEST_F(DriverHandleTest, DriverHandleStandsInForTheMezzanineSession) {
    ASSERT_EQ(vortuna_m_set_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_RECORD, reinterpret_cast<ViAttrState>(&record_)),
              VI_SUCCESS);
    // From here on the slot calls accept driver_ wherever they accept mezzanine_. The record set
    // earlier through mezzanine_ is read back through driver_, so both handles lead to one state.
    ASSERT_EQ(vortuna_m_set_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_HANDLE, driver_), VI_SUCCESS);
    ViAttrState got = 0;
    ASSERT_EQ(vortuna_m_get_attribute(driver_, VORTUNA_ATTR_DRIVER_RECORD, &got), VI_SUCCESS);
    EXPECT_EQ(got, reinterpret_cast<ViAttrState>(&record_));
    ASSERT_EQ(vortuna_m_get_attribute(driver_, VORTUNA_ATTR_DRIVER_HANDLE, &got), VI_SUCCESS);
    EXPECT_EQ(got, driver_);
    ASSERT_EQ(vortuna_m_out16(driver_, reg::RGsum, 33), VI_SUCCESS);
    EXPECT_EQ(module(3).registerValue(reg::RGsum), 33);
    // The other direction: the mode set through the driver handle is seen through the mezzanine
    // session.
    ASSERT_EQ(vortuna_m_mode(driver_, 0, VORTUNA_MODE_BLOCK), VI_SUCCESS);
    ViInt16 mode = -1;
    ASSERT_EQ(vortuna_m_mode_q(mezzanine_, 0, &mode), VI_SUCCESS);
    EXPECT_EQ(mode, VORTUNA_MODE_BLOCK);
}

// The mapping holds on to the handle's number, not to the VISA session behind it. A driver may
// thus close its VISA session first and still use the number to reach the mezzanine and close it.
TEST_F(DriverHandleTest, MappingOutlivesTheDriversVisaSessionUntilTheMezzanineCloses) {
    ASSERT_EQ(vortuna_m_set_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_HANDLE, driver_), VI_SUCCESS);
    ASSERT_EQ(viClose(driver_), VI_SUCCESS);
    ViUInt16 value = 0;
    EXPECT_EQ(vortuna_m_in16(driver_, reg::RGsum, &value), VI_SUCCESS);
    // Closing through the driver handle closes the mezzanine itself, so afterwards neither number
    // is known.
    ASSERT_EQ(vortuna_m_close(driver_), VI_SUCCESS);
    EXPECT_EQ(vortuna_m_in16(mezzanine_, reg::RGsum, &value), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortuna_m_in16(driver_, reg::RGsum, &value), VI_ERROR_INV_OBJECT);
}

TEST_F(DriverHandleTest, OnlyAnotherLiveVisaSessionCanBeTheDriverHandle) {
    const ViSession other = openSlot(1);
    // The bad values are a carrier session, another mezzanine, a number of no session, and one
    // wider than 32 bits. The last guards against truncation: cut to 32 bits, 0x100000001 would
    // become 1 and might match a live session.
    for (ViAttrState bad :
         {ViAttrState{carrier_}, ViAttrState{other}, ViAttrState{0xDEADBEEF}, ViAttrState{0x100000001}})
        EXPECT_EQ(vortuna_m_set_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_HANDLE, bad), VI_ERROR_NSUP_ATTR_STATE)
            << bad;
    // Starts at 1 so that VI_NULL shows two things: the query wrote it, and none of the refused
    // values was kept.
    ViAttrState got = 1;
    ASSERT_EQ(vortuna_m_get_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_HANDLE, &got), VI_SUCCESS);
    EXPECT_EQ(got, VI_NULL);
}

TEST_F(DriverHandleTest, HandleMovedToAnotherMezzanineLeavesTheFirst) {
    const ViSession other = openSlot(1);
    ASSERT_EQ(vortuna_m_set_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_HANDLE, driver_), VI_SUCCESS);
    // A driver handle maps to one mezzanine at a time. Setting it on a second one takes it away
    // from the first, so the write below lands in slot 1 and not in slot 3.
    ASSERT_EQ(vortuna_m_set_attribute(other, VORTUNA_ATTR_DRIVER_HANDLE, driver_), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_out16(driver_, reg::RGsum, 44), VI_SUCCESS);
    EXPECT_EQ(module(1).registerValue(reg::RGsum), 44);
    ViAttrState got = 1;
    ASSERT_EQ(vortuna_m_get_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_HANDLE, &got), VI_SUCCESS);
    EXPECT_EQ(got, VI_NULL);
}

TEST_F(DriverHandleTest, ClosingTheCarrierClosesItsMezzanines) {
    ASSERT_EQ(vortuna_m_set_attribute(mezzanine_, VORTUNA_ATTR_DRIVER_HANDLE, driver_), VI_SUCCESS);
    // One close ends three handles: the carrier, the mezzanine opened on it and the driver handle
    // mapped to that mezzanine.
    ASSERT_EQ(vortuna_close(carrier_), VI_SUCCESS);
    ViUInt16 value = 0;
    EXPECT_EQ(vortuna_m_in16(mezzanine_, reg::RGsum, &value), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortuna_m_in16(driver_, reg::RGsum, &value), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortuna_close(carrier_), VI_ERROR_INV_OBJECT);
    // The handle has already been closed by the test, so the fixture must not keep it.
    carrier_ = VI_NULL;
}

// --- every slot call on a handle that names no mezzanine

// A type of this file's own, so that its cases print as their names.
struct SlotCall : std::function<ViStatus(ViSession)> {
    using function::function;
};

// Lookup finds this overload because SlotCall, a type of this namespace, is a template argument of
// the pair. With a plain std::function only namespace std would be searched.
void PrintTo(const std::pair<const char*, SlotCall>& c, std::ostream* os) {
    *os << c.first;
}

class SlotCallBadHandle : public CarrierTest, public ::testing::WithParamInterface<std::pair<const char*, SlotCall>> {};

// Runs each slot call on three kinds of handle: null, one that was valid until it was closed, and
// a number that was not issued by the library.
TEST_P(SlotCallBadHandle, NullStaleAndForeignHandlesAreInvalidObjects) {
    const ViSession stale = openSlot(1);
    ASSERT_EQ(vortuna_m_close(stale), VI_SUCCESS);
    for (ViSession handle : {ViSession{VI_NULL}, stale, ViSession{0xDEADBEEF}})
        EXPECT_EQ(GetParam().second(handle), VI_ERROR_INV_OBJECT) << GetParam().first << " on " << handle;
}

// Output targets for the calls listed below. They live at namespace scope because the list is
// built outside a test body, where there are no locals to point to.
std::array<std::uint32_t, 64> gBuffer;
ViInt16 g16;
ViInt32 g32;
ViInt32 g32b;
ViUInt16 gU16;
ViAttrState gState;
// Gives vortuna_m_handler a real function to register; the refused handle keeps it from being
// installed.
ViInt16 ignoreEvent(ViSession, ViInt32) {
    return 1;
}

// The other arguments are ordinary ones, so that a refusal comes from the handle. The two null
// pointers of m_read_last are allowed, as the sign extension test shows by succeeding with them. A
// new slot call needs an entry here to be covered, and its label must suit a gtest name: letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Calls, SlotCallBadHandle,
    ::testing::Values(
        std::pair<const char*, SlotCall>{"m_close", [](ViSession s) { return vortuna_m_close(s); }},
        std::pair<const char*, SlotCall>{
            "m_set_attribute", [](ViSession s) { return vortuna_m_set_attribute(s, VORTUNA_ATTR_DRIVER_RECORD, 1); }},
        std::pair<const char*, SlotCall>{
            "m_get_attribute",
            [](ViSession s) { return vortuna_m_get_attribute(s, VORTUNA_ATTR_DRIVER_RECORD, &gState); }},
        std::pair<const char*, SlotCall>{"m_in16", [](ViSession s) { return vortuna_m_in16(s, 2, &gU16); }},
        std::pair<const char*, SlotCall>{"m_out16", [](ViSession s) { return vortuna_m_out16(s, 18, 1); }},
        std::pair<const char*, SlotCall>{"m_sample_width", [](ViSession s) { return vortuna_m_sample_width(s, 0, 4); }},
        std::pair<const char*, SlotCall>{"m_handler", [](ViSession s) { return vortuna_m_handler(s, ignoreEvent); }},
        std::pair<const char*, SlotCall>{"m_config_event", [](ViSession s) { return vortuna_m_config_event(s, 1); }},
        std::pair<const char*, SlotCall>{"m_config_event_q",
                                         [](ViSession s) { return vortuna_m_config_event_q(s, 0, &g16); }},
        std::pair<const char*, SlotCall>{"m_config_trigger",
                                         [](ViSession s) { return vortuna_m_config_trigger(s, 0, 0); }},
        std::pair<const char*, SlotCall>{"m_config_trigger_q",
                                         [](ViSession s) { return vortuna_m_config_trigger_q(s, 0, &g16); }},
        std::pair<const char*, SlotCall>{"m_mode", [](ViSession s) { return vortuna_m_mode(s, 0, 1); }},
        std::pair<const char*, SlotCall>{"m_mode_q", [](ViSession s) { return vortuna_m_mode_q(s, 0, &g16); }},
        std::pair<const char*, SlotCall>{"m_block_size", [](ViSession s) { return vortuna_m_block_size(s, 0, 10); }},
        std::pair<const char*, SlotCall>{"m_block_size_q",
                                         [](ViSession s) { return vortuna_m_block_size_q(s, 0, &g32); }},
        std::pair<const char*, SlotCall>{"m_packet_size", [](ViSession s) { return vortuna_m_packet_size(s, 0, 10); }},
        std::pair<const char*, SlotCall>{"m_packet_size_q",
                                         [](ViSession s) { return vortuna_m_packet_size_q(s, 0, &g32); }},
        std::pair<const char*, SlotCall>{"m_trig_length", [](ViSession s) { return vortuna_m_trig_length(s, 1); }},
        std::pair<const char*, SlotCall>{"m_alloc", [](ViSession s) { return vortuna_m_alloc(s, 0, 1600, &g32); }},
        std::pair<const char*, SlotCall>{"m_alloc_q", [](ViSession s) { return vortuna_m_alloc_q(s, 0, &g32, &g32b); }},
        std::pair<const char*, SlotCall>{"m_clock", [](ViSession s) { return vortuna_m_clock(s, 0, 1600); }},
        std::pair<const char*, SlotCall>{"m_first_delay", [](ViSession s) { return vortuna_m_first_delay(s, 0, 399); }},
        std::pair<const char*, SlotCall>{"m_reset", [](ViSession s) { return vortuna_m_reset(s, 0); }},
        std::pair<const char*, SlotCall>{"m_start", [](ViSession s) { return vortuna_m_start(s, 0); }},
        std::pair<const char*, SlotCall>{"m_stop", [](ViSession s) { return vortuna_m_stop(s, 0); }},
        std::pair<const char*, SlotCall>{"m_state", [](ViSession s) { return vortuna_m_state(s, 0, &g16); }},
        std::pair<const char*, SlotCall>{"m_howmuch_data_q",
                                         [](ViSession s) { return vortuna_m_howmuch_data_q(s, 0, &g32); }},
        std::pair<const char*, SlotCall>{
            "m_read_last", [](ViSession s) { return vortuna_m_read_last(s, gBuffer.data(), nullptr, nullptr); }},
        std::pair<const char*, SlotCall>{"m_read_block",
                                         [](ViSession s) { return vortuna_m_read_block(s, 1, 1, gBuffer.data()); }},
        std::pair<const char*, SlotCall>{
            "m_read_packet", [](ViSession s) { return vortuna_m_read_packet(s, 1, gBuffer.data(), &g32); }}),
    [](const auto& info) { return std::string(info.param.first); });

TEST_F(CarrierTest, CarrierCallsRefuseHandlesThatAreNoCarrierSession) {
    const ViSession s = openSlot(1);
    ViInt32 size = 0;
    ViInt16 fitted = 0;
    ViInt16 type = 0;
    ViSession opened = VI_NULL;
    // The mezzanine session s is the telling case: it is live, so these calls must check the kind
    // of session and not just whether the number is known.
    for (ViSession handle : {ViSession{VI_NULL}, s, ViSession{0xDEADBEEF}}) {
        EXPECT_EQ(vortuna_mem_q(handle, &size), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(vortuna_m_type_q(handle, 1, &fitted, &type), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(vortuna_m_init(handle, 1, &opened), VI_ERROR_INV_OBJECT);
    }
    EXPECT_EQ(vortuna_close(s), VI_ERROR_INV_OBJECT);
    ViUInt16 value = 0;
    // The reverse mix-up: register access and vortuna_m_close don't take a carrier session,
    // although vortuna_m_get_attribute does for the carrier name.
    EXPECT_EQ(vortuna_m_in16(carrier_, reg::RGMid, &value), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortuna_m_close(carrier_), VI_ERROR_INV_OBJECT);
}

TEST_F(CarrierTest, SessionsOfAReplacedBenchAreUnknown) {
    const ViSession s = openSlot(1);
    // Sessions belong to the bench they were opened on. While another bench is in place their
    // numbers are refused, even though it is built from the same description. The replacement goes
    // out of scope at the end of the body, before TearDown runs.
    tk6v::sim::ScopedBench other(carrierBench());
    ViUInt16 value = 0;
    EXPECT_EQ(vortuna_m_in16(s, reg::RGMid, &value), VI_ERROR_INV_OBJECT);
    ViInt32 size = 0;
    EXPECT_EQ(vortuna_mem_q(carrier_, &size), VI_ERROR_INV_OBJECT);
}

TEST_F(CarrierTest, UnitOtherThanZeroIsRefused) {
    const ViSession s = openSlot(1);
    ViInt16 mode = 0;
    // The unit is the second argument and 0 is its only accepted value; the remaining arguments
    // are valid, so the refusal can only be about the unit.
    EXPECT_EQ(vortuna_m_mode(s, 1, 1), VI_ERROR_PARAMETER2);
    EXPECT_EQ(vortuna_m_mode_q(s, 1, &mode), VI_ERROR_PARAMETER2);
    EXPECT_EQ(vortuna_m_start(s, 1), VI_ERROR_PARAMETER2);
}

// --- acquisition statuses

TEST_F(CarrierTest, AcquisitionRefusalsBecomeTheLibrarysStatuses) {
    const ViSession s = openSlot(1);
    ViInt32 granted = 0;
    ASSERT_EQ(vortuna_m_mode(s, 0, VORTUNA_MODE_BLOCK), VI_SUCCESS);
    // Set to one sample more than the allocation below, to reach the memory refusal at the third
    // start.
    ASSERT_EQ(vortuna_m_block_size(s, 0, 11), VI_SUCCESS);
    // Each start is refused for the next unmet condition, in order: no allocation, no clock, then
    // too little memory. The conditions are put right one at a time, so changing the order of
    // checks in the library breaks this test.
    EXPECT_EQ(vortuna_m_start(s, 0), vortuna::kStatusNotAllocated);
    // Asks for one sample more than the whole carrier memory. The refusal doesn't stand in the way
    // of the smaller request that follows.
    EXPECT_EQ(vortuna_m_alloc(s, 0, kCarrierMemory + VORTUNA_BYTES_PER_SAMPLE, &granted), vortuna::kStatusNoMemory);
    ASSERT_EQ(vortuna_m_alloc(s, 0, 10 * VORTUNA_BYTES_PER_SAMPLE, &granted), VI_SUCCESS);
    EXPECT_EQ(granted, 10 * VORTUNA_BYTES_PER_SAMPLE);
    EXPECT_EQ(vortuna_m_start(s, 0), vortuna::kStatusNoClock);
    ASSERT_EQ(vortuna_m_clock(s, 0, 16000), VI_SUCCESS);
    // A block of 11 samples doesn't fit the 10 allocated. The comparison is made at the start and
    // not when the size is set, so block size and allocation may be set in either order.
    EXPECT_EQ(vortuna_m_start(s, 0), vortuna::kStatusNoMemory);
    ASSERT_EQ(vortuna_m_block_size(s, 0, 10), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_start(s, 0), VI_SUCCESS);
    // A valid mode is refused because acquisition is running. Mode 3 further down gives
    // VI_ERROR_PARAMETER3 in the same state, so arguments are checked before the running state.
    EXPECT_EQ(vortuna_m_mode(s, 0, VORTUNA_MODE_CYCLE), vortuna::kStatusRunning);
    EXPECT_EQ(vortuna_m_alloc(s, 0, 0, &granted), VI_ERROR_PARAMETER3);
    EXPECT_EQ(vortuna_m_clock(s, 0, 0), VI_ERROR_PARAMETER3);
    EXPECT_EQ(vortuna_m_mode(s, 0, 3), VI_ERROR_PARAMETER3);
    EXPECT_EQ(vortuna_m_alloc(s, 0, 16, nullptr), VI_ERROR_PARAMETER4);
}

TEST_F(CarrierTest, PacketReadDeliversAtMostOnePacketOldestFirst) {
    const ViSession s = openSlot(1);
    ViInt32 granted = 0;
    ASSERT_EQ(vortuna_m_alloc(s, 0, 64 * VORTUNA_BYTES_PER_SAMPLE, &granted), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_mode(s, 0, VORTUNA_MODE_CYCLE), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_packet_size(s, 0, 5), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_clock(s, 0, 16000), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_start(s, 0), VI_SUCCESS);
    // Long enough for more than one packet to gather, so the read below has a reason to stop at
    // the packet size.
    clock_.sleepFor(std::chrono::milliseconds(12));
    // Each sample takes 4 words, so there is room for 8 samples, more than the 5 of one packet; a
    // read that went past the packet size by a little would still stay inside the array.
    std::array<std::uint32_t, 4 * 8> words{};
    ViInt32 delivered = -1;
    ASSERT_EQ(vortuna_m_read_packet(s, 1, words.data(), &delivered), VI_SUCCESS);
    // The count is in samples, not words: 5 samples fill 20 of the 32 words.
    EXPECT_EQ(delivered, 5);
    ViInt32 left = 0;
    ASSERT_EQ(vortuna_m_howmuch_data_q(s, 0, &left), VI_SUCCESS);
    // Data beyond the first packet stays queued for the next read instead of being dropped.
    EXPECT_GT(left, 0);
    EXPECT_EQ(vortuna_m_read_packet(s, 1, words.data(), nullptr), VI_ERROR_PARAMETER4);
    ASSERT_EQ(vortuna_m_stop(s, 0), VI_SUCCESS);
    ViInt16 acquiring = 1;
    ASSERT_EQ(vortuna_m_state(s, 0, &acquiring), VI_SUCCESS);
    // Starts at 1 above, so 0 shows that the stop took effect and the query wrote its answer.
    EXPECT_EQ(acquiring, 0);
}

TEST_F(CarrierTest, CarrierToldToSignExtendHandsOutNegativeCodesWithBits23To31Set) {
    // A negative voltage is needed because the two word formats differ only for negative codes as
    // tested here.
    module(1).setInputVoltage(-5.0);
    const ViSession s = openSlot(1);
    ASSERT_EQ(vortuna_m_out16(s, reg::RGCOM1, 0x2FFF), VI_SUCCESS); // external inputs, 10 V range
    clock_.sleepFor(std::chrono::milliseconds(200));
    ViInt32 granted = 0;
    ASSERT_EQ(vortuna_m_alloc(s, 0, 4 * VORTUNA_BYTES_PER_SAMPLE, &granted), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_mode(s, 0, VORTUNA_MODE_BLOCK), VI_SUCCESS);
    // Block mode with 2 samples gives a fixed set of data, which can be read twice in different
    // formats and compared word by word.
    ASSERT_EQ(vortuna_m_block_size(s, 0, 2), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_clock(s, 0, 16000), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_start(s, 0), VI_SUCCESS);
    clock_.sleepFor(std::chrono::milliseconds(5));

    std::array<std::uint32_t, 4> last{};
    std::array<std::uint32_t, 8> block{};
    ASSERT_EQ(vortuna_m_read_last(s, last.data(), nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_read_block(s, 1, 2, block.data()), VI_SUCCESS);
    // The mask keeps bits 22 to 31 and the result must have bit 22 alone: the code is negative in
    // its own width, but the sign is not carried upwards.
    for (const std::uint32_t w : last)
        EXPECT_EQ(w & 0xFFC00000u, 0x00400000u) << std::hex << w << ": negative, bits 23 to 31 clear";

    // Changes how words are handed out, not what was measured. No time passes between the two
    // pairs of reads, so the second pair returns the same samples in the other format.
    bench_.bench().setSignExtendedWords(0, true);
    std::array<std::uint32_t, 4> lastExtended{};
    std::array<std::uint32_t, 8> blockExtended{};
    ASSERT_EQ(vortuna_m_read_last(s, lastExtended.data(), nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_read_block(s, 1, 2, blockExtended.data()), VI_SUCCESS);
    // Sign extension must set bits 23 to 31 and leave the rest alone: 0x00600000, for example,
    // would become 0xFFE00000. Comparing with the earlier words catches a change in the lower bits
    // too.
    for (std::size_t i = 0; i < last.size(); ++i)
        EXPECT_EQ(lastExtended[i], last[i] | 0xFF800000u);
    for (std::size_t i = 0; i < block.size(); ++i)
        EXPECT_EQ(blockExtended[i], block[i] | 0xFF800000u);
}

TEST_F(CarrierTest, SettingsReadBackThroughTheirQueries) {
    const ViSession s = openSlot(1);
    ASSERT_EQ(vortuna_m_block_size(s, 0, 100), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_packet_size(s, 0, 20), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_config_trigger(s, 0, 3), VI_SUCCESS);
    ViInt32 granted = 0;
    // The 7 extra bytes don't make a whole sample and are rounded away: 16007 bytes are asked for
    // and the query reports 16000, which is 1000 samples of 16 bytes.
    ASSERT_EQ(vortuna_m_alloc(s, 0, 1000 * VORTUNA_BYTES_PER_SAMPLE + 7, &granted), VI_SUCCESS);
    ViInt32 value = 0;
    // Starts at -1 so that the check for a non-negative address proves the call filled it in.
    ViInt32 address = -1;
    ViInt16 trigger = 0;
    ASSERT_EQ(vortuna_m_block_size_q(s, 0, &value), VI_SUCCESS);
    EXPECT_EQ(value, 100);
    ASSERT_EQ(vortuna_m_packet_size_q(s, 0, &value), VI_SUCCESS);
    EXPECT_EQ(value, 20);
    ASSERT_EQ(vortuna_m_config_trigger_q(s, 0, &trigger), VI_SUCCESS);
    EXPECT_EQ(trigger, 3);
    ASSERT_EQ(vortuna_m_alloc_q(s, 0, &value, &address), VI_SUCCESS);
    EXPECT_EQ(value, 16000);
    EXPECT_GE(address, 0);
    // The address output is optional, unlike the output pointers whose null is refused with a
    // parameter error elsewhere.
    EXPECT_EQ(vortuna_m_alloc_q(s, 0, &value, nullptr), VI_SUCCESS);
}

// --- status texts

struct MessageCase {
    // A status and the exact bytes expected for it, in Windows-1251 where the text is Russian.
    ViStatus status;
    const char* text;
};

// Prints the number and not the text, whose Windows-1251 bytes would be unreadable in a log that
// expects UTF-8.
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << "status " << c.status;
}

// Doesn't derive from CarrierTest, since a text can be asked for without a carrier; the test body
// therefore puts its own bench in place.
class CarrierErrorMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(CarrierErrorMessage, KnowsItsOwnAndTheVisaStatusesItReturns) {
    tk6v::sim::ScopedBench bench(carrierBench());
    char text[256] = "";
    // VI_NULL is accepted as the session here, so a caller can get the text for a failed
    // vortuna_init, which leaves it no handle.
    ASSERT_EQ(vortuna_error_message(VI_NULL, GetParam().status, text), VI_SUCCESS);
    EXPECT_STREQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CarrierErrorMessage,
    ::testing::Values(MessageCase{VI_SUCCESS, "Операция выполнена успешно"_cp1251},
                      MessageCase{vortuna::kStatusNoMemory, "Не хватает памяти носителя"_cp1251},
                      MessageCase{vortuna::kStatusNotReady, "Данные не готовы"_cp1251},
                      MessageCase{vortuna::kStatusSlotEmpty, "В слоте нет мезонина"_cp1251},
                      MessageCase{vortuna::kStatusStateNotKept, "Имитатор стенда не сохранил запись в EEPROM"_cp1251},
                      MessageCase{VI_ERROR_INV_OBJECT, "Неверный дескриптор сеанса"_cp1251},
                      MessageCase{VI_ERROR_RSRC_NFOUND, "Ресурс не найден"_cp1251},
                      MessageCase{VI_ERROR_FAIL_ID_QUERY, "Ресурс не является носителем мезонинов"_cp1251},
                      MessageCase{VI_ERROR_PARAMETER3, "Неверное значение параметра 3"_cp1251},
                      MessageCase{VI_ERROR_BERR, "Ошибка шины при обращении к регистру"_cp1251},
                      MessageCase{VI_ERROR_NSUP_ATTR_STATE, "Недопустимое значение атрибута"_cp1251},
                      MessageCase{VI_ERROR_ATTR_READONLY, "Атрибут доступен только для чтения"_cp1251},
                      // The VISA codes it has no text of its own for keep the VISA's.
                      MessageCase{VI_ERROR_IO, "VI_ERROR_IO: an input/output error occurred."},
                      MessageCase{VI_SUCCESS_MAX_CNT,
                                  "VI_SUCCESS_MAX_CNT: the read filled the count given; more data follows."}));

// A code that is known neither to the library nor to VISA gives an error, whether the code itself
// is negative or positive. The buffer keeps its content, so a caller must check the status before
// using the text.
TEST(CarrierErrorMessageUnknown, AnswersANegativeStatusAndLeavesTheText) {
    tk6v::sim::ScopedBench bench(carrierBench());
    char text[256] = "untouched";
    EXPECT_LT(vortuna_error_message(VI_NULL, static_cast<ViStatus>(0xBFFC080E), text), 0);
    EXPECT_LT(vortuna_error_message(VI_NULL, 0x3FFC0020, text), 0);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(vortuna_error_message(VI_NULL, VI_SUCCESS, nullptr), VI_ERROR_PARAMETER3);
}

// --- faults

TEST_F(CarrierTest, NthCallFaultFailsThatCallOnlyAndDoesNoWork) {
    const ViSession s = openSlot(1);
    // The fields are the function, the status to return, which call to hit, the resource and the
    // slot. Here 2 means the second call; an empty resource and slot 0 put no limit on where it
    // applies.
    bench_.bench().addFault({CarrierFunction::MOut16, static_cast<std::int32_t>(VI_ERROR_BERR), 2, "", 0});
    EXPECT_EQ(vortuna_m_out16(s, reg::RGsum, 5), VI_SUCCESS);
    EXPECT_EQ(vortuna_m_out16(s, reg::RGsum, 6), VI_ERROR_BERR);
    // Still 5: the failed call didn't write its 6. The third call then works again, so the fault
    // is spent after one hit.
    EXPECT_EQ(module(1).registerValue(reg::RGsum), 5);
    EXPECT_EQ(vortuna_m_out16(s, reg::RGsum, 7), VI_SUCCESS);
    EXPECT_EQ(module(1).registerValue(reg::RGsum), 7);
}

TEST_F(CarrierTest, EveryCallFaultCanBeNarrowedToOneSlot) {
    const ViSession s1 = openSlot(1);
    const ViSession s3 = openSlot(3);
    // A call number of 0 makes the fault permanent, and slot 3 of the named carrier limits where
    // it strikes.
    bench_.bench().addFault({CarrierFunction::MIn16, static_cast<std::int32_t>(VI_ERROR_TMO), 0, kVxiCarrier, 3});
    ViUInt16 value = 0;
    // Alternates the slots so that a fault which wore off, or which spread to slot 1, would show
    // up in a later round.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vortuna_m_in16(s3, reg::RGMid, &value), VI_ERROR_TMO);
        EXPECT_EQ(vortuna_m_in16(s1, reg::RGMid, &value), VI_SUCCESS);
    }
}

TEST_F(CarrierTest, PlannedWarningLetsTheCallWorkAndReturnsTheWarning) {
    const ViSession s = openSlot(1);
    // The status is positive, so it's a warning: unlike a planned error it doesn't stop the call,
    // and only the returned value changes.
    bench_.bench().addFault({CarrierFunction::MOut16, 0x3FFC0F10, 0, "", 0});
    EXPECT_EQ(vortuna_m_out16(s, reg::RGsum, 9), 0x3FFC0F10);
    EXPECT_EQ(module(1).registerValue(reg::RGsum), 9);
}

TEST_F(CarrierTest, CarrierCallFaultsApplyToInitAndMemoryQuery) {
    bench_.bench().addFault({CarrierFunction::Init, static_cast<std::int32_t>(VI_ERROR_RSRC_BUSY), 1, "", 0});
    bench_.bench().addFault({CarrierFunction::MemQ, static_cast<std::int32_t>(VI_ERROR_IO), 0, "", 0});
    // Starts non-null: a planned failure of init must clear the handle just as a genuine one does.
    ViSession carrier = 5;
    EXPECT_EQ(vortuna_init(kVxiCarrier, 1, 1, &carrier), VI_ERROR_RSRC_BUSY);
    EXPECT_EQ(carrier, VI_NULL);
    ViInt32 size = -1;
    EXPECT_EQ(vortuna_mem_q(carrier_, &size), VI_ERROR_IO);
    // The memory query, in contrast, leaves its output alone when a planned error hits it.
    EXPECT_EQ(size, -1);
}

TEST_F(CarrierTest, ErrorMessageFaultAppliesToCallsWithoutASession) {
    // Has neither a resource nor a slot limit, which is why it can reach a call made with VI_NULL
    // as its session.
    bench_.bench().addFault(
        {CarrierFunction::ErrorMessage, static_cast<std::int32_t>(VI_ERROR_SYSTEM_ERROR), 0, "", 0});
    char text[256] = "untouched";
    EXPECT_EQ(vortuna_error_message(VI_NULL, VI_SUCCESS, text), VI_ERROR_SYSTEM_ERROR);
    EXPECT_STREQ(text, "untouched");
}

TEST_F(CarrierTest, FaultOfOneCarrierStaysOffCallsWithoutASessionAndOffOtherResources) {
    bench_.bench().addFault(
        {CarrierFunction::ErrorMessage, static_cast<std::int32_t>(VI_ERROR_SYSTEM_ERROR), 0, kVxiCarrier, 0});
    bench_.bench().addFault({CarrierFunction::Init, static_cast<std::int32_t>(VI_ERROR_RSRC_BUSY), 0, kBoxCarrier, 0});
    char text[256] = "";
    // A fault tied to a carrier needs a call that can be traced to that carrier. VI_NULL leads to
    // none, so the same function works here and fails on the next line with carrier_.
    EXPECT_EQ(vortuna_error_message(VI_NULL, VI_SUCCESS, text), VI_SUCCESS) << "a call of no carrier";
    EXPECT_EQ(vortuna_error_message(carrier_, VI_SUCCESS, text), VI_ERROR_SYSTEM_ERROR) << "a call of that carrier";
    ViSession box = VI_NULL;
    ASSERT_EQ(vortuna_init(kBoxCarrier, 1, 0, &box), VI_ERROR_RSRC_BUSY);
    ViSession other = VI_NULL;
    // Fails for its own reason, the identity query; the busy status would mean that the fault
    // meant for the box had leaked to another resource.
    EXPECT_EQ(vortuna_init(kInstrument, 1, 0, &other), VI_ERROR_FAIL_ID_QUERY) << "not the box: no fault";
}

TEST_F(CarrierTest, UnrestrictedInitFaultAlsoMeetsAResourceThatIsNoCarrier) {
    bench_.bench().addFault({CarrierFunction::Init, static_cast<std::int32_t>(VI_ERROR_RSRC_BUSY), 0, "", 0});
    ViSession other = VI_NULL;
    // The planned status wins over VI_ERROR_FAIL_ID_QUERY, which this resource gives without a
    // fault, so the fault is applied before the identity is judged.
    EXPECT_EQ(vortuna_init(kInstrument, 1, 0, &other), VI_ERROR_RSRC_BUSY);
}

TEST_F(CarrierTest, SlotFaultOfTheAttributeCallsStaysOffTheCarrierSession) {
    const ViSession s = openSlot(1);
    // Limited to slot 1. The same attribute call also serves the carrier session, which has no
    // mezzanine slot, so the limit must keep the fault away from it.
    bench_.bench().addFault({CarrierFunction::MGetAttribute, static_cast<std::int32_t>(VI_ERROR_TMO), 0, "", 1});
    char name[256] = "";
    EXPECT_EQ(vortuna_m_get_attribute(carrier_, VORTUNA_ATTR_CARRIER_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "К.Б. №0417"_cp1251);
    EXPECT_EQ(vortuna_m_get_attribute(s, VORTUNA_ATTR_CARRIER_NAME, name), VI_ERROR_TMO);
}

// --- trace

TEST_F(CarrierTest, TraceRecordsCarrierCallsBetweenTheRegisterAccesses) {
    const ViSession s = openSlot(1);
    tk6v::sim::Trace trace;
    // Module and library write to the same trace, which is what puts register accesses and calls
    // into one sequence.
    module(1).setTrace(&trace);
    vortuna::ScopedCallTrace attached(trace);
    ViUInt16 value = 0;
    ASSERT_EQ(vortuna_m_out16(s, reg::RGEE, 0x0100), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_in16(s, reg::RGsum, &value), VI_SUCCESS);
    // Two calls that are refused before they reach a register, one for its unit and one for its
    // handle; each should leave a call line but no register line.
    EXPECT_EQ(vortuna_m_mode(s, 1, 1), VI_ERROR_PARAMETER2);
    EXPECT_EQ(vortuna_m_in16(0xDEAD, reg::RGsum, &value), VI_ERROR_INV_OBJECT);
    // The trace is a local while the module belongs to the fixture, so the pointer is taken back
    // before the trace goes away. The call trace detaches itself, being destroyed before the trace
    // declared above it.
    module(1).setTrace(nullptr);

    std::vector<std::string> lines;
    for (const auto& e : trace.entries())
        lines.push_back(tk6v::sim::describe(e));
    const std::string invObject = std::to_string(static_cast<ViStatus>(VI_ERROR_INV_OBJECT));
    const std::string param2 = std::to_string(static_cast<ViStatus>(VI_ERROR_PARAMETER2));
    // A call is written once its status is known, so its line follows the register access it
    // caused. Lines leave out the session and the output pointers: a read shows only offset 18, a
    // write its offset and value.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"W 14 0x0100", "vortuna_m_out16(14, 0x0100) -> 0",
                                        "R 18 " + vortuna::hex(value), "vortuna_m_in16(18) -> 0",
                                        "vortuna_m_mode(1, 1) -> " + param2, "vortuna_m_in16(18) -> " + invObject}));
}

TEST_F(CarrierTest, NothingIsRecordedWithoutATrace) {
    const ViSession s = openSlot(1);
    tk6v::sim::Trace trace;
    { vortuna::ScopedCallTrace attached(trace); }
    // The scoped attachment ended with the inner block, so this call finds no trace to write to,
    // although the trace object itself is still alive.
    ASSERT_EQ(vortuna_m_out16(s, reg::RGsum, 3), VI_SUCCESS);
    EXPECT_EQ(trace.size(), 0u);
}

} // namespace
