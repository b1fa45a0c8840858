# Shared part of the mingw-w64 cross toolchains: Debian's -posix compilers (their thread model
# gives std::mutex and std::thread), and the compiler's own runtime linked in statically so that
# the programs and the library need only Windows' own DLLs.
# Set QM520_MINGW_TRIPLET before including this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

set(CMAKE_C_COMPILER ${QM520_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QM520_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QM520_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${QM520_MINGW_TRIPLET}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${QM520_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into each binary; the import libraries of Windows' own
# DLLs stay import libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
