# 64-bit ARM Linux, built with Debian's cross compiler (g++-aarch64-linux-gnu) and
# run, for the tests, under user-mode emulation (qemu-user):
#   cmake --preset aarch64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZEROES_TARGET_TRIPLE aarch64-linux-gnu)

if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${ZEROES_TARGET_TRIPLE}-g++)
endif()

# The target's C library and its headers; programs come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEROES_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L finds the target's dynamic loader and libraries for the test runner.
find_program(ZEROES_QEMU qemu-aarch64 DOC "Runs 64-bit ARM programs on the build machine")
if(ZEROES_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEROES_QEMU} -L /usr/${ZEROES_TARGET_TRIPLE})
endif()
