# zeroes_debian_package(PATH PREFIX): the Debian package that installed the
# file PATH, in PREFIX_PACKAGE (the name, with its architecture where dpkg
# gives one), PREFIX_VERSION, PREFIX_ARCH, and the source package it was built
# from, PREFIX_SOURCE and PREFIX_SOURCE_VERSION. All empty where DPKG_QUERY
# (the path of dpkg-query) is empty, or no package has the file.
cmake_policy(VERSION 3.20)

function(zeroes_debian_package path prefix)
  foreach(field PACKAGE VERSION ARCH SOURCE SOURCE_VERSION)
    set(${prefix}_${field} "" PARENT_SCOPE)
  endforeach()
  if(NOT DPKG_QUERY)
    return()
  endif()
  # With /bin a link to /usr/bin, dpkg may know a file by either path.
  set(also "")
  if(path MATCHES "^/usr(/(bin|sbin|lib[^/]*)/.*)$")
    set(also "${CMAKE_MATCH_1}")
  elseif(path MATCHES "^/(bin|sbin|lib[^/]*)/")
    set(also "/usr${path}")
  endif()
  execute_process(COMMAND "${DPKG_QUERY}" --search "${path}"
                  OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  if(failed AND also)
    execute_process(COMMAND "${DPKG_QUERY}" --search "${also}"
                    OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  endif()
  # "libc6-dev:amd64: /usr/lib/x86_64-linux-gnu/libc.a"; a file that several
  # packages share ("a, b: path") is the first one's.
  if(failed OR NOT owner MATCHES "^([^:, ]+(:[^:, ]+)?)[:,]")
    return()
  endif()
  set(package "${CMAKE_MATCH_1}")
  execute_process(COMMAND "${DPKG_QUERY}" --show
    "--showformat=\${Version}|\${Architecture}|\${source:Package}|\${source:Version}" "${package}"
    OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT fields MATCHES "^([^|\n]+)\\|([^|\n]*)\\|([^|\n]+)\\|([^|\n]+)$")
    return()
  endif()
  set(${prefix}_PACKAGE "${package}" PARENT_SCOPE)
  set(${prefix}_VERSION "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${prefix}_ARCH "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(${prefix}_SOURCE "${CMAKE_MATCH_3}" PARENT_SCOPE)
  set(${prefix}_SOURCE_VERSION "${CMAKE_MATCH_4}" PARENT_SCOPE)
endfunction()
