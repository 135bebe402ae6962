# zeroes_link: how zeroes is linked. The whole cost of the program is its
# start-up, and a static executable starts with no dynamic loader. On Linux
# non-PIE (-static, not -static-pie), because a static PIE relocates itself at
# every start, and address randomisation protects nothing in a program that
# reads no input. On Windows static too, so that the executable needs no DLL
# but the system's. A configure-time check decides; where the link fails it
# falls back to a dynamic one. A WebAssembly module holds what it links, and
# a release's sheds its names and the producers' (wasm-ld --strip-all), which
# no runtime reads.
#   In:  ZEROES_STATIC, ZEROES_SANITIZE, ZEROES_CXX_STDLIB (Options.cmake)
#   Out: ZEROES_DRIVER                  the compiler driver with the options that
#                                       choose the target and the C++ library
#        ZEROES_LINKS_STATICALLY        whether the link is static
#        ZEROES_STATIC_COMPILE_OPTIONS  what a static link compiles with and
#        ZEROES_STATIC_LINK_OPTIONS     links with (set even where it fails)
#        ZEROES_DRIVER_FILES            the directory the driver takes start
#                                       files (and ld.lld) from first; Linux only
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
include(SupportedFlags)

# The compiler driver with the options that choose the target and the standard
# library, for asking it where its files are (-print-file-name=...).
set(ZEROES_DRIVER ${CMAKE_CXX_COMPILER})
if(CMAKE_CXX_COMPILER_TARGET)
  list(APPEND ZEROES_DRIVER "${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET}")
endif()
if(ZEROES_CXX_STDLIB)
  list(APPEND ZEROES_DRIVER -stdlib=${ZEROES_CXX_STDLIB})
endif()

set(ZEROES_LINKS_STATICALLY OFF)
set(ZEROES_STATIC_COMPILE_OPTIONS "")
set(ZEROES_STATIC_LINK_OPTIONS -static)
set(ZEROES_DRIVER_FILES "")
if(ZEROES_STATIC AND NOT ZEROES_SANITIZE AND NOT MSVC
   AND CMAKE_SYSTEM_NAME MATCHES "^(Linux|Windows)$")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # Where the compiler applies it: Clang compiles MIPS's 64-bit ABI (N64) as
    # position-independent code only, and says that it ignores -fno-pie.
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_FLAGS -Werror)
    check_cxx_compiler_flag(-fno-pie ZEROES_HAS_FLAG__fno_pie)
    cmake_pop_check_state()
    if(ZEROES_HAS_FLAG__fno_pie)
      set(ZEROES_STATIC_COMPILE_OPTIONS -fno-pie)
    endif()
    # With -static the drivers link crtbeginT.o, which registers the unwind
    # tables with the unwinder as the program starts; since GCC 13 the unwinder
    # sorts every entry of them then, which is most of a run's instructions.
    # crtbegin.o registers nothing and leaves the unwinder to find the tables
    # through the PT_GNU_EH_FRAME header when an exception is thrown, which
    # --eh-frame-hdr gives a static link too. The drivers look for start files
    # in -B directories first, so one whose crtbeginT.o is crtbegin.o makes
    # them link that, each with its own start files otherwise.
    set(ZEROES_DRIVER_FILES ${PROJECT_BINARY_DIR}/driver-files)
    file(MAKE_DIRECTORY ${ZEROES_DRIVER_FILES})
    list(APPEND ZEROES_STATIC_LINK_OPTIONS -B${ZEROES_DRIVER_FILES}/)
    execute_process(COMMAND ${ZEROES_DRIVER} -print-file-name=crtbegin.o
                    OUTPUT_VARIABLE crtbegin OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${crtbegin}" AND EXISTS "${crtbegin}")
      file(CREATE_LINK "${crtbegin}" ${ZEROES_DRIVER_FILES}/crtbeginT.o SYMBOLIC)
      list(APPEND ZEROES_STATIC_LINK_OPTIONS LINKER:--eh-frame-hdr)
    endif()
  endif()
  zeroes_check_link(ZEROES_STATIC_LINK_WORKS static_error
    COMPILE_OPTIONS ${ZEROES_STATIC_COMPILE_OPTIONS} LINK_OPTIONS ${ZEROES_STATIC_LINK_OPTIONS})
  if(ZEROES_STATIC_LINK_WORKS)
    set(ZEROES_LINKS_STATICALLY ON)
  else()
    message(WARNING "zeroes: a static link fails with this toolchain (${static_error}; on "
                    "Debian it needs libc6-dev and the compiler's libstdc++-dev); "
                    "linking dynamically instead")
  endif()
endif()
if(WASI)
  set(ZEROES_LINKS_STATICALLY ON)
  set(ZEROES_STATIC_LINK_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:LINKER:--strip-all>")
endif()
message(STATUS "zeroes: static link ${ZEROES_LINKS_STATICALLY}")

add_library(zeroes_link INTERFACE)
if(ZEROES_LINKS_STATICALLY)
  target_compile_options(zeroes_link INTERFACE ${ZEROES_STATIC_COMPILE_OPTIONS})
  target_link_options(zeroes_link INTERFACE ${ZEROES_STATIC_LINK_OPTIONS})
  # Dropping the parts of the C++ runtime nothing calls keeps fewer pages to map.
  zeroes_supported_link_options(zeroes_link LINKER:--gc-sections)
endif()
