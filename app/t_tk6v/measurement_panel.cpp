#include "app/t_tk6v/measurement_panel.h"

int updateData(int) {
    return 0;
}

void SetReleSwitch(int) {}

int startTest(int, int, int, void*, int, int) {
    return 0;
}

int changeDiap(int, int, int, void*, int, int) {
    return 0;
}

int releSwitch(int, int, int, void*, int, int) {
    return 0;
}

int showLog(int, int, int, void*, int, int) {
    return 0;
}

int selFName(int, int, int, void*, int, int) {
    return 0;
}
