#include "app/t_tk6v/selftest_panel.h"

int Selftest(int, int, int, void*, int, int) {
    return 0;
}
