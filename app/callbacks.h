#pragma once
// The one table of the callbacks that the panel resource binds by name.

#include "platform/ui/ui.h"

extern const CallbackBinding kCallbacks[];
extern const int kCallbackCount;

// Hands the table to the panel run time; its status.
int registerProgramCallbacks();
