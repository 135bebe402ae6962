# package.bom-linker: the linker the bill of materials names is the one the
# build's own link of zeroes runs. The link command CMake wrote
# (CMakeFiles/zeroes.dir/link.txt, its last line: a Windows build's lines
# before it make the archive of the objects it links) runs again in BUILD with
# -Wl,--version, which has the linker say its name and version and stop, and
# the bill's tool of role linker must have that name and version.
#
#   cmake -DBOM=<zeroes.cdx.json> -DBUILD=<build directory> -P bom-linker.cmake
cmake_policy(VERSION 3.20)
file(READ "${BOM}" bom)
include(${CMAKE_CURRENT_LIST_DIR}/../../release/bom-properties.cmake)

set(named "")
string(JSON count LENGTH "${bom}" metadata tools components)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  zeroes_bom_property(role role metadata tools components ${i})
  if(role STREQUAL "linker")
    string(JSON name GET "${bom}" metadata tools components ${i} name)
    string(JSON version GET "${bom}" metadata tools components ${i} version)
    set(named "${name} ${version}")
  endif()
endforeach()

file(STRINGS "${BUILD}/CMakeFiles/zeroes.dir/link.txt" link)
list(GET link -1 link)
set(probe "${BUILD}/bom-linker-probe")
execute_process(COMMAND sh -c "${link} -Wl,--version -o '${probe}'"
                WORKING_DIRECTORY "${BUILD}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(REMOVE "${probe}")
string(REGEX MATCH "(GNU ld [^\n]*|[^\n]*LLD [0-9][^\n]*)" said "${out}\n${err}")
if(said MATCHES "LLD ([0-9]+(\\.[0-9]+)+)")
  set(runs "LLD ${CMAKE_MATCH_1}")
elseif(said MATCHES "^GNU ld .* ([0-9]+(\\.[0-9]+)+)$")
  set(runs "GNU ld ${CMAKE_MATCH_1}")
else()
  message(FATAL_ERROR "the link of zeroes, run with -Wl,--version (status ${status}), named no linker: ${out}${err}")
endif()
if(NOT named STREQUAL runs)
  message(FATAL_ERROR "the bill names the linker \"${named}\"; the link of zeroes runs ${runs} (${said})")
endif()
message(STATUS "the bill's linker, ${named}, is the one the link runs")
