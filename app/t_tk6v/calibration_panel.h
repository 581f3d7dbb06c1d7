#pragma once
// The calibration page CP: one gain coefficient per channel, range and
// polarity from a known input voltage, shown in TABLE and stored in the
// module's EEPROM.

// The range code a point of this voltage is measured on: 1 up to 0.1 V, 2 up
// to 1 V, 3 above (by magnitude).
int rangeForVoltage(double volts);

// Puts back on the status line why the last EEPROM read loaded nothing, when it
// loaded nothing; the opening of a module calls it once its panel is filled,
// which clears the line.
void restateEepromRefusal();

// The image the last EEPROM read gave, as it came (a blank EEPROM's too), or
// null when that read failed.
const void* eepromImageRead();

// Callbacks bound by the panel resource; each answers 0.
extern "C" {
int calibrPoint(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int inputVal(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int readEEPROM(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int writeEEPROM(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int resetCf(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
}
