#include "app/chklog/chklog.h"

int chlpCB(int, int, void*, int, int) {
    return 0;
}
