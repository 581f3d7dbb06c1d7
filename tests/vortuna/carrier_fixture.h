/*
 * Describes a simulated bench as JSON text and installs it, together with a manual clock, around
 * each test. SetUp opens the VXI carrier through the library, so a test body starts with a live
 * carrier_ and opens mezzanines from it with openSlot. A test can then check library results
 * against the simulated hardware through module, and moves time on through clock_.
 */
#pragma once
// A bench of one VXI carrier (the module in slots 1 and 3, another mezzanine
// in slot 2), one carrier box, a box that cannot be opened and an unrelated
// instrument, on the manual clock.

#include <gtest/gtest.h>

#include <memory>

#include "platform/clock/clock.h"
#include "sim/bench/bench.h"
#include "vortuna.h"

namespace tk6v::vortuna::testing {

// Board 0 and logical address 3 of the bench text give this name; the device's "slot": 5 is its
// place in the mainframe.
inline constexpr const char* kVxiCarrier = "VXI0::3::INSTR";
inline constexpr const char* kBoxCarrier = "USB0::0x1A2B::0x1004::RQ0522::INSTR";
inline constexpr const char* kBusyBox = "USB0::0x1A2B::0x1004::RQ0999::INSTR";
inline constexpr const char* kInstrument = "GPIB0::22::INSTR";
inline constexpr std::int32_t kCarrierMemory = 65536;
inline constexpr double kCalibratorVolts = 5.0;

inline constexpr const char* kBenchText = R"json({
  "crates": [{
    "interface": "VXI", "board": 0, "mainframeLA": 0,
    "devices": [{
      "logicalAddress": 3, "slot": 5, "manufacturerId": "0x0F5C", "modelCode": "0x010D",
      "carrier": {
        "name": "К.Б. №0417", "memory": 65536, "calibrator": 5.0,
        "slots": {
          "1": { "module": { "seed": 11, "eeprom": "calibrated" } },
          "2": { "type": 7 },
          "3": { "module": { "seed": 12, "eeprom": "blank" } }
        }
      }
    }]
  }],
  "boxes": [
    { "interface": "USB", "resource": "USB0::0x1A2B::0x1004::RQ0522::INSTR",
      "identification": "QUORVANTIS,VORTUNA,RQ0522,2.14",
      "carrier": { "name": "RondaQ №RQ0522", "memory": 65536,
                   "slots": { "1": { "module": { "seed": 21, "eeprom": "calibrated" } } } } },
    { "interface": "USB", "resource": "USB0::0x1A2B::0x1004::RQ0999::INSTR",
      "identification": "QUORVANTIS,VORTUNA,RQ0999,2.14", "opens": false,
      "carrier": { "name": "RondaQ №RQ0999", "slots": {} } }
  ],
  "instruments": [
    { "interface": "GPIB", "resource": "GPIB0::22::INSTR", "identification": "OMNIMETER,DM-8,44120,1.02" }
  ]
})json";

inline std::unique_ptr<sim::Bench> carrierBench() {
    return std::make_unique<sim::Bench>(sim::parseBench(kBenchText, "carrier test bench"), "");
}

class CarrierTest : public ::testing::Test {
protected:
    CarrierTest() : bench_(carrierBench()), scopedClock_(clock_) {}

    void SetUp() override { ASSERT_EQ(vortuna_init(kVxiCarrier, 1, 1, &carrier_), VI_SUCCESS); }
    // A test that closes carrier_ itself must set it to VI_NULL, or it is closed twice.
    void TearDown() override {
        if (carrier_ != VI_NULL)
            vortuna_close(carrier_);
    }

    ViSession openSlot(ViInt16 slot) {
        ViSession s = VI_NULL;
        EXPECT_EQ(vortuna_m_init(carrier_, slot, &s), VI_SUCCESS);
        return s;
    }

    // Dereferences the lookup, so slot must hold a simulated module: 1 or 3.
    sim::Module& module(int slot) { return *bench_.bench().module(0, slot); }

    sim::ScopedBench bench_;
    clock::ManualClock clock_;
    // Declared after clock_, which it refers to, so it is destroyed first.
    clock::ScopedClock scopedClock_;
    ViSession carrier_ = VI_NULL;
};

} // namespace tk6v::vortuna::testing
