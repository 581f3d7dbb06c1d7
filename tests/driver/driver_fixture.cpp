/*
 * Builds the bench, carrier session and driver session that the driver tests share, and takes them
 * down in reverse. The constructor opens only the carrier; a test then binds a module through bind
 * or bindReady, and record, which the user data check relies on, works only after that. Recording
 * starts with trace, and writesTo and callsTo filter what has been gathered since. Faults and
 * staged waits let a test disturb an operation while it runs.
 */
#include "tests/driver/driver_fixture.h"

#include <filesystem>
#include <memory>

#include "platform/text/cp1251.h"

namespace tk6v::driver::test {

// The action runs before the inner clock advances, so it still sees the time at which the wait
// began. Only waits of exactly the staged length are counted: after at(d, 2, f), waits of d,
// another length and d run f at the third.
void StagedClock::sleepFor(clock::Duration d) {
    waits_.push_back(d);
    if (action_ && d == stageLength_ && ++seen_ == stageAt_)
        action_();
    inner_.advance(d);
}

// Staging again restarts the count, but the recorded waits are kept.
void StagedClock::at(clock::Duration d, int n, std::function<void()> action) {
    stageLength_ = d;
    stageAt_ = n;
    seen_ = 0;
    action_ = std::move(action);
}

DriverTest::DriverTest() : scopedBench_(std::make_unique<sim::Bench>(sim::defaultWorld(), std::filesystem::path{})) {
    resource_ = bench().carrierResource(0).resource;
    const ViStatus st = vortuna_init(resource_.c_str(), 1, 1, &carrier_);
    EXPECT_EQ(st, VI_SUCCESS) << "the carrier of the default bench opens";
}

// Tracing is detached first, so closing the sessions is not recorded and the module keeps no
// pointer to trace_. The driver session is closed before the carrier session it was connected to.
DriverTest::~DriverTest() {
    if (traced_ != nullptr)
        traced_->setTrace(nullptr);
    callTrace_.reset();
    closeSession();
    if (carrier_ != VI_NULL)
        vortuna_close(carrier_);
}

// Only negative statuses stop the binding early; a positive completion code from init still goes
// on to connect.
ViStatus DriverTest::bind(int slot, ViInt16 idQuery, ViInt16 reset) {
    if (const ViStatus st = vortk6v_init(resource_.c_str(), idQuery, reset, &vi_); st < 0)
        return st;
    return vortk6v_connect(vi_, carrier_, static_cast<ViInt16>(slot), idQuery, reset);
}

void DriverTest::bindReady(int slot) {
    ASSERT_EQ(bind(slot), VI_SUCCESS);
    ASSERT_EQ(vortk6v_alloc(vi_, 1000), VI_SUCCESS);
}

// Clearing vi_ lets a test close the session itself, as the destructor's later call then does
// nothing.
void DriverTest::closeSession() {
    if (vi_ != VI_NULL)
        vortk6v_close(vi_);
    vi_ = VI_NULL;
}

sim::Module& DriverTest::module(int slot) {
    sim::Module* m = bench().module(0, slot);
    if (m == nullptr)
        throw std::logic_error("no module in that slot of the default bench");
    return *m;
}

DriverSession& DriverTest::record() {
    ViAttrState address = 0;
    if (vortuna_m_get_attribute(vi_, VORTUNA_ATTR_DRIVER_RECORD, &address) < 0 || address == 0)
        throw std::logic_error("the handle is not bound");
    return *reinterpret_cast<DriverSession*>(address);
}

void DriverTest::expectUserDataHoldsTheRecord() {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&record()));
    ViUInt64 wide = 0;
    ASSERT_EQ(viGetAttribute(vi_, VI_ATTR_USER_DATA_64, &wide), VI_SUCCESS);
    EXPECT_EQ(wide, address);
    ViUInt32 narrow = 0;
    ASSERT_EQ(viGetAttribute(vi_, VI_ATTR_USER_DATA_32, &narrow), VI_SUCCESS);
    EXPECT_EQ(narrow, static_cast<ViUInt32>(address));
}

// There is one trace for the whole fixture, so tracing another slot detaches the previous module
// and empties the earlier records. The carrier call hook is installed once and keeps writing to
// the same trace_.
sim::Trace& DriverTest::trace(int slot) {
    if (traced_ != nullptr)
        traced_->setTrace(nullptr);
    trace_.clear();
    traced_ = &module(slot);
    traced_->setTrace(&trace_);
    if (!callTrace_)
        callTrace_.emplace(trace_);
    return trace_;
}

std::vector<std::uint16_t> DriverTest::writesTo(std::uint32_t offset) const {
    std::vector<std::uint16_t> values;
    for (const sim::RegisterAccess& a : trace_.accessesTo(offset))
        if (a.kind == sim::RegisterAccess::Kind::write)
            values.push_back(a.value);
    return values;
}

std::vector<sim::CarrierCall> DriverTest::callsTo(const std::string& name) const {
    std::vector<sim::CarrierCall> calls;
    for (const sim::CarrierCall& c : trace_.carrierCalls())
        if (c.name == name)
            calls.push_back(c);
    return calls;
}

void DriverTest::failCall(sim::CarrierFunction fn, int n, ViStatus status) {
    sim::CallFault fault;
    fault.call = fn;
    fault.status = status;
    fault.nth = static_cast<std::uint32_t>(n);
    bench().addFault(fault);
}

std::string utf8(const char* cp1251) {
    return text::toUtf8(cp1251);
}

} // namespace tk6v::driver::test
