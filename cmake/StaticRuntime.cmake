# What a statically linked zeroes holds of the libraries it is linked with, for
# the packages' copyright file and Built-Using field:
#   ZEROES_RUNTIME_PARTS  for each library "name|copyright holder|licence|archive...",
#                         the licence a file in packaging/licences
#   ZEROES_BUILT_USING    the Debian source packages of those archives, with
#                         their versions, read from dpkg where the build runs on
#                         Debian; empty elsewhere and for a dynamic link.
include_guard(GLOBAL)

set(ZEROES_RUNTIME_PARTS "")
set(ZEROES_BUILT_USING "")
if(NOT ZEROES_LINKS_STATICALLY)
  return()
endif()

set(fsf "Free Software Foundation, Inc.")
if(WIN32)
  list(APPEND ZEROES_RUNTIME_PARTS "the MinGW-w64 runtime and winpthreads\
|the mingw-w64 project and others|mingw-w64|libmingw32.a|libmingwex.a|libwinpthread.a")
else()
  list(APPEND ZEROES_RUNTIME_PARTS "the GNU C Library|${fsf} and others|lgpl-2.1|libc.a")
endif()
if(ZEROES_CXX_STDLIB STREQUAL "libc++")
  list(APPEND ZEROES_RUNTIME_PARTS "LLVM's libc++ and libc++abi|the LLVM project contributors\
|apache-2.0-llvm-exception|libc++.a|libc++abi.a")
else()
  list(APPEND ZEROES_RUNTIME_PARTS "GCC's libstdc++|${fsf}|gpl-3-gcc-exception|libstdc++.a")
endif()
list(APPEND ZEROES_RUNTIME_PARTS "GCC's libgcc|${fsf}|gpl-3-gcc-exception|libgcc.a|libgcc_eh.a")
if(WIN32)
  list(APPEND ZEROES_RUNTIME_PARTS "GCC's libssp|${fsf}|gpl-3-gcc-exception|libssp.a")
endif()

find_program(ZEROES_DPKG_QUERY dpkg-query)
mark_as_advanced(ZEROES_DPKG_QUERY)
if(NOT ZEROES_DPKG_QUERY)
  return()
endif()
set(print_file_name ${CMAKE_CXX_COMPILER})
if(CMAKE_CXX_COMPILER_TARGET)
  list(APPEND print_file_name "${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET}")
endif()
if(ZEROES_CXX_STDLIB)
  list(APPEND print_file_name -stdlib=${ZEROES_CXX_STDLIB})
endif()
set(sources "")
foreach(part IN LISTS ZEROES_RUNTIME_PARTS)
  string(REPLACE "|" ";" fields "${part}")
  list(SUBLIST fields 3 -1 archives)
  foreach(archive IN LISTS archives)
    execute_process(COMMAND ${print_file_name} -print-file-name=${archive}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      continue()
    endif()
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND ${ZEROES_DPKG_QUERY} --search "${path}"
                    OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT owner MATCHES "^([^:, ]+)")
      continue()
    endif()
    execute_process(COMMAND ${ZEROES_DPKG_QUERY} --show
                            "--showformat=\${source:Package} (= \${source:Version})"
                            "${CMAKE_MATCH_1}"
                    OUTPUT_VARIABLE source RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND source)
      list(APPEND sources "${source}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
list(JOIN sources ", " ZEROES_BUILT_USING)
message(STATUS "zeroes: the static link holds code of ${ZEROES_BUILT_USING}")
