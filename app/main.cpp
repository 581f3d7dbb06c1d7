// p_tk6v: the ТК6В bench program.
#include "app/t_tk6v/frame.h"

int main(int argc, char** argv) {
    return runTk6v(argc, argv);
}
