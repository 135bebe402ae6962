# zeroes_link: how zeroes is linked. The whole cost of the program is its
# start-up, and a static executable starts with no dynamic loader. Non-PIE
# (-static, not -static-pie), because a static PIE relocates itself at every
# start, and address randomisation protects nothing in a program that reads no
# input. A configure-time check decides; where the link fails it falls back to
# a dynamic one.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
include(SupportedFlags)

option(ZEROES_STATIC "Link zeroes statically where the toolchain can" ON)

set(ZEROES_LINKS_STATICALLY OFF)
if(ZEROES_STATIC AND NOT ZEROES_SANITIZE AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT MSVC)
  set(CMAKE_REQUIRED_FLAGS -fno-pie)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  if(ZEROES_CXX_STDLIB)
    string(APPEND CMAKE_REQUIRED_FLAGS " -stdlib=${ZEROES_CXX_STDLIB}")
    list(APPEND CMAKE_REQUIRED_LINK_OPTIONS -stdlib=${ZEROES_CXX_STDLIB})
  endif()
  check_cxx_source_compiles("#include <iostream>\nint main() { std::cout << 0; }"
    ZEROES_STATIC_LINK_WORKS)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(ZEROES_STATIC_LINK_WORKS)
    set(ZEROES_LINKS_STATICALLY ON)
  else()
    message(WARNING "zeroes: a static link fails with this toolchain (on Debian it needs "
                    "libc6-dev and libstdc++-12-dev); linking dynamically instead")
  endif()
endif()
message(STATUS "zeroes: static link ${ZEROES_LINKS_STATICALLY}")

add_library(zeroes_link INTERFACE)
if(ZEROES_LINKS_STATICALLY)
  target_compile_options(zeroes_link INTERFACE -fno-pie)
  target_link_options(zeroes_link INTERFACE -static)
  # Dropping the parts of the C++ runtime nothing calls keeps fewer pages to map.
  zeroes_supported_link_options(zeroes_link LINKER:--gc-sections)
endif()
