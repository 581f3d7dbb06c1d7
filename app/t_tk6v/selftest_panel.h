#pragma once
// The self-test window ST and the self-test button of MP that fills it.
// Bound by the panel resource; it answers 0.

extern "C" {
int Selftest(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
