// The bench the simulated layer serves when no bench file is named: what a
// small test bench holds, in the bench file's own format.

#include "sim/bench/bench.h"

namespace tk6v::sim {

namespace {

constexpr const char* kDefaultBench = R"json({
  "crates": [
    {
      "interface": "VXI",
      "board": 0,
      "mainframeLA": 0,
      "devices": [
        {
          "logicalAddress": 3,
          "slot": 5,
          "manufacturerId": "0x0F5C",
          "modelCode": "0x010D",
          "carrier": {
            "name": "К.Б. №0417",
            "memory": 33554432,
            "calibrator": {
              "resource": "GPIB0::4::INSTR",
              "identification": "METRONIX,MC-7010,04117,1.20",
              "limit": 11.0,
              "settling": 0.2
            },
            "slots": {
              "2": { "module": { "seed": 2041, "eeprom": "calibrated" } },
              "4": { "module": { "seed": 2042, "eeprom": "blank" } }
            }
          }
        }
      ]
    }
  ],
  "boxes": [
    {
      "interface": "USB",
      "resource": "USB0::0x1A2B::0x1004::RQ0522::INSTR",
      "identification": "QUORVANTIS,VORTUNA,RQ0522,2.14",
      "carrier": {
        "name": "RondaQ №RQ0522",
        "memory": 33554432,
        "calibrator": 0.0,
        "slots": {
          "1": { "module": { "seed": 2051, "eeprom": "calibrated" } }
        }
      }
    }
  ],
  "instruments": [
    {
      "interface": "GPIB",
      "resource": "GPIB0::22::INSTR",
      "identification": "OMNIMETER,DM-8,44120,1.02"
    }
  ]
}
)json";

} // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view defaultBenchText() {
    return kDefaultBench;
}

// Parses the text anew on each call, under the same checks as a file; the name in parentheses
// takes the file's place in error messages.
BenchWorld defaultWorld() {
    return parseBench(kDefaultBench, "(embedded default bench)");
}

} // namespace tk6v::sim
