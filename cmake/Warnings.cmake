# zeroes_warnings: the warnings everything the project compiles itself is held to.
# They are errors where CMAKE_COMPILE_WARNING_AS_ERROR is on (CMake 3.24 and
# later): in the dev preset and in CI, never in the build a user runs, where a
# newer compiler's new warning must not stop the build.
include_guard(GLOBAL)
include(SupportedFlags)

add_library(zeroes_warnings INTERFACE)
if(NOT MSVC)
  zeroes_supported_compile_options(zeroes_warnings
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
endif()
