#pragma once
// The check-log window CHLP: its panel callback, bound by the panel resource; it answers 0.

extern "C" {
int chlpCB(int panel, int event, void* callbackData, int eventData1, int eventData2);
}
