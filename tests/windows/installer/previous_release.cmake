# A CPack configuration that makes this build's files into the installer the previous release
# made: CMake's own NSIS template, the firmware files among the other files (its uninstaller
# deletes them by name) and that release's settings. Used as cpack --config with the build's
# CPackConfig.cmake in QM520_BUILD_CONFIG.
include(${QM520_BUILD_CONFIG})
set(CPACK_MODULE_PATH "")
get_filename_component(build "${QM520_BUILD_CONFIG}" DIRECTORY)
set(CPACK_QM520_PREVIOUS_IMAGE "${build}/bin/QM520I2.iic")
set(CPACK_QM520_PREVIOUS_HELPER "${CMAKE_CURRENT_LIST_DIR}/previous_release_helper.hex")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/previous_release_image.cmake")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [[DeleteRegKey SHCTX "Software\Vantrel, LLC\QM520-USB"
  DeleteRegKey /ifempty SHCTX "Software\Vantrel, LLC"]])
set(CPACK_PACKAGE_EXECUTABLES Qm520FirmwareUpdate "QM520-USB Firmware Update")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN Qm520FirmwareUpdate.exe)
set(CPACK_NSIS_INSTALLED_ICON_NAME Qm520FirmwareUpdate.exe)
set(CPACK_NSIS_MENU_LINKS README-Windows.txt "QM520-USB README")
