# The facts file, ZEROES_FACTS_FILE (<build>/facts): what configure found that
# the scripts outside the build read of it (startup/generate, bench/run,
# .ci/windows-i386, .ci/check-source-archive). One fact a line: its
# name, then a space and its value, or the name alone where the value is
# empty. The scripts read it with zeroes_fact (scripts/lib.bash),
# which fails where a fact is missing, and never source it; so that a line is
# always one fact, a value is printable ASCII, and configure stops on any other.
# tests/facts checks that it holds every fact the scripts read.
#   In:  PROJECT_VERSION, CMAKE_CXX_COMPILER, CMAKE_NM; ZEROES_PRESET,
#        ZEROES_CXX_STDLIB (Options.cmake);
#        ZEROES_DEB_ARCH (Architecture.cmake); ZEROES_LLD,
#        ZEROES_STARTUP_TOOLCHAIN, ZEROES_ORDERS_STARTUP, ZEROES_TRACE_EMULATOR
#        (StartupLayout.cmake); ZEROES_WINE_RUNS_32_BIT (tests/CMakeLists.txt)
#   Out: ZEROES_FACTS_FILE
include_guard(GLOBAL)
include(Files)            # zeroes_write_if_changed

set(ZEROES_FACTS_FILE ${PROJECT_BINARY_DIR}/facts)
set(facts "# What configure found, for the scripts: written by cmake/Facts.cmake, read by scripts/lib.bash.\n")
foreach(name IN ITEMS PROJECT_VERSION ZEROES_PRESET ZEROES_DEB_ARCH CMAKE_CXX_COMPILER
                      ZEROES_CXX_STDLIB CMAKE_NM ZEROES_LLD ZEROES_STARTUP_TOOLCHAIN
                      ZEROES_TRACE_EMULATOR)
  set(value "${${name}}")
  if(value MATCHES "-NOTFOUND$")
    set(value "")
  endif()
  if(NOT value MATCHES "^[ -~]*$")
    message(FATAL_ERROR "zeroes: ${name} (\"${value}\") holds other than printable ASCII, "
                        "which the facts file cannot hold")
  endif()
  if(value STREQUAL "")
    string(APPEND facts "${name}\n")
  else()
    string(APPEND facts "${name} ${value}\n")
  endif()
endforeach()
foreach(name IN ITEMS ZEROES_ORDERS_STARTUP ZEROES_WINE_RUNS_32_BIT)
  if(${name})
    string(APPEND facts "${name} ON\n")
  else()
    string(APPEND facts "${name} OFF\n")
  endif()
endforeach()
zeroes_write_if_changed(${ZEROES_FACTS_FILE} "${facts}")
