# Flags of the project's own code. Third-party targets never link tk6v_warnings,
# so -Werror stays confined to what we write.
add_library(tk6v_warnings INTERFACE)
target_compile_options(tk6v_warnings INTERFACE -Wall -Wextra -Werror)

if(TK6V_SANITIZE)
  set(TK6V_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${TK6V_SANITIZER_FLAGS})
  add_link_options(${TK6V_SANITIZER_FLAGS})
endif()

# tk6v_test(NAME SOURCES... LIBS ... [PROPERTIES ...]): one GoogleTest
# executable, its cases registered with ctest one by one, each with the test
# properties given. On Windows the math DLL (stamped) is copied beside it,
# where the system's loader looks first.
include(GoogleTest)
if(WIN32)
  # Built from Debian's GoogleTest sources with the cross compiler.
  set(TK6V_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TK6V_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
function(tk6v_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main tk6v_warnings)
  if(WIN32)
    add_dependencies(${name} vortk6v_math)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:vortk6v_math> $<TARGET_FILE_DIR:${name}>)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ${T_PROPERTIES}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endfunction()
