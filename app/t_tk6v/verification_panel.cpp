#include "app/t_tk6v/verification_panel.h"

int writeProt() {
    return 0;
}

int chTest(int, int, int, void*, int, int) {
    return 0;
}

int input(int, int, int, void*, int, int) {
    return 0;
}

int vpOk(int, int, int, void*, int, int) {
    return 0;
}

int CancelVP(int, int, int, void*, int, int) {
    return 0;
}
