#pragma once
// What the simulated bench consists of, as a bench file describes it: the VISA
// instrument resources in the order a resource search returns them, and behind
// some of them a carrier with four mezzanine slots.

#include "sim/module/module_config.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk6v::sim {

// VISA interface types (VI_ATTR_INTF_TYPE).
enum class Interface : std::uint16_t {
    Gpib = 1,
    Vxi = 2,
    GpibVxi = 3,
    Serial = 4,
    Pxi = 5,
    Tcpip = 6,
    Usb = 7,
};

// The maker's VXI manufacturer identification, reported by its VXI carriers.
inline constexpr std::uint16_t kCarrierManufacturerId = 0x0F5C;
// VXI model codes of the maker's carriers (upper four bits not part of the code).
inline constexpr std::uint16_t kModelCarrierB = 0x10D;
inline constexpr std::uint16_t kModelCarrierBR = 0x155;
inline constexpr std::uint16_t kModelCarrierBS = 0x177;
// Mezzanine type code of the ТК6В module in a carrier slot.
inline constexpr std::int16_t kMezzanineTk6v = 1;
inline constexpr int kSlotsPerCarrier = 4;
inline constexpr std::int32_t kDefaultCarrierMemory = 4 * 1024 * 1024;

using EepromImage = SerialEeprom::Image;

struct SlotContent {
    // Mezzanine type code (kMezzanineTk6v for the module); 0 marks an empty slot.
    std::int16_t type = 0;
    // Present when type is kMezzanineTk6v; its EEPROM is the one the bench file
    // starts with, which the state file may override.
    std::optional<ModuleConfig> module;
};

// A calibrator on the VISA bus whose output feeds a carrier's module inputs.
struct CalibratorConfig {
    std::string resource = "GPIB0::4::INSTR";
    std::string identification = "METRONIX,MC-7010,04117,1.20"; // reply to "*IDN?", without the terminator
    double limitVolts = 11.0;                                   // settings beyond this are refused
    double settlingSeconds = 0.2;                               // a new output level reaches the inputs after this
};

// Faults of a remote calibrator the bench can be told to produce.
enum class CalibratorFault : std::uint8_t {
    None,
    Silent, // acts on every message, but no reply comes back (the reads time out)
    Error,  // refuses every setting with a device-specific error
    Gone,   // no longer on the bus: nothing listens, nothing answers
};

struct CarrierConfig {
    // Text naming the carrier (Windows-1251), read through the carrier library.
    std::string name;
    std::int32_t memorySize = kDefaultCarrierMemory;
    // Calibrator voltage set and whether its output is on; the module inputs
    // see the voltage only while it is.
    double calibratorVolts = 0.0;
    bool calibratorOutput = true;
    // The calibrator is reached on the bus; none: it is set by hand (the tool).
    std::optional<CalibratorConfig> remoteCalibrator;
    // The carrier hands out each 23-bit code sign-extended to 32 bits instead
    // of as the module latched it (bits 23 to 31 clear).
    bool signExtendedWords = false;
    std::array<SlotContent, kSlotsPerCarrier> slots{};
};

// One VISA instrument resource with the attributes discovery reads.
struct VisaResource {
    std::string resource; // exactly as the resource search returns it
    Interface interface = Interface::Gpib;
    // VI_ATTR_SLOT as 16 bits (0xFFFF: not determined) and the status its read returns.
    std::uint16_t slot = 0;
    std::int32_t slotStatus = 0;
    std::uint16_t manufacturerId = 0;
    std::uint16_t modelCode = 0;
    std::int16_t mainframeLA = 0;
    std::int16_t vxiLA = 0;
    std::string tcpipAddress; // VI_ATTR_TCPIP_ADDR, network resources only
    // Reply to "*IDN?\n" (Windows-1251, without the terminator); none: the device does not answer.
    std::optional<std::string> identification;
    // False: viOpen of this resource fails.
    bool opens = true;
    // Index into BenchWorld::carriers when the resource is a carrier.
    std::optional<std::size_t> carrier;
    // Index into BenchWorld::carriers when the resource is that carrier's calibrator.
    std::optional<std::size_t> calibratorOf;
};

// "*IDN?" in any case, with or without its terminator (line feed, carriage return, blanks).
bool isIdentificationQuery(std::string_view message);

// Whether two texts are the same but for the case of ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

struct BenchWorld {
    std::vector<VisaResource> resources;
    std::vector<CarrierConfig> carriers;
};

} // namespace tk6v::sim
