#pragma once
// Callbacks of the verification page TP and its entry popups P1, P2 and VP, bound by the panel resource; each answers 0.

extern "C" {
int chTest(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int input(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int vpOk(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CancelVP(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
