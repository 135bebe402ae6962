# What kind of build this is, named once for the directories that ask:
#   ZEROES_RUNS_NATIVELY     the target's programs run on this machine without
#                            an emulator: a native build, or a cross build for
#                            an architecture this machine runs (i386 on amd64)
#   ZEROES_TOOLS_ARCH        Linux on amd64 or arm64, for which the benchmark's
#                            and the start-up layout's tools are written
#   ZEROES_REFERENCE_BUILD   the one native build that holds the checks which do
#                            not depend on the build (lint, the scripts' cases):
#                            Linux, GCC with its own C++ library, Release, no
#                            sanitizers (the README's, the release and dev
#                            presets)
#   In: ZEROES_TARGET_RUNS_HERE (toolchains/linux-cross.cmake); ZEROES_DEB_ARCH
#       (Architecture.cmake); ZEROES_CXX_STDLIB, ZEROES_SANITIZE (Options.cmake)
include_guard(GLOBAL)

set(ZEROES_RUNS_NATIVELY OFF)
if(NOT CMAKE_CROSSCOMPILING OR ZEROES_TARGET_RUNS_HERE)
  set(ZEROES_RUNS_NATIVELY ON)
endif()
set(ZEROES_TOOLS_ARCH OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND ZEROES_DEB_ARCH MATCHES "^(amd64|arm64)$")
  set(ZEROES_TOOLS_ARCH ON)
endif()
set(ZEROES_REFERENCE_BUILD OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND NOT ZEROES_CXX_STDLIB
   AND NOT ZEROES_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release")
  set(ZEROES_REFERENCE_BUILD ON)
endif()
