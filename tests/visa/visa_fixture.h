/*
 * Builds the simulated world that the VISA tests share and the fixture that runs on it.
 * everyKindWorld lists the resources in a fixed order, which the search tests rely on, and
 * VisaTest puts them on a bench, installs a manual clock and opens a resource manager for each
 * test.
 */
#pragma once
// A bench of one resource of every interface kind, on the manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock/clock.h"
#include "sim/bench/bench.h"
#include "visa.h"

namespace tk6v::visa::testing {

// Sets the name and kind alone; the remaining fields keep their defaults.
inline sim::VisaResource resource(std::string name, sim::Interface intf) {
    sim::VisaResource r;
    r.resource = std::move(name);
    r.interface = intf;
    return r;
}

inline sim::BenchWorld everyKindWorld() {
    sim::BenchWorld w;
    auto vxi = resource("VXI0::3::INSTR", sim::Interface::Vxi);
    vxi.slot = 5;
    vxi.manufacturerId = 0x0F5C;
    vxi.modelCode = 0x210D;
    vxi.mainframeLA = 0;
    vxi.vxiLA = 3;
    w.resources.push_back(vxi);
    auto gpibVxi = resource("GPIB-VXI1::24::INSTR", sim::Interface::GpibVxi);
    gpibVxi.slot = 0xFFFF;
    gpibVxi.slotStatus = 0x3FFF0084; // the slot is not determined: a warning
    gpibVxi.manufacturerId = 0x0F5C;
    gpibVxi.modelCode = 0x0155;
    gpibVxi.mainframeLA = 128;
    // Read back through the 16-bit attribute, -1 appears as 0xFFFF.
    gpibVxi.vxiLA = -1;
    w.resources.push_back(gpibVxi);
    auto usb = resource("USB0::0x1A2B::0x1004::RQ0522::INSTR", sim::Interface::Usb);
    usb.manufacturerId = 0x1A2B;
    usb.modelCode = 0x1004;
    usb.identification = "QUORVANTIS,VORTUNA,RQ0522,2.14";
    w.resources.push_back(usb);
    auto tcpip = resource("TCPIP0::10.0.0.7::inst0::INSTR", sim::Interface::Tcpip);
    tcpip.tcpipAddress = "10.0.0.7";
    tcpip.identification = "QUORVANTIS,VORTUNA,RQ0600,3.01";
    w.resources.push_back(tcpip);
    auto gpib = resource("GPIB0::22::INSTR", sim::Interface::Gpib);
    gpib.identification = std::string(300, 'L'); // longer than any reply buffer
    w.resources.push_back(gpib);
    w.resources.push_back(resource("ASRL1::INSTR", sim::Interface::Serial));
    w.resources.push_back(resource("PXI0::14::INSTR", sim::Interface::Pxi));
    w.resources.push_back(resource("VXI0::3::MEMACC", sim::Interface::Vxi));
    auto closed = resource("USB0::0x0001::0x0002::BUSY::INSTR", sim::Interface::Usb);
    // A search still lists this resource, but opening it answers VI_ERROR_RSRC_BUSY.
    closed.opens = false;
    w.resources.push_back(closed);
    return w;
}

class VisaTest : public ::testing::Test {
protected:
    VisaTest() : bench_(std::make_unique<sim::Bench>(everyKindWorld(), "")), scopedClock_(clock_) {}

    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS); }
    // Closing the manager also closes the sessions and find lists opened through it, so tests may
    // leave theirs open. The status is ignored, as a test may have planned a fault on the call.
    void TearDown() override { viClose(rm_); }

    ViSession open(const char* name) {
        ViSession vi = VI_NULL;
        // A failure is recorded but does not stop the test, and the caller then gets whatever
        // handle the call left.
        EXPECT_EQ(viOpen(rm_, name, VI_NO_LOCK, 0, &vi), VI_SUCCESS) << name;
        return vi;
    }

    sim::ScopedBench bench_;
    // Declared before scopedClock_, which refers to it, so it is built first and destroyed last.
    clock::ManualClock clock_;
    clock::ScopedClock scopedClock_;
    ViSession rm_ = VI_NULL;
};

} // namespace tk6v::visa::testing
