#include <iostream>
#include <string_view>
#include <vector>

#include "tools/tk6v-crc/crc_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return tk6v::crc_tool::run(args, std::cout, std::cerr);
}
