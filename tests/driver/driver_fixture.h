#pragma once
// A driver session on the default simulated bench, on the manual clock: the VXI
// carrier with the calibrated module in slot 2 and the blank one in slot 4.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/session.h"
#include "driver/vortk6v.h"
#include "platform/clock/clock.h"
#include "sim/vortuna/call_trace.h"
#include "sim/bench/bench.h"
#include "sim/module/module.h"
#include "sim/module/trace.h"
#include "visa.h"
#include "vortuna.h"

namespace tk6v::driver::test {

inline constexpr int kCalibratedSlot = 2;
inline constexpr int kBlankSlot = 4;
inline constexpr ViStatus kCarrierFault = static_cast<ViStatus>(0xBFFF003E); // VI_ERROR_IO

// The manual clock, with an action run when a chosen wait of a chosen length
// begins: the way a test changes the bench in the middle of a long operation.
class StagedClock final : public clock::Clock {
public:
    clock::Duration now() const override { return inner_.now(); }
    void sleepFor(clock::Duration d) override;
    bool isManual() const override { return true; }
    // Before the n-th wait (1-based) of length d, run action.
    void at(clock::Duration d, int n, std::function<void()> action);
    // Every wait asked for, in order.
    const std::vector<clock::Duration>& waits() const { return waits_; }

private:
    clock::ManualClock inner_;
    clock::Duration stageLength_{};
    int stageAt_ = 0;
    int seen_ = 0;
    std::function<void()> action_;
    std::vector<clock::Duration> waits_;
};

class DriverTest : public ::testing::Test {
protected:
    DriverTest();
    ~DriverTest() override;

    // vortk6v_init and vortk6v_connect on the VXI carrier's slot.
    ViStatus bind(int slot = kCalibratedSlot, ViInt16 idQuery = 1, ViInt16 reset = 1);
    // bind, expecting a clean binding, and carrier memory for 1000 samples.
    void bindReady(int slot = kCalibratedSlot);
    void closeSession();

    sim::Bench& bench() { return scopedBench_.bench(); }
    sim::Module& module(int slot = kCalibratedSlot);
    DriverSession& record();
    // The driver handle's user value read at both standard widths holds the
    // record's address, cut to each width: a pointer stored under a 32-bit id
    // on a 64-bit VISA comes back halved.
    void expectUserDataHoldsTheRecord();
    // Starts recording the slot's register accesses and carrier calls afresh.
    sim::Trace& trace(int slot = kCalibratedSlot);
    // The values written to one register since the trace started.
    std::vector<std::uint16_t> writesTo(std::uint32_t offset) const;
    std::vector<sim::CarrierCall> callsTo(const std::string& name) const;
    // Makes the n-th call of fn from now fail with status (every call when n is 0).
    void failCall(sim::CarrierFunction fn, int n, ViStatus status = kCarrierFault);

    std::string resource() const { return resource_; }

    StagedClock clock_;
    clock::ScopedClock scopedClock_{clock_};
    sim::ScopedBench scopedBench_;
    std::string resource_;
    ViSession carrier_ = VI_NULL;
    ViSession vi_ = VI_NULL;
    sim::Trace trace_;
    sim::Module* traced_ = nullptr;
    std::optional<vortuna::ScopedCallTrace> callTrace_;
};

// The text as UTF-8, for readable comparisons.
std::string utf8(const char* cp1251);

} // namespace tk6v::driver::test
