#pragma once
// The carriers of this bench as the VISA resource manager knows them: VXI
// carriers in a crate, identified by their manufacturer and model codes, and
// RondaQ carrier boxes on USB or the network, identified by their *IDN? reply.

#include <cstddef>
#include <cstdint>

#include "visa.h"

// The VXI manufacturer identification reported by the carriers this program serves.
inline constexpr ViUInt16 carrierManfId = 0x0F5C;

// VXI carrier models and the abbreviation each one is shown with.
inline constexpr ViUInt16 kModelKb = 0x10D;
inline constexpr ViUInt16 kModelKbr = 0x155;
inline constexpr ViUInt16 kModelKbs = 0x177;
// The model code given to every RondaQ box.
inline constexpr ViUInt16 kModelBox = 0x1004;

inline constexpr std::size_t kMaxInstruments = 256;

struct InstrRecord {
    ViChar rsrcName[128]; // the resource string as the search returned it
    ViChar descr[128];    // display text, Windows-1251, may hold one line break
    ViUInt16 modelCode;   // non-zero marks an entry in use
    ViSession baseHandle; // carrier-library session once the carrier is opened
    ViInt16 mainframeLA;
    ViInt16 logicalAddr;
    ViUInt16 vxiSlot;
    ViUInt16 intfType;
    ViChar serialNum[32];
    ViChar revision[34];
};

// Filled once by FindVISAinstruments, in search order without gaps.
extern InstrRecord Instruments[kMaxInstruments];
// The entry the operator chose at start-up, or null.
extern InstrRecord* CurrentInstr;

// Scans every VISA instrument resource and stores the carriers found in
// Instruments. Returns how many were stored, or the negative VISA status of a
// failed resource manager, search or allocation. Every VISA object it opens is
// closed before it returns.
int FindVISAinstruments();
