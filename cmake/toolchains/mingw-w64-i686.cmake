# 32-bit Windows, the controller software's own platform: cmake -DCMAKE_TOOLCHAIN_FILE=<this>.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QM520_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
