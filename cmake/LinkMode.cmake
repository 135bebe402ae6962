# zeroes_link: how zeroes is linked. The whole cost of the program is its
# start-up, and a static executable starts with no dynamic loader. On Linux
# non-PIE (-static, not -static-pie), because a static PIE relocates itself at
# every start, and address randomisation protects nothing in a program that
# reads no input. On Windows static too, so that the executable needs no DLL
# but the system's. A configure-time check decides; where the link fails it
# falls back to a dynamic one.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
include(SupportedFlags)

option(ZEROES_STATIC "Link zeroes statically where the toolchain can" ON)

set(ZEROES_LINKS_STATICALLY OFF)
if(ZEROES_STATIC AND NOT ZEROES_SANITIZE AND NOT MSVC
   AND CMAKE_SYSTEM_NAME MATCHES "^(Linux|Windows)$")
  set(static_compile_options "")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(static_compile_options -fno-pie)
  endif()
  # The check compiles and links as zeroes does, with its standard library.
  set(static_check_flags ${static_compile_options})
  set(static_check_link_options -static)
  if(ZEROES_CXX_STDLIB)
    list(APPEND static_check_flags -stdlib=${ZEROES_CXX_STDLIB})
    list(APPEND static_check_link_options -stdlib=${ZEROES_CXX_STDLIB})
  endif()
  list(JOIN static_check_flags " " static_check_flags)
  set(static_check_source "#include <iostream>\nint main() { std::cout << 0; }")
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_FLAGS "${static_check_flags}")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${static_check_link_options})
  check_cxx_source_compiles("${static_check_source}" ZEROES_STATIC_LINK_WORKS)
  cmake_pop_check_state()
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
  target_compile_options(zeroes_link INTERFACE ${static_compile_options})
  target_link_options(zeroes_link INTERFACE -static)
  # Dropping the parts of the C++ runtime nothing calls keeps fewer pages to map.
  zeroes_supported_link_options(zeroes_link LINKER:--gc-sections)
endif()

# zeroes_startup_layout: on this kind of machine start-up time is page faults,
# one for each page of data and each 64 KiB window of code a run touches, and
# the start-up code and data of the C and C++ libraries lie scattered over the
# image. lld, given the functions and data objects one run touches
# (cmake/startup-order.txt, written by bench/startup-order) and a few
# placements (cmake/startup-layout.ld), packs them into a few pages. Symbols
# the toolchain does not have are ignored quietly, so a stale file costs speed,
# never a build.
set(ZEROES_SYMBOL_ORDER ${PROJECT_SOURCE_DIR}/cmake/startup-order.txt CACHE FILEPATH
  "Symbol-ordering file for lld in the static link; empty for the default layout")
set(ZEROES_STARTUP_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/startup-layout.ld)

add_library(zeroes_startup_layout INTERFACE)
set(ZEROES_ORDERS_STARTUP OFF)
if(ZEROES_LINKS_STATICALLY AND ZEROES_SYMBOL_ORDER AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The script moves the global offset table among the sections made read-only
  # after relocation, which it is one of only with immediate binding.
  set(layout_options -fuse-ld=lld "LINKER:--symbol-ordering-file=${ZEROES_SYMBOL_ORDER}"
                     LINKER:--no-warn-symbol-ordering "LINKER:-T,${ZEROES_STARTUP_SCRIPT}"
                     LINKER:-z,relro LINKER:-z,now)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_FLAGS "${static_check_flags}")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${static_check_link_options} ${layout_options})
  check_cxx_source_compiles("${static_check_source}" ZEROES_LLD_ORDERS_SYMBOLS)
  cmake_pop_check_state()
  if(ZEROES_LLD_ORDERS_SYMBOLS)
    set(ZEROES_ORDERS_STARTUP ON)
    target_link_options(zeroes_startup_layout INTERFACE ${layout_options})
  else()
    message(STATUS "zeroes: cannot link with lld and a symbol-ordering file (Debian: lld); "
                   "linking with the default layout")
  endif()
endif()
message(STATUS "zeroes: start-up symbols ordered by lld ${ZEROES_ORDERS_STARTUP}")
