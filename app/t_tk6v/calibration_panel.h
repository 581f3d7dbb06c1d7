#pragma once
// Callbacks of the calibration page CP, bound by the panel resource; each answers 0.

extern "C" {
int calibrPoint(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int inputVal(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int readEEPROM(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int writeEEPROM(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int resetCf(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
