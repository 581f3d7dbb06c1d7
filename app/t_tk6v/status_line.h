#pragma once
// The status line of the main panel (ERROR_MESSAGE of MP): errors in red and
// warnings in yellow through checkErr, information texts in white. Every
// message stands at least one second before a success or another information
// text may replace it.

#include "visa.h"

inline constexpr unsigned kErrorColor = 0xFF0000;
inline constexpr unsigned kWarningColor = 0xFFFF00;
inline constexpr unsigned kInfoColor = 0xFFFFFF;
// How long a message stands before a success clears it, in seconds.
inline constexpr double kMessageHoldSeconds = 1.0;
inline constexpr int kStatusTextSize = 256;

// Shows the message of a non-zero status (an error or warning replaces what
// stands there at once); a success clears the line once the last message has
// stood its second. Turns the busy cursor off. Returns status unchanged.
ViStatus checkErr(ViStatus status);

// An information text: shown in white only when more than the hold time has
// passed since the last message, else dropped.
void showInfo(const char* text);

// An information text that must not be lost: shown like showInfo, or, while a
// message still stands its hold time, as soon as that time is over, unless
// another message has come in meanwhile.
void showInfoAfterHold(const char* text);

// An action the program refused, or a failure of its own (the protocol file
// cannot be written), for a reason other than a status: shown at once in red,
// like an error, and it sets msgTime.
void showRefusal(const char* text);

// A warning of the program's own (not a status): shown at once in yellow, and
// it sets msgTime.
void showWarning(const char* text);

// An information text in white whatever stands there, leaving msgTime alone.
void showInfoUnheld(const char* text);

// How many errors and refusals were shown since start: a caller running a
// page's action sees by it whether the action failed, and reads the reason on
// the line (ERROR_MESSAGE of MP).
unsigned long statusFailures();
