# Windows, built with Debian's MinGW-w64 cross compiler and its POSIX threads
# (g++-mingw-w64-x86-64-posix, g++-mingw-w64-i686-posix), and run, for the
# tests, under Wine. The architecture is ZEROES_ARCH, amd64 (the default) or
# i386, whose processor in ../architectures names the compiler:
#   cmake --preset mingw        cmake --preset mingw-i386
# On Debian 12 Wine runs 64-bit programs with wine64 and 32-bit ones with
# wine32:i386, which needs i386 multiarch (dpkg --add-architecture i386).
set(CMAKE_SYSTEM_NAME Windows)
# The configure checks' projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEROES_ARCH)
if(NOT ZEROES_ARCH)
  set(ZEROES_ARCH amd64)
endif()

if(NOT ZEROES_ARCH MATCHES "^(amd64|i386)$")
  message(FATAL_ERROR "zeroes: ZEROES_ARCH \"${ZEROES_ARCH}\" is not one MinGW-w64 builds for "
                      "(amd64, i386)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../ArchitectureTable.cmake)
zeroes_architecture_table(arch NAME "${ZEROES_ARCH}")
set(CMAKE_SYSTEM_PROCESSOR ${arch_${ZEROES_ARCH}_PROCESSOR})
set(ZEROES_TARGET_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

# C and the resource compiler too: GoogleTest's build enables C, and would
# otherwise fall back to the build machine's compiler.
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_C_COMPILER ${ZEROES_TARGET_TRIPLE}-gcc-posix)
  set(CMAKE_CXX_COMPILER ${ZEROES_TARGET_TRIPLE}-g++-posix)
endif()
set(CMAKE_RC_COMPILER ${ZEROES_TARGET_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEROES_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs the tests, with a prefix of its own in the build directory; the
# script starts Wine's server and boots the prefix once with nothing inherited.
find_program(ZEROES_WINE wine DOC "Runs Windows programs on the build machine")
if(ZEROES_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine)
endif()
