#pragma once
// Panels the program makes in code rather than loads from its resource (the
// procedure window, the manual calibrator's prompt, the session's start):
// one way to make them, name their controls for the operator driver and the
// tests, and wait for an answer to one shown as a popup.

#include "platform/ui/ui.h"

namespace tk6v::codepanel {

// A top-level panel centred on the screen, grey and of a fixed size, with its
// constant name; negative on failure.
int newPanel(const char* title, const char* constantName, int height, int width);

// A control with its constant name and width, and its height when height > 0.
int addControl(int panel, int style, const char* name, const char* label, int top, int left, int width, int height = 0);
// A command button that calls handler when committed.
int addButton(int panel, const char* name, const char* label, int top, int left, int width, int height,
              CtrlCallbackPtr handler);

// True while the panel has not been discarded.
bool exists(int panel);

// Shows panel as a modal popup and delivers events until answered is set or
// the panel is no longer visible.
void waitForAnswer(int panel, const bool& answered);

} // namespace tk6v::codepanel
