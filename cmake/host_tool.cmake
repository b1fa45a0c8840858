# Small tools that a cross build runs on the build machine itself (they turn the program's data
# into files the target's tools read), compiled with the build machine's own C++ compiler.
find_program(QM520_HOST_CXX NAMES c++ g++ REQUIRED)

# qm520_add_host_tool(NAME SOURCES file... [HEADERS file...]): builds
# ${CMAKE_CURRENT_BINARY_DIR}/NAME from sources given relative to the project's top folder, again
# when one of them or of the headers changes, and sets NAME_PATH to it.
function(qm520_add_host_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;HEADERS")
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  list(TRANSFORM ARG_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE headers)
  set(tool ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${tool}
    COMMAND ${QM520_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -I${PROJECT_SOURCE_DIR} ${sources} -o ${tool}
    DEPENDS ${sources} ${headers}
    COMMENT "Building ${name} for the build machine"
    VERBATIM)
  set(${name}_PATH ${tool} PARENT_SCOPE)
endfunction()
