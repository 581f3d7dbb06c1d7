# The install tree: programs in bin, the math library in lib (on Debian's /usr
# lib/<multiarch>), its header in include, the docs in share/doc/tk6v.
#   cmake --install <build> --prefix <dir>
include(GNUInstallDirs)

# tk6v_install_program(<target> [MATH_LIBRARY]): installs a program into bin.
# One that loads the math library (MATH_LIBRARY) finds it in the lib folder of
# its own install tree ($ORIGIN, so the tree may be moved) or on the loader's
# standard path, never in the build tree: its build run path is replaced on
# install. The others get no run path at all, since a run path CMake can
# replace on install carries an empty entry (the working directory) in the build tree.
function(tk6v_install_program target)
  cmake_parse_arguments(P "MATH_LIBRARY" "" "" ${ARGN})
  if(P_MATH_LIBRARY)
    file(RELATIVE_PATH to_libdir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
