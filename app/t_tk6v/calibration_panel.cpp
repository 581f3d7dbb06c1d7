#include "app/t_tk6v/calibration_panel.h"

int calibrPoint(int, int, int, void*, int, int) {
    return 0;
}

int inputVal(int, int, int, void*, int, int) {
    return 0;
}

int readEEPROM(int, int, int, void*, int, int) {
    return 0;
}

int writeEEPROM(int, int, int, void*, int, int) {
    return 0;
}

int resetCf(int, int, int, void*, int, int) {
    return 0;
}
