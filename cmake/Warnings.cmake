# zeroes_warnings: the warnings everything the project compiles itself is held to.
include_guard(GLOBAL)
include(SupportedFlags)

option(ZEROES_WERROR "Treat compiler warnings as errors" ON)

add_library(zeroes_warnings INTERFACE)
if(NOT MSVC)
  zeroes_supported_compile_options(zeroes_warnings
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
  if(ZEROES_WERROR)
    zeroes_supported_compile_options(zeroes_warnings -Werror)
  endif()
endif()
