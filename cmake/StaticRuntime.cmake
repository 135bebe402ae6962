# What a statically linked zeroes holds of the libraries it is linked with, for
# the packages' copyright file, their Built-Using field and the bill of
# materials, one row a library:
#   zeroes_runtime_part(NAME <name> COMPONENT <its name in the bill> HOLDER
#                       <copyright holder> LICENCE <file in packaging/licences>
#                       SPDX <licence expression> ARCHIVES <archive>...)
# gives the lists ZEROES_RUNTIME_NAMES, ZEROES_RUNTIME_COMPONENTS,
# ZEROES_RUNTIME_HOLDERS, ZEROES_RUNTIME_LICENCES and ZEROES_RUNTIME_SPDX (an
# entry a library), ZEROES_RUNTIME_ARCHIVES_<component> (its archives' paths,
# as the compiler finds them) and ZEROES_RUNTIME_ARCHIVES (all of them). The
# link depends on the archives, and before every link
# packaging/built-using.cmake writes ZEROES_BUILT_USING_FILE, the Debian source
# packages of those archives with their versions, and ZEROES_RUNTIME_PACKAGES_FILE,
# the package of each archive (both empty where there is no dpkg), so that a
# package made of the binary names what it holds. Empty for a dynamic link.
#   In:  ZEROES_DRIVER, ZEROES_LINKS_STATICALLY and the target zeroes_link
#        (LinkMode.cmake); ZEROES_CXX_STDLIB (Options.cmake)
#   Out: the lists above; ZEROES_BUILT_USING_FILE, ZEROES_RUNTIME_PACKAGES_FILE;
#        ZEROES_RUNTIME_ARCHIVES_FILE (the archives' paths, one a line, which
#        packaging/built-using.cmake reads); ZEROES_DPKG_QUERY (dpkg-query,
#        where there is one)
include_guard(GLOBAL)

set(ZEROES_RUNTIME_NAMES "")
set(ZEROES_RUNTIME_COMPONENTS "")
set(ZEROES_RUNTIME_HOLDERS "")
set(ZEROES_RUNTIME_LICENCES "")
set(ZEROES_RUNTIME_SPDX "")
set(ZEROES_RUNTIME_ARCHIVES "")
set(ZEROES_BUILT_USING_FILE ${PROJECT_BINARY_DIR}/built-using.txt)
set(ZEROES_RUNTIME_PACKAGES_FILE ${PROJECT_BINARY_DIR}/runtime-packages.txt)
set(ZEROES_RUNTIME_ARCHIVES_FILE ${PROJECT_BINARY_DIR}/runtime-archives.txt)
if(NOT ZEROES_LINKS_STATICALLY)
  return()
endif()

macro(zeroes_runtime_part)
  cmake_parse_arguments(part "" "NAME;COMPONENT;HOLDER;LICENCE;SPDX" "ARCHIVES" ${ARGN})
  list(APPEND ZEROES_RUNTIME_NAMES "${part_NAME}")
  list(APPEND ZEROES_RUNTIME_COMPONENTS "${part_COMPONENT}")
  list(APPEND ZEROES_RUNTIME_HOLDERS "${part_HOLDER}")
  list(APPEND ZEROES_RUNTIME_LICENCES "${part_LICENCE}")
  list(APPEND ZEROES_RUNTIME_SPDX "${part_SPDX}")
  set(ZEROES_RUNTIME_ARCHIVES_${part_COMPONENT} "")
  foreach(archive IN LISTS part_ARCHIVES)
    execute_process(COMMAND ${ZEROES_DRIVER} -print-file-name=${archive}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      file(REAL_PATH "${path}" path)
      list(APPEND ZEROES_RUNTIME_ARCHIVES "${path}")
      list(APPEND ZEROES_RUNTIME_ARCHIVES_${part_COMPONENT} "${path}")
    endif()
  endforeach()
endmacro()

set(fsf "Free Software Foundation, Inc.")
set(gcc_runtime "GPL-3.0-or-later WITH GCC-exception-3.1")
if(WIN32)
  # libmsvcrt.a: the import library of Windows' C runtime, msvcrt.dll.
  zeroes_runtime_part(NAME "the MinGW-w64 runtime and winpthreads" COMPONENT mingw-w64
    HOLDER "the mingw-w64 project and others" LICENCE mingw-w64 SPDX "ZPL-2.1 AND MIT"
    ARCHIVES libmingw32.a libmingwex.a libmsvcrt.a libwinpthread.a)
elseif(WASI)
  zeroes_runtime_part(NAME "wasi-libc" COMPONENT wasi-libc
    HOLDER "the wasi-libc contributors, Rich Felker and others (musl)" LICENCE wasi-libc
    SPDX "CC0-1.0 AND MIT AND BSD-2-Clause" ARCHIVES libc.a)
else()
  zeroes_runtime_part(NAME "the GNU C Library" COMPONENT glibc HOLDER "${fsf} and others"
    LICENCE lgpl-2.1 SPDX LGPL-2.1-or-later ARCHIVES libc.a)
endif()
if(ZEROES_CXX_STDLIB STREQUAL "libc++")
  zeroes_runtime_part(NAME "LLVM's libc++" COMPONENT libc++ HOLDER "the LLVM project contributors"
    LICENCE apache-2.0-llvm-exception SPDX "Apache-2.0 WITH LLVM-exception" ARCHIVES libc++.a)
  zeroes_runtime_part(NAME "LLVM's libc++abi" COMPONENT libc++abi
    HOLDER "the LLVM project contributors" LICENCE apache-2.0-llvm-exception
    SPDX "Apache-2.0 WITH LLVM-exception" ARCHIVES libc++abi.a)
else()
  zeroes_runtime_part(NAME "GCC's libstdc++" COMPONENT libstdc++ HOLDER "${fsf}"
    LICENCE gpl-3-gcc-exception SPDX "${gcc_runtime}" ARCHIVES libstdc++.a)
endif()
if(WASI)
  zeroes_runtime_part(NAME "LLVM's compiler-rt builtins" COMPONENT compiler-rt
    HOLDER "the LLVM project contributors" LICENCE apache-2.0-llvm-exception
    SPDX "Apache-2.0 WITH LLVM-exception" ARCHIVES libclang_rt.builtins-wasm32.a)
else()
  zeroes_runtime_part(NAME "GCC's libgcc" COMPONENT libgcc HOLDER "${fsf}"
    LICENCE gpl-3-gcc-exception SPDX "${gcc_runtime}" ARCHIVES libgcc.a libgcc_eh.a)
endif()
if(WIN32)
  zeroes_runtime_part(NAME "GCC's libssp" COMPONENT libssp HOLDER "${fsf}"
    LICENCE gpl-3-gcc-exception SPDX "${gcc_runtime}" ARCHIVES libssp.a)
endif()

# A newer archive links the program again; so does one whose package changed
# version (an upgrade may leave an archive older than the program).
set_property(TARGET zeroes_link APPEND PROPERTY INTERFACE_LINK_DEPENDS
  ${ZEROES_RUNTIME_ARCHIVES} ${ZEROES_BUILT_USING_FILE})
find_program(ZEROES_DPKG_QUERY dpkg-query)
mark_as_advanced(ZEROES_DPKG_QUERY)
list(JOIN ZEROES_RUNTIME_ARCHIVES "\n" archives)
file(WRITE ${ZEROES_RUNTIME_ARCHIVES_FILE} "${archives}\n")
set(built_using_command ${CMAKE_COMMAND} "-DDPKG_QUERY=${ZEROES_DPKG_QUERY}"
  -DARCHIVES=${ZEROES_RUNTIME_ARCHIVES_FILE} -DOUTPUT=${ZEROES_BUILT_USING_FILE}
  -DPACKAGES=${ZEROES_RUNTIME_PACKAGES_FILE} -P ${PROJECT_SOURCE_DIR}/packaging/built-using.cmake)
add_custom_target(zeroes_built_using COMMAND ${built_using_command}
  BYPRODUCTS ${ZEROES_BUILT_USING_FILE} ${ZEROES_RUNTIME_PACKAGES_FILE} VERBATIM
  COMMENT "Reading the versions of the static runtime's packages")
add_dependencies(zeroes_link zeroes_built_using)
execute_process(COMMAND ${built_using_command})
file(READ ${ZEROES_BUILT_USING_FILE} built_using)
if(built_using)
  message(STATUS "zeroes: the static link holds code of ${built_using}")
endif()
