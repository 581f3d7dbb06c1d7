#pragma once
// The carrier selection dialog: a small panel made in code, once per run,
// listing every carrier of Instruments by its display text.

#include "app/si/instruments.h"

// Shows the dialog titled title and waits, serving every event of the
// program, until the operator chooses a carrier or cancels. Returns the
// chosen entry of Instruments, or null after a cancel or when there is none
// (the dialog is then not shown).
InstrRecord* SelectInstrument(const char* title);

// Creates the dialog with its buttons and list, hidden; returns its panel handle.
int BuildSI(const char* title);
// Refills the list from Instruments; the number of items.
int SetListInstrs();
// Takes the list's current item as the choice: 0, or -1 when the list is
// empty or its value cannot be read.
int SetCurInstr();

// The dialog's panel and controls, 0 before the first call of SelectInstrument.
struct SiDialog {
    int panel;
    int ok;
    int cancel;
    int list;
};
SiDialog siDialog();
