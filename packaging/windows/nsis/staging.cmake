# Run by CPack after it has installed the package's files into its staging folder and before it
# packs them. For the installer, the firmware files leave the staging folder for a folder
# beside it: the installer script then carries them apart from the programs (it puts them in
# place only where no file of the user's stands) and no uninstaller lists them by name. The
# names of the other files go into an include file (installed_files.nsh) the uninstaller removes
# them by.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
  return()
endif()
set(firmware_dir "${CPACK_TOPLEVEL_DIRECTORY}/firmware")
file(REMOVE_RECURSE "${firmware_dir}")
file(MAKE_DIRECTORY "${firmware_dir}")
foreach(name Vend_Ax.hex QM520I2.iic)
  if(EXISTS "${CPACK_TEMPORARY_DIRECTORY}/${name}")
    file(RENAME "${CPACK_TEMPORARY_DIRECTORY}/${name}" "${firmware_dir}/${name}")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(REMOVE_ITEM folders ${files})
# QmInstalledFiles MACRO: MACRO for each file; for QmRemoveFile, then QmRemoveFolder for each
# folder, deepest first (so that each is empty when its turn comes).
set(text "; The files and folders the installer puts into its folder, written by staging.cmake.\n")
string(APPEND text "!macro QmInstalledFiles FILE_MACRO\n")
list(SORT files)
foreach(file ${files})
  string(REPLACE "/" "\\" file "${file}")
  string(APPEND text "  !insertmacro \${FILE_MACRO} \"${file}\"\n")
endforeach()
list(SORT folders)
list(REVERSE folders)
foreach(folder ${folders})
  string(REPLACE "/" "\\" folder "${folder}")
  string(APPEND text "  !if \"\${FILE_MACRO}\" == \"QmRemoveFile\"\n    !insertmacro QmRemoveFolder \"${folder}\"\n  !endif\n")
endforeach()
string(APPEND text "!macroend\n")
file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/installed_files.nsh" "${text}")
