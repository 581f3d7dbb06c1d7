/*
 * Hands the command-line arguments, without the program name, to crc_tool::run as UTF-8 and
 * returns its exit code.
 */
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tk6v-crc/crc_tool.h"

#if defined(_WIN32)

#include <windows.h>

// The wide arguments as UTF-8, whatever the machine's ANSI code page is.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> utf8;
    for (int i = 1; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        // The size counts the closing zero, which pop_back() removes. A failed conversion gives
        // one character here, so pop_back() leaves an empty argument.
        std::string arg(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), size, nullptr, nullptr);
        arg.pop_back();
        utf8.push_back(std::move(arg));
    }
    // Views are taken once utf8 has stopped growing, since growth moves its strings.
    const std::vector<std::string_view> args(utf8.begin(), utf8.end());
    return tk6v::crc_tool::run(args, std::cout, std::cerr);
}

#else

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return tk6v::crc_tool::run(args, std::cout, std::cerr);
}

#endif
