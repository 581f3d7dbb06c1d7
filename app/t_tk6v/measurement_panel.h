#pragma once
// Callbacks of the measurement page PP (and the controls CP shares with it), bound by the panel resource; each answers 0.

extern "C" {
int startTest(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int changeDiap(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int releSwitch(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int showLog(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int selFName(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
