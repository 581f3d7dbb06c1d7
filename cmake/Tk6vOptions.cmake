# Flags of the project's own code. Third-party targets never link tk6v_warnings,
# so -Werror stays confined to what we write. Warnings are errors in the
# project's own checks (scripts/test, CI), not in every build: a user's or a
# packager's build must not fail on a warning a newer compiler invents.
option(TK6V_WERROR "Treat warnings in the project's own code as errors" OFF)
add_library(tk6v_warnings INTERFACE)
target_compile_options(tk6v_warnings INTERFACE -Wall -Wextra)
if(TK6V_WERROR)
  target_compile_options(tk6v_warnings INTERFACE -Werror)
  # GCC 12 and later warn falsely inside std::string when inlining at -O3
  # (restrict, maybe-uninitialized); in a Release build they stay warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    target_compile_options(tk6v_warnings INTERFACE
      $<$<CONFIG:Release>:-Wno-error=restrict -Wno-error=maybe-uninitialized>)
  endif()
endif()

if(TK6V_SANITIZE OR TK6V_FUZZ)
  set(TK6V_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${TK6V_SANITIZER_FLAGS})
  add_link_options(${TK6V_SANITIZER_FLAGS})
endif()

# The fuzz targets need libFuzzer, which comes with clang: every object gets its
# coverage instrumentation, the targets link the fuzzer's main (fuzz/).
if(TK6V_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TK6V_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
