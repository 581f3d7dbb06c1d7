# The Debian package tk6v (scripts/package): the install tree as one package,
# installed where the build was configured to install (/usr for the package).
# Its Depends are those dpkg-shlibdeps finds in the programs (Qt 6, the C++
# run time) and the parts Qt loads by name at run time; the PostgreSQL driver
# is only recommended, since the records go to SQLite unless a server is named.
set(TK6V_PACKAGE_MAINTAINER "ТК6В bench program <tk6v@localhost>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tk6v)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TK6V_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ТК6В bench program: self-test, calibration and verification")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Stripping would change the math library and so break its embedded checksum.
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The synopsis is the summary above; CPack indents these lines as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[p_tk6v tests, calibrates and verifies the ТК6В module, a four-channel
voltage meter (0.1 V, 1 V, 10 V) on a mezzanine of a VXI carrier or a
carrier box, through VISA and the carrier maker's library, or on the
simulated bench it carries. It writes the verification protocol and keeps
each module's history in SQLite or PostgreSQL.

The package holds p_tk6v, the math library libvortk6v_math.so with its
header, and the tools tk6v-records (histories and certificates), tk6v-bench
(drives the simulated bench) and tk6v-crc (embedded checksums).]=])
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own library: a shlibs entry and the loader cache trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/math)
# Qt's SQLite driver for the records; the fonts the panels are laid out in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
include(CPack)
