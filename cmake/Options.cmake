# Every option of the build, in one place; the modules read them and declare
# none of their own. docs/platforms.md lists them. The cross presets also set
# ZEROES_ARCH and ZEROES_CROSS_CLANG, which the toolchain files
# (cmake/toolchains/linux-cross.cmake, and mingw-w64.cmake for ZEROES_ARCH)
# read before the project starts.
include_guard(GLOBAL)

option(ZEROES_STATIC "Link zeroes statically where the toolchain can" ON)
option(ZEROES_STARTUP_LAYOUT "Link the static release with lld's start-up layout, where there is one" ON)
set(layouts ${PROJECT_SOURCE_DIR}/cmake/layouts)
set(ZEROES_STARTUP_LAYOUTS ${layouts} CACHE PATH
  "Where the start-up layouts are (startup/generate points it elsewhere while it makes them)")
mark_as_advanced(ZEROES_STARTUP_LAYOUTS)
# A build configured when the layouts were in startup/layouts keeps that path
# in its cache, where there are none now: it would quietly link without them.
if(ZEROES_STARTUP_LAYOUTS STREQUAL "${PROJECT_SOURCE_DIR}/startup/layouts")
  set_property(CACHE ZEROES_STARTUP_LAYOUTS PROPERTY VALUE ${layouts})
endif()
set(ZEROES_SANITIZE "" CACHE STRING
  "Sanitizers to build zeroes and its tests with, e.g. address,undefined")
set(ZEROES_CXX_STDLIB "" CACHE STRING
  "Standard library for zeroes: empty for the compiler's default, or e.g. libc++")
set(ZEROES_MAINTAINER "zeroes packager <packager@example.invalid>" CACHE STRING
  "Who publishes the packages, as \"Name <address>\"; the default is a placeholder")
set(ZEROES_HOMEPAGE "https://example.invalid/zeroes" CACHE STRING
  "Where the packages say the program lives; the default is a placeholder")
set(ZEROES_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest's source, used where no installed GoogleTest fits")
set(ZEROES_PRESET "" CACHE STRING
  "The preset this build was configured with, which the bill of materials names so that the release can be rebuilt (CMakePresets.json sets it)")
mark_as_advanced(ZEROES_PRESET)
