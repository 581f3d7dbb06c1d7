#pragma once
// The verification page TP and its entry popups P1, P2 and VP.

// Runs the check testType selects and writes its protocol section: negative
// when the check was not carried out, else 0 or more.
int writeProt();

// The panel resource binds these by name, with the platform's C linkage.
extern "C" {
int chTest(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int input(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int vpOk(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CancelVP(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
