#pragma once
// Callback of the self-test button of MP, bound by the panel resource; it answers 0.

extern "C" {
int Selftest(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
