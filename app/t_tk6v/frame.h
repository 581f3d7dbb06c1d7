#pragma once
// The frame of p_tk6v: start-up, the event loop, the exit confirmation and
// shutdown, and the callbacks of the main panel, the about box and the exit popup.

#include <optional>
#include <string>

// Initialises the run time, loads the panels, builds the tab pages, discovers
// the carriers, lets the operator pick one and opens it, and fills the about
// panel. backend is the word of --backend when given. 0, or -1 (after one line
// on standard error saying why) when the backend, the run time or a panel cannot
// be had.
int startUp(int argc, char** argv, const std::optional<std::string>& backend = std::nullopt);

// One pass of the main loop: the pending events (waiting for one when none is
// pending), then the exit request, then the quit test. False once the operator
// has confirmed the exit.
bool mainLoopPass();
void mainLoop();

// Closes the driver session and the carrier and releases the panels.
void shutDown();

// The whole program: start-up, main loop, shutdown. main's result.
int runTk6v(int argc, char** argv, const std::optional<std::string>& backend = std::nullopt);

// Puts up the exit confirmation and clears the request.
void exitCalibr();

// The panel resource binds these by name, with the platform's C linkage.
extern "C" {
int mp_exit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int exit_yes(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int exit_no(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int aboutCB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int closeP(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int closeSp(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int okCB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
