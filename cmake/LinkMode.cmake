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
# one for each 64 KiB window of code or read-only data a run touches and for
# each page of data it writes, and the start-up code and data of the C and C++
# libraries lie scattered over the image. lld, given the input sections one run
# touches in the order that packs them best (cmake/startup/<library>.order) and
# the layout script that goes with it (cmake/startup/<library>.ld), both written
# by bench/startup-order for each standard library, packs them into a few pages.
# Symbols the toolchain does not have are ignored quietly, so a stale order
# costs speed, never a build.
option(ZEROES_STARTUP_LAYOUT "Link the static release with lld's start-up layout, where lld is" ON)
option(ZEROES_LINK_MAP "Write the link map bench/startup-order reads (zeroes.map)" OFF)
mark_as_advanced(ZEROES_LINK_MAP)
if(ZEROES_CXX_STDLIB STREQUAL "libc++")
  set(startup_library libc++)
else()
  set(startup_library libstdc++)
endif()
set(ZEROES_SYMBOL_ORDER ${PROJECT_SOURCE_DIR}/cmake/startup/${startup_library}.order)
set(ZEROES_STARTUP_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/startup/${startup_library}.ld)

add_library(zeroes_startup_layout INTERFACE)
set(ZEROES_ORDERS_STARTUP OFF)
if(ZEROES_LINKS_STATICALLY AND ZEROES_STARTUP_LAYOUT AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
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
    if(ZEROES_LINK_MAP)
      # Raw symbol names, as the ordering file needs them; one map per program.
      target_link_options(zeroes_startup_layout INTERFACE LINKER:--no-demangle
        "LINKER:-Map=$<TARGET_PROPERTY:NAME>.map")
    endif()
  else()
    message(STATUS "zeroes: cannot link with lld and a symbol-ordering file (Debian: lld); "
                   "linking with the default layout")
  endif()
endif()
message(STATUS "zeroes: start-up laid out by lld ${ZEROES_ORDERS_STARTUP} (${startup_library})")
