# The updater on Windows: Qm520FirmwareUpdate.exe on the Win32 backend, with its menus, string
# table and icons as real resources generated from the same tables the Linux build reads, its
# VERSIONINFO from version_data.h, and qmQuery bound from qmUSB.dll by ordinal 2 alone.
include(${PROJECT_SOURCE_DIR}/cmake/host_tool.cmake)

# The resource script of the tables in res/resources.cpp, and the icon files it names.
qm520_add_host_tool(qm_make_resource_script SOURCES
  platform/ui/common/make_resource_script.cpp
  platform/ui/common/afx_resource_script.cpp
  platform/ui/common/afx_resources.cpp
  updater/res/resources.cpp
  HEADERS
  platform/ui/common/afx_resource_script.h
  platform/ui/common/afx_resources.h
  platform/ui/common/afx_types.h
  updater/resource.h
  updater/res/about_icon.xpm
  updater/res/main_icon.xpm)
set(QM520_UPDATER_RESOURCE_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(QM520_UPDATER_RESOURCE_SCRIPT ${QM520_UPDATER_RESOURCE_DIR}/updater_resources.rc)
add_custom_command(OUTPUT ${QM520_UPDATER_RESOURCE_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QM520_UPDATER_RESOURCE_DIR}
  COMMAND ${qm_make_resource_script_PATH} ${QM520_UPDATER_RESOURCE_SCRIPT} ${QM520_UPDATER_RESOURCE_DIR}
  DEPENDS ${qm_make_resource_script_PATH}
  COMMENT "Writing the updater's resource script"
  VERBATIM)
add_custom_target(qm_updater_resource_script DEPENDS ${QM520_UPDATER_RESOURCE_SCRIPT})
set_source_files_properties(res/Qm520FirmwareUpdate.rc PROPERTIES
  OBJECT_DEPENDS "${QM520_UPDATER_RESOURCE_SCRIPT};${CMAKE_CURRENT_SOURCE_DIR}/res/version_data.h")

# The one import of qmUSB.dll: qmQuery, by ordinal only.
set(QM520_QMUSB_QUERY_IMPORT ${CMAKE_CURRENT_BINARY_DIR}/libqmusb_query.a)
add_custom_command(OUTPUT ${QM520_QMUSB_QUERY_IMPORT}
  COMMAND ${CMAKE_DLLTOOL} -d ${CMAKE_CURRENT_SOURCE_DIR}/qmusb_query.def -l ${QM520_QMUSB_QUERY_IMPORT}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qmusb_query.def
  COMMENT "Making the ordinal-only import library of qmQuery"
  VERBATIM)
add_custom_target(qm_qmusb_query_import DEPENDS ${QM520_QMUSB_QUERY_IMPORT})
add_library(qm_qmusb_query INTERFACE)
target_link_libraries(qm_qmusb_query INTERFACE ${QM520_QMUSB_QUERY_IMPORT})
add_dependencies(qm_qmusb_query qm_qmusb_query_import)

# The application's resources and its import of qmQuery.
target_sources(qm_updater_app PRIVATE res/Qm520FirmwareUpdate.rc)
add_dependencies(qm_updater_app qm_updater_resource_script)
target_include_directories(qm_updater_app PRIVATE ${QM520_UPDATER_RESOURCE_DIR})
target_link_libraries(qm_updater_app PUBLIC qm_qmusb_query)

add_executable(Qm520FirmwareUpdate WIN32)
include(${PROJECT_SOURCE_DIR}/packaging/windows/manifest.cmake)
qm520_add_manifest(Qm520FirmwareUpdate "QM520-USB firmware updater")
target_link_libraries(Qm520FirmwareUpdate PRIVATE qm_updater_app qmui_main)
# qmUSB.dll is loaded from beside the program.
add_dependencies(Qm520FirmwareUpdate qmusb qm_shipped_files)
install(TARGETS Qm520FirmwareUpdate RUNTIME DESTINATION .)
