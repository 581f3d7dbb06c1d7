#pragma once
// Application-wide state of the bench program: one instance each, living for
// the whole run. Written by start-up, the mezzanine selection and the panel
// callbacks, all on the one thread of the program.

#include <cstddef>
#include <cstdint>

#include "visa.h"
#include "math/coefficient_image.h"

// Handles of the panels loaded at start-up, and the tab control of MP.
struct AppPanels {
    int st = 0;
    int about = 0;
    int exitPopup = 0;
    int p1 = 0;
    int p2 = 0;
    int vp = 0;
    int mp = 0;
    int tab = 0; // control id of the tab control on mp
    int cp = 0;  // calibration page
    int pp = 0;  // measurement page
    int tp = 0;  // verification page
};

inline constexpr std::size_t kLogFileNameSize = 260;
inline constexpr std::size_t kTitleSize = 256;
inline constexpr int kCarrierSlots = 4;
// Channels of the module: the coefficient image's count.
using tk6v::coeff::kChannels;
// Type code of a carrier slot that holds the ТК6В module.
inline constexpr int kMezzanineTk6v = 1;

extern AppPanels panels;
extern ViSession baseSession;      // the opened carrier, 0 = none
extern ViSession mezSession;       // the open driver session, 0 = none
extern int mezonin[kCarrierSlots]; // module type code per carrier slot 1..4
extern double msgTime;             // Timer() of the last message on the status line
extern std::int16_t exitRequest;   // the operator pressed MP_EXIT
extern std::int16_t quitFlag;      // the operator confirmed the exit
extern char logFileName[kLogFileNameSize];
extern char protTitle[kTitleSize];
extern char mezTitle[kTitleSize];
extern std::uint16_t crateLA;
extern std::uint16_t slotNum;
extern double inputU;
extern double permErrCh[kChannels];
extern int testType;
extern int vpConfirmed;
extern bool pointMeasured; // START measured a calibration point not entered yet

// Puts every item above back to its value at program start (panel handles included).
void resetAppState();
