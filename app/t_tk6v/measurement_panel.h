#pragma once
// The measurement page PP, and the range ring and relay switch CP shares with it.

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
