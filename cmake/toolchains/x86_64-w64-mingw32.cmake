# Windows x86-64, built with Debian's MinGW-w64 cross compiler and its POSIX
# threads (g++-mingw-w64-x86-64-posix), and run, for the tests, under Wine
# (wine, and on Debian 12 wine64 for 64-bit programs):
#   cmake --preset mingw
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEROES_TARGET_TRIPLE x86_64-w64-mingw32)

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
