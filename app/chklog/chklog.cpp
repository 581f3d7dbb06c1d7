#include "app/chklog/chklog.h"

int SetupChlp(const char*, int, const char*, int, const char*) {
    return 0;
}

void DisplayChlp(int, const char*) {}

void DiscardChlp(int) {}

void DoChlp(int, const char*, const double*, int, double, const double*) {}

void WriteLOG(int, const char*, ...) {}

int ChkDeviation(const double*, int, int, int, double, double, double*, double*, double*, double*, double*,
                 int*) {
    return 0;
}

int chlpCB(int, int, void*, int, int) {
    return 0;
}

int chlpvalOK(int, int, int, void*, int, int) {
    return 0;
}

int chlpvalClose(int, int, int, void*, int, int) {
    return 0;
}

int chlpStart(int, int, int, void*, int, int) {
    return 0;
}

int chlpClose(int, int, int, void*, int, int) {
    return 0;
}
