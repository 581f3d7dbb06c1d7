// tk6v-bench: look at and drive the simulated bench while the program runs. It
// opens the same bench and state file as the program (TK6V_SIM_BENCH,
// TK6V_SIM_STATE, or --bench/--state), changes the state file, and the program
// takes the change over at its next acquisition start.

#include "sim/bench/bench.h"
#include "tools/tk6v-bench/commands.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tk6v::benchtool::run(args, std::cout, std::cerr);
}
