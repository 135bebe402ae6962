# zeroes_stdlib: the C++ standard library the program is built with. Only the
# program, its unoptimised twin and what is linked as the program is (unwinds,
# the ordered floor) take it; the test runner keeps the compiler's default, so
# that it links against the system's GoogleTest.
#   In: ZEROES_CXX_STDLIB (Options.cmake)
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CMakePushCheckState)

add_library(zeroes_stdlib INTERFACE)
if(ZEROES_CXX_STDLIB)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_LINK_OPTIONS -stdlib=${ZEROES_CXX_STDLIB})
  check_cxx_compiler_flag(-stdlib=${ZEROES_CXX_STDLIB} ZEROES_HAS_STDLIB_${ZEROES_CXX_STDLIB})
  cmake_pop_check_state()
  if(NOT ZEROES_HAS_STDLIB_${ZEROES_CXX_STDLIB})
    message(FATAL_ERROR "zeroes: ${CMAKE_CXX_COMPILER} cannot build with "
                        "-stdlib=${ZEROES_CXX_STDLIB} (on Debian libc++ needs clang, "
                        "libc++-dev and libc++abi-dev)")
  endif()
  # Clang for WASI knows only libc++, and warns that compiling ignores the option.
  if(NOT WASI)
    target_compile_options(zeroes_stdlib INTERFACE -stdlib=${ZEROES_CXX_STDLIB})
  endif()
  target_link_options(zeroes_stdlib INTERFACE -stdlib=${ZEROES_CXX_STDLIB})
endif()
# Debian's libc++ for WASI is built without exceptions: whatever would throw
# (std::string_view::copy out of range, which the program never is) aborts.
if(WASI)
  target_compile_options(zeroes_stdlib INTERFACE -fno-exceptions)
endif()
