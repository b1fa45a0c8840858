# The Windows packages, made by CPack (`cpack` in the build folder) from one install tree:
#  - a zip holding one folder with qmUSB.dll, its import library qmUSB.lib, qmusb.def, qmusb.h,
#    README-Windows.txt, the INF files of this folder (qm520-usb.inf binds WinUSB to the
#    controllers), and the updater with its two files and qm520.exe when they are built;
#  - an NSIS installer (makensis, Debian's nsis; our own script in nsis/) that puts the same
#    files into Program Files\QM520-USB, adds a Start-menu folder with the updater and the
#    README, and an uninstaller that takes away what it installed (never the user's firmware
#    files). Silent: setup.exe /S [/D=FOLDER], and Uninstall.exe /S.
# Every Windows install rule puts its files at the top of that folder (DESTINATION .), where
# the updater finds the DLL and its files.
# README-Windows.txt goes out with CR LF line ends, which Notepad before Windows 10 1809 needs
# (it shows a file of LF ends as one line); the sources keep LF like every other text.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README-Windows.txt ${QM520_OUT_DIR}/README-Windows.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${QM520_OUT_DIR}/README-Windows.txt DESTINATION .)
# Beside the programs in the build too, where the Windows tests read it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/qm520-usb.inf ${QM520_OUT_DIR}/qm520-usb.inf COPYONLY)

# The INF files that bind a driver to the controller, whichever are in packaging/windows.
file(GLOB QM520_WINDOWS_INF_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.inf)
if(QM520_WINDOWS_INF_FILES)
  install(FILES ${QM520_WINDOWS_INF_FILES} DESTINATION .)
endif()
set_property(GLOBAL PROPERTY QM520_WINDOWS_INF_FILES ${QM520_WINDOWS_INF_FILES})

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QM520_WINDOWS_FLAVOUR win64)
else()
  set(QM520_WINDOWS_FLAVOUR win32)
endif()
set(CPACK_PACKAGE_NAME qm520)
set(CPACK_PACKAGE_VENDOR "Vantrel, LLC")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "QM520-USB controller library, firmware updater and command line")
set(CPACK_PACKAGE_FILE_NAME qm520-${PROJECT_VERSION}-${QM520_WINDOWS_FLAVOUR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The binaries go without their debug information.
set(CPACK_STRIP_FILES ON)

find_program(QM520_MAKENSIS makensis)
set(CPACK_GENERATOR ZIP)
if(QM520_MAKENSIS)
  list(APPEND CPACK_GENERATOR NSIS)
else()
  message(WARNING "makensis not found (Debian's nsis, tools/setup-windows.sh): the installer is not made")
endif()
# The installer's folder and its key in the registry, the same for each architecture (the
# installer, a 32-bit program either way, keeps its keys in the registry's 32-bit view): one
# install of either replaces the other, as both hold the same programs; the installer first
# runs the uninstaller of the one it finds, in place, without asking.
set(CPACK_PACKAGE_INSTALL_DIRECTORY QM520-USB)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY QM520-USB)
# The installer's title, the Start-menu folder and the name in the list of installed programs
# (which shows the version apart).
set(CPACK_NSIS_PACKAGE_NAME QM520-USB)
set(CPACK_NSIS_DISPLAY_NAME QM520-USB)
if(QM520_WINDOWS_FLAVOUR STREQUAL win64)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
endif()
# The installer script is our own (nsis/NSIS.template.in, found through CMAKE_MODULE_PATH):
# a Unicode script that keeps the user's firmware files through every install, upgrade and
# uninstall, refuses to replace running programs, and writes the uninstall entry's documented
# fields. nsis/staging.cmake prepares the staged files for it.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/nsis/staging.cmake)
set(CPACK_QM520_FLAVOUR ${QM520_WINDOWS_FLAVOUR})
# The firmware files earlier releases installed ("size:FNV-1a hash" of their stand-in
# Vend_Ax.hex and of QM520I2.iic, 1.0.0.1 of the CPack-made installer): an install may replace
# such a file, an uninstall remove it; every other file of those names is the user's. Installs
# of this script record what they put in place, so a changed helper needs no entry here.
set(CPACK_QM520_EARLIER_FIRMWARE "126:3581F2E6 256:8AC40290")
# The values reach CPack as written here (quotes and backslashes of the NSIS commands included).
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
