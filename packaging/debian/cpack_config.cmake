# Read by cpack before it makes the packages (CPACK_PROJECT_CONFIG_FILE): the dependencies of
# the packages that CPack's own library handling leaves alone (debian.cmake says why), from
# dpkg-shlibdeps over the files the build made, which are the files these packages get.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# dpkg-shlibdeps wants a source package's debian/control; an empty one does.
file(MAKE_DIRECTORY ${CPACK_QM520_SHLIBDEPS_DIR}/debian)
file(WRITE ${CPACK_QM520_SHLIBDEPS_DIR}/debian/control "")
foreach(component IN LISTS CPACK_QM520_SHLIBDEPS_COMPONENTS)
  set(files ${CPACK_QM520_${component}_FILES})
  # Our own libraries (libqmusb.so.1 needs libqmafx.so.1) are in no installed package: found
  # in the build folder and left out, as the package that needs them names them itself. Where
  # libqmusb1 is installed, it is found there: no package depends on itself (-x).
  list(GET files 0 first)
  get_filename_component(folder ${first} DIRECTORY)
  execute_process(
    COMMAND dpkg-shlibdeps -O --ignore-missing-info -l${folder} -x${CPACK_DEBIAN_${component}_PACKAGE_NAME} ${files}
    WORKING_DIRECTORY ${CPACK_QM520_SHLIBDEPS_DIR}
    OUTPUT_VARIABLE substvars
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT substvars MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${files}: ${errors}")
  endif()
  set(depends ${CPACK_DEBIAN_${component}_PACKAGE_DEPENDS} ${CMAKE_MATCH_1})
  list(JOIN depends ", " CPACK_DEBIAN_${component}_PACKAGE_DEPENDS)
endforeach()
