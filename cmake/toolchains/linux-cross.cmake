# Linux on another architecture, built with Debian's cross compiler for it
# (g++-<triple>) or with Clang and that compiler's libraries, and run, for the
# tests, under user-mode emulation (qemu-user), or natively where this machine
# runs the architecture's programs itself (i386 on x86-64). The architecture
# is ZEROES_ARCH, a Debian architecture name from ../architectures, and
# ZEROES_CROSS_CLANG chooses Clang:
#   cmake --preset armhf        cmake --preset armhf-clang
set(CMAKE_SYSTEM_NAME Linux)
# The configure checks' projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEROES_ARCH ZEROES_CROSS_CLANG)

include(${CMAKE_CURRENT_LIST_DIR}/../ArchitectureTable.cmake)
zeroes_architecture_table(arch NAME "${ZEROES_ARCH}")
set(CMAKE_SYSTEM_PROCESSOR ${arch_${ZEROES_ARCH}_PROCESSOR})
set(ZEROES_TARGET_TRIPLE ${arch_${ZEROES_ARCH}_TRIPLE})
set(zeroes_emulator ${arch_${ZEROES_ARCH}_EMULATOR})

if(ZEROES_CROSS_CLANG)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${ZEROES_TARGET_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${ZEROES_TARGET_TRIPLE})
elseif(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_C_COMPILER ${ZEROES_TARGET_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${ZEROES_TARGET_TRIPLE}-g++)
endif()

# The target's own binutils strip and read what its linker wrote: Clang's
# (llvm-objcopy 14) cannot edit every executable GNU ld writes for riscv64.
find_program(CMAKE_STRIP ${ZEROES_TARGET_TRIPLE}-strip)
find_program(CMAKE_OBJCOPY ${ZEROES_TARGET_TRIPLE}-objcopy)
find_program(CMAKE_READELF ${ZEROES_TARGET_TRIPLE}-readelf)

# The target's C library and its headers; programs come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEROES_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator runs the target's programs, with -L to find the target's dynamic
# loader and libraries for the test runner; an x86-64 kernel runs i386
# programs itself, so the tests run them natively. (startup/generate traces
# runs under the emulator on every architecture.)
find_program(ZEROES_QEMU_${ZEROES_ARCH} ${zeroes_emulator}
             DOC "Runs ${ZEROES_ARCH} programs on the build machine (Debian: qemu-user)")
set(ZEROES_TARGET_RUNS_HERE OFF)
set(ZEROES_QEMU_COMMAND "")
if(ZEROES_QEMU_${ZEROES_ARCH})
  set(ZEROES_QEMU_COMMAND ${ZEROES_QEMU_${ZEROES_ARCH}} -L /usr/${ZEROES_TARGET_TRIPLE})
endif()
cmake_host_system_information(RESULT host_processor QUERY OS_PLATFORM)
if(ZEROES_ARCH STREQUAL "i386" AND host_processor STREQUAL "x86_64")
  set(ZEROES_TARGET_RUNS_HERE ON)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEROES_QEMU_COMMAND})
endif()
