# Debian packages of the install, made by CPack (cpack -G DEB in the build folder), split as
# Debian splits a library:
#   libqmusb1      the shared libraries libqmusb.so.1 and libqmafx.so.1 (named after the soname);
#   libqmusb-dev   what builds against the library: the header, the libqmusb.so link and the
#                  pkg-config file;
#   qm520          the qm520 command, the updater with its helper firmware (no controller image:
#                  the sample one is no firmware for a real controller), the udev rule, the
#                  desktop entry, icon and manual pages;
#   qm520-emu      the emulated controller and the sample image it runs, to try the programs
#                  without hardware (and for CI);
#   python3-qmusb  the Python package qmusb.
# Dependencies on other packages come from dpkg-shlibdeps; files land under /usr.
set(QM520_PACKAGE_CONTACT "Vantrel QM520 maintainers <qm520@vantrel.example>"
    CACHE STRING "Maintainer of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qm520)
set(CPACK_PACKAGE_VENDOR "Vantrel, LLC.")
set(CPACK_PACKAGE_CONTACT "${QM520_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packages' revision. Revision 1 is the split: the packages qm520 1.0.0.1 had (no revision)
# held the library, its header and link, which libqmusb1 and libqmusb-dev take over from them.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(QM520_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(QM520_BEFORE_SPLIT "qm520 (<< ${PROJECT_VERSION}-1)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library dev qm520 emulator python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# All five come from one source, as their changelog (debian/changelog.in) says.
set(CPACK_DEBIAN_PACKAGE_SOURCE qm520)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs' own libraries are in libqmusb1, not on this machine: dpkg-shlibdeps finds them
# in the build tree (and leaves them out), and each package names libqmusb1 itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QM520_OUT_DIR})
set(QM520_LIBRARY_DEPENDS "libqmusb1 (= ${QM520_DEB_VERSION})")

# CPack gives a package with files under a folder of /usr/lib maintainer scripts that call
# ldconfig; dpkg's ldconfig trigger does that job (as debhelper's packages have it). So CPack's
# library handling is off for libqmusb1 and qm520-emu (its preload library lies in
# /usr/lib/qm520): their dependencies come from dpkg-shlibdeps over the files the build made,
# when cpack runs (debian/cpack_config.cmake), and libqmusb1's shlibs file and trigger are ours.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian/cpack_config.cmake)
set(CPACK_QM520_SHLIBDEPS_DIR ${CMAKE_BINARY_DIR}/packaging/shlibdeps)
set(CPACK_QM520_SHLIBDEPS_COMPONENTS LIBRARY EMULATOR)
set(CPACK_QM520_LIBRARY_FILES ${QM520_OUT_DIR}/libqmusb.so.1 ${QM520_OUT_DIR}/libqmafx.so.1)
set(CPACK_QM520_EMULATOR_FILES ${QM520_OUT_DIR}/qm520-emu ${QM520_OUT_DIR}/libqm520-emu-uevent.so)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libqmusb1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_BREAKS "${QM520_BEFORE_SPLIT}")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_REPLACES "${QM520_BEFORE_SPLIT}")
set(QM520_SHLIBS_FILE ${CMAKE_BINARY_DIR}/packaging/debian/shlibs)
file(WRITE ${QM520_SHLIBS_FILE}
  "libqmusb 1 libqmusb1 (>= ${PROJECT_VERSION})\nlibqmafx 1 libqmusb1 (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${QM520_SHLIBS_FILE} ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/libqmusb1.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME libqmusb1 COMPONENT library)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "Command library for QM520-USB controllers
The shared library libqmusb.so.1 sends the QM520-USB positioning controller
(EZ-USB FX2) its commands: open a controller, query its firmware, move it,
read and write its EEPROM, each call with a result code and a message for a
failed command. Programs link it; Python reaches it through python3-qmusb.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqmusb-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${QM520_LIBRARY_DEPENDS}")
set(CPACK_DEBIAN_DEV_PACKAGE_BREAKS "${QM520_BEFORE_SPLIT}")
set(CPACK_DEBIAN_DEV_PACKAGE_REPLACES "${QM520_BEFORE_SPLIT}")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Command library for QM520-USB controllers (development files)
The header qmusb.h, the link libqmusb.so for the linker and the pkg-config
file qmusb.pc, to build programs against libqmusb.so.1 (pkg-config --cflags
--libs qmusb), and the export list qmusb.def of the Windows build.")

set(CPACK_DEBIAN_QM520_PACKAGE_NAME qm520)
set(CPACK_DEBIAN_QM520_PACKAGE_DEPENDS "${QM520_LIBRARY_DEPENDS}")
set(CPACK_COMPONENT_QM520_DESCRIPTION
  "Command line and firmware updater for QM520-USB controllers
Host programs for the QM520-USB positioning controller (EZ-USB FX2): the
qm520 command for scripts and terminals, and Qm520FirmwareUpdate, the dialog
program that replaces the controller's firmware, with the helper firmware it
loads. The controller's image comes from the controller's maker: none ships.
The udev rule gives the logged-in user access to the controller.")

set(CPACK_DEBIAN_EMULATOR_PACKAGE_NAME qm520-emu)
set(CPACK_DEBIAN_EMULATOR_PACKAGE_SHLIBDEPS OFF)
# The runner starts programs with umockdev's preload library, which no program file names.
set(CPACK_DEBIAN_EMULATOR_PACKAGE_DEPENDS umockdev)
set(CPACK_COMPONENT_EMULATOR_DESCRIPTION
  "Emulated QM520-USB controllers to run programs against
The runner attaches emulated QM520-USB controllers (the FX2 chip, the helper
firmware and the controller's firmware) to any program through umockdev, with
faults on demand, so that the library, the qm520 command, the updater and
scripts can be tried without hardware; with the sample image it runs,
/usr/share/qm520-emu/QM520I2.iic, for emulated controllers only.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-qmusb)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/python3-qmusb/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/python3-qmusb/prerm)
# ctypes loads libqmusb.so.1 by name, which dpkg-shlibdeps cannot see. The udev rule that gives
# the user access to a real controller comes with qm520.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.9), libqmusb1 (>= ${QM520_DEB_VERSION})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS qm520)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
  "Python package for QM520-USB controllers (qmusb)
The package qmusb drives QM520-USB positioning controllers from Python through
libqmusb.so.1 (ctypes, standard library only): one method per library call,
results as Python values, an exception with the library's result code and
message for a failed command, and a list of the attached controllers.")

# Each package's copyright file and changelog, where Debian's policy wants them.
string(TIMESTAMP QM520_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(folder ${CMAKE_BINARY_DIR}/packaging/doc/${CPACK_DEBIAN_PACKAGE_NAME})
  # A package with a revision keeps its changelog as changelog.Debian; the entries are the
  # source's, the same in each package.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${folder}/changelog.Debian @ONLY)
  execute_process(COMMAND gzip -9nf ${folder}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${folder}/changelog.Debian.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_PACKAGE_NAME}
          COMPONENT ${component})
endforeach()
unset(CPACK_DEBIAN_PACKAGE_NAME)

include(CPack)
