// tk6v-bench: look at and drive the simulated bench while the program runs. It
// opens the same bench and state file as the program (TK6V_SIM_BENCH,
// TK6V_SIM_STATE, or --bench/--state), changes the state file, and the program
// takes the change over at its next acquisition start.

#include "platform/cli/command_line.h"
#include "tools/tk6v-bench/command_line.h"

#include <iostream>

int main(int argc, char** argv) {
    return tk6v::benchtool::runCommandLine(tk6v::cli::argumentsOf(argc, argv), std::cout, std::cerr);
}
