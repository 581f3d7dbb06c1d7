# GoogleTest and tk6v_test, for the folders of tests/. Included only while
# BUILD_TESTING is on; TK6V_TESTS_FOUND tells whether the tests can be built.
#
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
  set(TK6V_TESTS_FOUND ON)
else()
  # A build of the program alone needs no GoogleTest: without it the tests are
  # left out, with a word, instead of failing the configuration.
  find_package(GTest)
  set(TK6V_TESTS_FOUND ${GTest_FOUND})
  if(NOT GTest_FOUND)
    message(WARNING "GoogleTest not found: the tests are not built. Install libgtest-dev and "
      "libgmock-dev for them, or configure with -DBUILD_TESTING=OFF.")
    return()
  endif()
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
      # One value a property: the discovery script splits a list into words.
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endfunction()
