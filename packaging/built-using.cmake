# Run by the build before zeroes links: writes OUTPUT, the Debian source
# packages of the archives listed in ARCHIVES (one path a line) with their
# versions, as a Built-Using field wants them ("glibc (= 2.36-9), ..."), or
# nothing where DPKG_QUERY is empty. OUTPUT is written only when it changes, so
# that a new version of a package links the program again and nothing else does.
cmake_policy(VERSION 3.20)

set(sources "")
file(STRINGS "${ARCHIVES}" archives)
foreach(archive IN LISTS archives)
  if(NOT DPKG_QUERY)
    break()
  endif()
  execute_process(COMMAND "${DPKG_QUERY}" --search "${archive}"
                  OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT owner MATCHES "^([^:, ]+)")
    continue()
  endif()
  execute_process(COMMAND "${DPKG_QUERY}" --show
                          "--showformat=\${source:Package} (= \${source:Version})" "${CMAKE_MATCH_1}"
                  OUTPUT_VARIABLE source RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND source)
    list(APPEND sources "${source}")
  endif()
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
list(JOIN sources ", " built_using)
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL built_using OR NOT EXISTS "${OUTPUT}")
  file(WRITE "${OUTPUT}" "${built_using}")
endif()
