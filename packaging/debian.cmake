# Debian packages of the install, made by CPack (cpack -G DEB in the build folder):
#   qm520      the library (with its header and pkg-config file), the qm520 command, the
#              updater with its files, the udev rule, the desktop entry, icon and manual pages;
#   qm520-emu  the emulated controller, to try the programs without hardware (and for CI);
#   python3-qmusb  the Python package qmusb.
# Dependencies come from dpkg-shlibdeps; files land under /usr.
set(QM520_PACKAGE_CONTACT "Vantrel QM520 maintainers <qm520@vantrel.example>"
    CACHE STRING "Maintainer of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qm520)
set(CPACK_PACKAGE_VENDOR "Vantrel, LLC.")
set(CPACK_PACKAGE_CONTACT "${QM520_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL qm520 emulator python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_QM520_PACKAGE_NAME qm520)
# The libraries get a shlibs file and the trigger that runs ldconfig.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_QM520_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_COMPONENT_QM520_DESCRIPTION
  "Library, command line and firmware updater for QM520-USB controllers
Host software for the QM520-USB positioning controller (EZ-USB FX2):
libqmusb.so.1 with its header and pkg-config file, the qm520 command for
scripts and terminals, and Qm520FirmwareUpdate, the dialog program that
replaces the controller's firmware. The udev rule gives the logged-in user
access to the controller.")

set(CPACK_DEBIAN_EMULATOR_PACKAGE_NAME qm520-emu)
# The runner starts programs with umockdev's preload library, which no program file names.
set(CPACK_DEBIAN_EMULATOR_PACKAGE_DEPENDS umockdev)
set(CPACK_COMPONENT_EMULATOR_DESCRIPTION
  "Emulated QM520-USB controllers to run programs against
The runner attaches emulated QM520-USB controllers (the FX2 chip, the helper
firmware and the controller's firmware) to any program through umockdev, with
faults on demand, so that the library, the qm520 command, the updater and
scripts can be tried without hardware.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-qmusb)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/python3-qmusb/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/python3-qmusb/prerm)
# ctypes loads libqmusb.so.1 by name, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.9), qm520 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
  "Python package for QM520-USB controllers (qmusb)
The package qmusb drives QM520-USB positioning controllers from Python through
libqmusb.so.1 (ctypes, standard library only): one method per library call,
results as Python values, an exception with the library's result code and
message for a failed command, and a list of the attached controllers.")

# Each package's copyright file and changelog, where Debian's policy wants them.
string(TIMESTAMP QM520_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component qm520 emulator python)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(folder ${CMAKE_BINARY_DIR}/packaging/doc/${CPACK_DEBIAN_PACKAGE_NAME})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${folder}/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${folder}/changelog COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${folder}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_PACKAGE_NAME}
          COMPONENT ${component})
endforeach()
unset(CPACK_DEBIAN_PACKAGE_NAME)

include(CPack)
