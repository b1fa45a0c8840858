# Builds the helper: cmake -DSDCC= -DPACKIHX= -DSOURCE_DIR= -DWORK_DIR= -DOUTPUT= -P build_helper.cmake
# The registers come from firmware/fx2, which all our firmware for the chip shares.
# Code and data in the FX2's 16 KiB of RAM: code from 0, variables from 0x3000. Nothing of the
# build's time or place goes into the output, so every build gives the same file.
set(units helper eeprom)
file(MAKE_DIRECTORY ${WORK_DIR})
set(objects)
foreach(unit ${units})
  execute_process(COMMAND ${SDCC} -mmcs51 -I${SOURCE_DIR}/../fx2 -c ${SOURCE_DIR}/${unit}.c -o ${WORK_DIR}/${unit}.rel
    RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "sdcc failed on ${unit}.c")
  endif()
  list(APPEND objects ${WORK_DIR}/${unit}.rel)
endforeach()
execute_process(COMMAND ${SDCC} -mmcs51 --code-size 0x3000 --xram-loc 0x3000 --xram-size 0x800
    ${objects} -o ${WORK_DIR}/helper.ihx RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "sdcc could not link the helper")
endif()
execute_process(COMMAND ${PACKIHX} ${WORK_DIR}/helper.ihx OUTPUT_FILE ${OUTPUT}
  ERROR_QUIET RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "packihx failed")
endif()
# With -DCOMPARE_WITH=FILE: the build fails unless its output equals FILE byte for byte.
if(COMPARE_WITH)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMPARE_WITH} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${OUTPUT} differs from ${COMPARE_WITH}")
  endif()
  message(STATUS "${OUTPUT} equals ${COMPARE_WITH}")
endif()
