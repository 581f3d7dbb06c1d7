# Cross-build for 64-bit Windows with Debian's mingw-w64 (its POSIX-thread
# variant, which GoogleTest needs) and the tests run under Wine:
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# scripts/windows installs the packages, starts Wine's server and runs the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TK6V_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TK6V_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TK6V_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TK6V_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TK6V_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread linked in: a built file imports only
# KERNEL32.dll and msvcrt.dll, besides the system libraries it calls itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Built programs (the checksum stamping, test discovery, the tests) run under
# Wine, through a wrapper that keeps them in the build's own Wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)

# Headers-only packages of the host that the Windows build uses.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "")
