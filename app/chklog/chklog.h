#pragma once
// The check-log module: 16 protocol slots, each a CHLP panel whose LOG box
// shows every message and, when it could be opened, a protocol file that
// receives the same Windows-1251 bytes. The program uses slot 1 only.

#include <cstdarg>

inline constexpr int kChlpSlots = 16;
// One formatted message, terminator included, must fit in this many bytes.
inline constexpr int kChlpMessageSize = 1024;
// Longest slot title kept, terminator excluded.
inline constexpr int kChlpTitleLength = 255;

// Called by the start button of a check-log panel with the slot and its hook data.
using ChlpStartHook = void (*)(int slot, void* hookData);

struct ChlpSlot {
    int panel = 0; // CHLP panel; 0 while free, negative when loading it failed
    int file = 0;  // protocol file; positive while open, -1 when it could not be opened, 0 while free
    char title[kChlpTitleLength + 1] = {};
    ChlpStartHook startHook = nullptr;
    void* hookData = nullptr;
    int accepted = 0;
};

extern ChlpSlot chlpSlots[kChlpSlots];
// Values per sample in a result table; set by each slot set-up.
extern int chlpChannels;

// Loads a CHLP panel for the slot, opens fileName for appending and writes
// the title. 0, or -1 when the panel could not be loaded.
int SetupChlp(const char* uirFile, int slot, const char* title, int channels, const char* fileName);
// Shows the slot's panel, first giving it newTitle when that is not null.
void DisplayChlp(int slot, const char* newTitle);
// Closes the slot's file and discards its panel.
void DiscardChlp(int slot);
// Writes header, then a result table per channel of the block, then "\n".
void DoChlp(int slot, const char* header, const double* samples, int n, double nominal, const double* permErr);

// Hears of the first failed write to a slot's protocol file since it was
// opened: the slot, its Windows-1251 file name and the errno. Later failures of
// the same opening are not told again; the messages still reach the LOG box.
using ChlpWriteFailureHook = void (*)(int slot, const char* fileName, int error);
// Null: nobody is told.
void SetChlpWriteFailureHook(ChlpWriteFailureHook hook);

// Formats a message and writes it to the slot's file and LOG box. A message
// longer than kChlpMessageSize - 1 bytes is cut to that length.
void WriteLOG(int slot, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Judges one channel of a block against nominal and permErr: 1 fails, 0 passes.
// With a nominal of 0 the channel is judged by its largest absolute deviation
// against permErr and the per-cent results are NaN (undefined). A block with a
// NaN reading fails, its mean and deviations NaN.
int ChkDeviation(const double* samples, int n, int stride, int channel, double nominal, double permErr, double* mean,
                 double* maxDev, double* limitPct, double* sysPct, double* maxPct, int* digits);

// The panel resource binds these by name, with the platform's C linkage.
extern "C" {
int chlpCB(int panel, int event, void* callbackData, int eventData1, int eventData2);
int chlpvalOK(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int chlpvalClose(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int chlpStart(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int chlpClose(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
