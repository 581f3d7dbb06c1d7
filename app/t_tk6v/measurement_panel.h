#pragma once
// The measurement page PP, and the range ring and relay switch CP shares with it.

// The panel resource the protocol window is loaded from, and the one
// protocol slot the program uses.
inline constexpr const char* kUirFile = "t_tk6v.uir";
inline constexpr int kLogSlot = 1;
// One measurement: a block of 100 samples, one every 0.2 ms, read after the
// input has settled for a second.
inline constexpr int kBlockSamples = 100;
inline constexpr double kSamplePeriod = 0.0002;
inline constexpr double kSettleSeconds = 1.0;

// Permissible absolute error of a range code, in volts (0 for a code the ring
// never offers).
double permErrDiap(int rangeCode);

// Applies the range of DIAP of the panel to the module and the permissible errors; 0.
int updateData(int panel);
// Shows value on RELE_SWITCH of both CP and PP (display only).
void SetReleSwitch(int value);

// The panel resource binds these by name, with the platform's C linkage.
extern "C" {
int startTest(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int changeDiap(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int releSwitch(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int showLog(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int selFName(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
