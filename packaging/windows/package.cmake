# The Windows package, a zip made by CPack (`cpack` in the build folder): one folder with
# qmUSB.dll, its import library qmUSB.lib, qmusb.def, qmusb.h, README-Windows.txt, the INF that
# binds WinUSB to the controllers (qm520-usb.inf), and the updater with its two files when it
# is built. Every Windows install rule puts its files at
# the top of that folder (DESTINATION .), where the updater finds the DLL and its files.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README-Windows.txt ${CMAKE_CURRENT_LIST_DIR}/qm520-usb.inf
        DESTINATION .)
# Beside the programs in the build too, where the Windows tests read it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/qm520-usb.inf ${QM520_OUT_DIR}/qm520-usb.inf COPYONLY)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QM520_WINDOWS_FLAVOUR win64)
else()
  set(QM520_WINDOWS_FLAVOUR win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qm520)
set(CPACK_PACKAGE_VENDOR "Vantrel, LLC")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME qm520-${PROJECT_VERSION}-${QM520_WINDOWS_FLAVOUR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The binaries go without their debug information.
set(CPACK_STRIP_FILES ON)
include(CPack)
