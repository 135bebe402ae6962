# What a statically linked zeroes holds of the libraries it is linked with, for
# the packages' copyright file and Built-Using field, one row a library:
#   zeroes_runtime_part(NAME <name> HOLDER <copyright holder> LICENCE <file in
#                       packaging/licences> ARCHIVES <archive>...)
# gives the lists ZEROES_RUNTIME_NAMES, ZEROES_RUNTIME_HOLDERS and
# ZEROES_RUNTIME_LICENCES (an entry a library) and ZEROES_RUNTIME_ARCHIVES (the
# archives' paths, as the compiler finds them). The link depends on the
# archives, and before every link packaging/built-using.cmake writes
# ZEROES_BUILT_USING_FILE, the Debian source packages of those archives with
# their versions (empty where there is no dpkg), so that a package made of the
# binary names what it holds. Empty for a dynamic link.
#   In: ZEROES_DRIVER, ZEROES_LINKS_STATICALLY and the target zeroes_link
#       (LinkMode.cmake); ZEROES_CXX_STDLIB (Options.cmake)
include_guard(GLOBAL)

set(ZEROES_RUNTIME_NAMES "")
set(ZEROES_RUNTIME_HOLDERS "")
set(ZEROES_RUNTIME_LICENCES "")
set(ZEROES_RUNTIME_ARCHIVES "")
set(ZEROES_BUILT_USING_FILE ${PROJECT_BINARY_DIR}/built-using.txt)
if(NOT ZEROES_LINKS_STATICALLY)
  return()
endif()

macro(zeroes_runtime_part)
  cmake_parse_arguments(part "" "NAME;HOLDER;LICENCE" "ARCHIVES" ${ARGN})
  list(APPEND ZEROES_RUNTIME_NAMES "${part_NAME}")
  list(APPEND ZEROES_RUNTIME_HOLDERS "${part_HOLDER}")
  list(APPEND ZEROES_RUNTIME_LICENCES "${part_LICENCE}")
  foreach(archive IN LISTS part_ARCHIVES)
    execute_process(COMMAND ${ZEROES_DRIVER} -print-file-name=${archive}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      file(REAL_PATH "${path}" path)
      list(APPEND ZEROES_RUNTIME_ARCHIVES "${path}")
    endif()
  endforeach()
endmacro()

set(fsf "Free Software Foundation, Inc.")
if(WIN32)
  zeroes_runtime_part(NAME "the MinGW-w64 runtime and winpthreads"
    HOLDER "the mingw-w64 project and others" LICENCE mingw-w64
    ARCHIVES libmingw32.a libmingwex.a libwinpthread.a)
else()
  zeroes_runtime_part(NAME "the GNU C Library" HOLDER "${fsf} and others" LICENCE lgpl-2.1
    ARCHIVES libc.a)
endif()
if(ZEROES_CXX_STDLIB STREQUAL "libc++")
  zeroes_runtime_part(NAME "LLVM's libc++ and libc++abi" HOLDER "the LLVM project contributors"
    LICENCE apache-2.0-llvm-exception ARCHIVES libc++.a libc++abi.a)
else()
  zeroes_runtime_part(NAME "GCC's libstdc++" HOLDER "${fsf}" LICENCE gpl-3-gcc-exception
    ARCHIVES libstdc++.a)
endif()
zeroes_runtime_part(NAME "GCC's libgcc" HOLDER "${fsf}" LICENCE gpl-3-gcc-exception
  ARCHIVES libgcc.a libgcc_eh.a)
if(WIN32)
  zeroes_runtime_part(NAME "GCC's libssp" HOLDER "${fsf}" LICENCE gpl-3-gcc-exception
    ARCHIVES libssp.a)
endif()

# A newer archive links the program again; so does one whose package changed
# version (an upgrade may leave an archive older than the program).
set_property(TARGET zeroes_link APPEND PROPERTY INTERFACE_LINK_DEPENDS
  ${ZEROES_RUNTIME_ARCHIVES} ${ZEROES_BUILT_USING_FILE})
find_program(ZEROES_DPKG_QUERY dpkg-query)
mark_as_advanced(ZEROES_DPKG_QUERY)
set(archives_file ${PROJECT_BINARY_DIR}/runtime-archives.txt)
list(JOIN ZEROES_RUNTIME_ARCHIVES "\n" archives)
file(WRITE ${archives_file} "${archives}\n")
set(built_using_command ${CMAKE_COMMAND} "-DDPKG_QUERY=${ZEROES_DPKG_QUERY}"
  -DARCHIVES=${archives_file} -DOUTPUT=${ZEROES_BUILT_USING_FILE}
  -P ${PROJECT_SOURCE_DIR}/packaging/built-using.cmake)
add_custom_target(zeroes_built_using COMMAND ${built_using_command}
  BYPRODUCTS ${ZEROES_BUILT_USING_FILE} VERBATIM
  COMMENT "Reading the versions of the static runtime's packages")
add_dependencies(zeroes_link zeroes_built_using)
execute_process(COMMAND ${built_using_command})
file(READ ${ZEROES_BUILT_USING_FILE} built_using)
if(built_using)
  message(STATUS "zeroes: the static link holds code of ${built_using}")
endif()
