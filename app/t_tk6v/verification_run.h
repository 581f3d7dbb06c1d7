#pragma once
// The pieces of the verification run that its checks share: one function a
// check, the operator's entry popups, and the two ways a run ends.

#include <cstddef>

#include "visa.h"

// writeProt's result for a check that was not carried out.
inline constexpr int kCheckNotDone = -1;

// While checks 4 and 8 run the module: 25 µs a sample, one conversion summed.
inline constexpr double kCheckSamplePeriod = 2.5e-05;
inline constexpr ViInt16 kCheckSumCount = 1;

// Shows the entry popup modally and serves the operator until it is closed;
// true when it was left with "Ввести". The flag is cleared for the next popup.
bool operatorConfirms(int popup);

// True when the driver's status lets the check go on (a warning does); a
// failure is already on the status line.
bool driverOk(ViStatus status);

// End normally: SAMPLE_P of MP back to its default, then result.
int endRun(int result);
// A driver call failed: the input relay opened and both switches at "выкл"
// (when a module is open), SAMPLE_P back to its default, kCheckNotDone.
int failRun();

// Ends the text in a buffer of size bytes with one line end, cutting the text
// where both would not fit.
void withLineEnd(char* text, std::size_t size);

// The checks, each writing its section into the protocol.
int checkInsulationFromCrate();     // 1
int checkInsulationBetweenInputs(); // 2
int checkMainCharacteristics();     // 3
int checkSupplyPower();             // 4
int checkSamplePeriod();            // 8
