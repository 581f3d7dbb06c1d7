#pragma once
// The check-log module: 16 protocol slots, each a CHLP panel whose LOG box
// shows every message and, when it could be opened, a protocol file that
// receives the same Windows-1251 bytes. The program uses slot 1 only.

#include <cstdarg>

inline constexpr int kChlpSlots = 16;
// One formatted message, terminator included, must fit in this many bytes.
inline constexpr int kChlpMessageSize = 1024;

// Loads a CHLP panel for the slot, opens fileName for appending and writes
// the title. 0, or -1 when the panel could not be loaded.
int SetupChlp(const char* uirFile, int slot, const char* title, int channels, const char* fileName);
// Shows the slot's panel, first giving it newTitle when that is not null.
void DisplayChlp(int slot, const char* newTitle);
// Closes the slot's file and discards its panel.
void DiscardChlp(int slot);
// Writes header, then a result table per channel of the block, then "\n".
void DoChlp(int slot, const char* header, const double* samples, int n, double nominal, const double* permErr);

// Formats a message and writes it to the slot's file and LOG box.
void WriteLOG(int slot, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Judges one channel of a block against nominal and permErr: 1 fails, 0 passes.
int ChkDeviation(const double* samples, int n, int stride, int channel, double nominal, double permErr,
                 double* mean, double* maxDev, double* limitPct, double* sysPct, double* maxPct, int* digits);

// The panel resource binds these by name, with the platform's C linkage.
extern "C" {
int chlpCB(int panel, int event, void* callbackData, int eventData1, int eventData2);
int chlpvalOK(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int chlpvalClose(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int chlpStart(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int chlpClose(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
