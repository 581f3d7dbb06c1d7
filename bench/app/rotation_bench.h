#pragma once
// A bench file of n VISA resources for the start-up benchmarks: the first a
// VXI carrier, then a mix of further VXI carriers, VXI devices of other makers,
// carrier boxes on USB and GPIB instruments, in that rotation.

#include <string>

namespace tk6v::bench {

inline std::string vxiDevice(int la, int slot, const char* manufacturer, const char* model, bool carrier) {
    std::string d = R"({"logicalAddress": )" + std::to_string(la) + R"(, "slot": )" + std::to_string(slot) +
                    R"(, "manufacturerId": ")" + manufacturer + R"(", "modelCode": ")" + model + "\"";
    if (carrier)
        d += R"(, "carrier": {"slots": {"2": {"module": {"eeprom": "calibrated"}}}})";
    return d + "}";
}

inline std::string benchOf(int n) {
    std::string devices = vxiDevice(1, 1, "0x0F5C", "0x10D", true);
    std::string boxes;
    std::string instruments;
    int la = 2;
    for (int i = 1; i < n; ++i) {
        const std::string k = std::to_string(i);
        switch (i % 4) {
        case 0: devices += "," + vxiDevice(la++, 1 + i % 12, "0x0F5C", "0x155", true); break;
        case 1: devices += "," + vxiDevice(la++, 1 + i % 12, "0x0FFB", "0x200", false); break;
        case 2:
            boxes += std::string(boxes.empty() ? "" : ",") +
                     R"({"interface": "USB", "resource": "USB0::0x1A2B::0x1004::)" + k +
                     R"(::INSTR", "identification": "QUORVANTIS,VORTUNA,)" + k + R"(,2.14", "carrier": {"slots": {}}})";
            break;
        default:
            instruments += std::string(instruments.empty() ? "" : ",") +
                           R"({"interface": "GPIB", "resource": "GPIB0::)" + std::to_string(1 + i / 4 % 30) +
                           "::" + std::to_string(i / 120) + R"(::INSTR", "identification": "OMNIMETER,DM-8,1,1"})";
            break;
        }
    }
    return R"({"crates": [{"devices": [)" + devices + R"(]}], "boxes": [)" + boxes + R"(], "instruments": [)" +
           instruments + "]}";
}

// A bench of n resources of which carriers are carriers: half of them VXI
// carriers in one crate, half carrier boxes on USB; every other resource a
// GPIB instrument of another maker, on as many boards as their addresses need.
inline std::string benchWithCarriers(int n, int carriers) {
    std::string devices;
    std::string boxes;
    std::string instruments;
    for (int i = 0; i < carriers; ++i) {
        const std::string k = std::to_string(i);
        if (i % 2 == 0) {
            devices +=
                std::string(devices.empty() ? "" : ",") + vxiDevice(1 + i / 2, 1 + i / 2 % 12, "0x0F5C", "0x10D", true);
        } else {
            boxes += std::string(boxes.empty() ? "" : ",") +
                     R"({"interface": "USB", "resource": "USB0::0x1A2B::0x1004::)" + k +
                     R"(::INSTR", "identification": "QUORVANTIS,VORTUNA,)" + k +
                     R"(,2.14", "carrier": {"slots": {"1": {"module": {"eeprom": "calibrated"}}}}})";
        }
    }
    for (int i = 0; i < n - carriers; ++i) {
        instruments += std::string(instruments.empty() ? "" : ",") + R"({"interface": "GPIB", "resource": "GPIB)" +
                       std::to_string(i / 900) + "::" + std::to_string(1 + i % 30) +
                       "::" + std::to_string(i / 30 % 30) + R"(::INSTR", "identification": "OMNIMETER,DM-8,1,1"})";
    }
    return R"({"crates": [{"devices": [)" + devices + R"(]}], "boxes": [)" + boxes + R"(], "instruments": [)" +
           instruments + "]}";
}

} // namespace tk6v::bench
