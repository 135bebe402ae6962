# Run by cpack on each package it has made, to give the same bytes from every
# build: CPack's .tar.gz and .zip list their members in the order the file
# system lists the staged files, and its .deb takes the modes of its ar members
# from the umask. GNU tar (sorted members, root owner, the source date), cmake's
# own archiver (the files sorted) and dpkg-deb pack them again from the same
# files; where GNU tar or dpkg-deb is missing the package stays as CPack made it
# (and still gets its bill and its line of SHA256SUMS).
# The source archive's tar stream is written by packaging/source-archive
# instead. Both .tar.gz are compressed by zeroes_gzip (gzip -n -9).
cmake_policy(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/normalise.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/Files.cmake")
set(staged "${CPACK_TEMPORARY_DIRECTORY}")

if(CPACK_GENERATOR STREQUAL "TGZ" AND CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  # The source archive is the same bytes on every host: its tar stream
  # written by the project's own script, which no version of tar can change,
  # and compressed by gzip -n -9, whose bytes Debian 12's gzip 1.12 and 13's
  # 1.13 give alike (.ci/check-source-archive compares them).
  find_program(ZEROES_PERL perl)
  if(NOT ZEROES_PERL)
    message(WARNING "zeroes: no perl, so the source archive is left as CPack made it")
  endif()
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT ZEROES_PERL)
      break()
    endif()
    execute_process(COMMAND "${ZEROES_PERL}" "${CMAKE_CURRENT_LIST_DIR}/source-archive"
                            "${staged}" "${package}.tar"
                    COMMAND_ERROR_IS_FATAL ANY)
    zeroes_gzip("${package}.tar" "${package}")
    file(REMOVE "${package}.tar")
  endforeach()
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  find_program(ZEROES_TAR NAMES gtar tar)
  if(NOT ZEROES_TAR)
    message(WARNING "zeroes: no GNU tar, so the .tar.gz is left as CPack made it")
  endif()
  get_filename_component(parent "${staged}" DIRECTORY)
  get_filename_component(top "${staged}" NAME)
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT ZEROES_TAR)
      break()
    endif()
    execute_process(
      COMMAND "${ZEROES_TAR}" --create --file=- --format=posix --sort=name
              --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX
              "--mtime=@$ENV{SOURCE_DATE_EPOCH}"
              --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime
              "${top}"
      WORKING_DIRECTORY "${parent}"
      OUTPUT_FILE "${package}.tar"
      COMMAND_ERROR_IS_FATAL ANY)
    zeroes_gzip("${package}.tar" "${package}")
    file(REMOVE "${package}.tar")
  endforeach()
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # A zip's times are local times: the same ones in every time zone.
  set(ENV{TZ} UTC)
  get_filename_component(parent "${staged}" DIRECTORY)
  file(GLOB_RECURSE members RELATIVE "${parent}" "${staged}/*")
  list(SORT members)
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE "${package}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip -- ${members}
                    WORKING_DIRECTORY "${parent}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
elseif(CPACK_GENERATOR STREQUAL "DEB")
  find_program(ZEROES_DPKG_DEB dpkg-deb)
  if(NOT ZEROES_DPKG_DEB)
    message(WARNING "zeroes: no dpkg-deb, so the .deb is left as CPack made it")
  endif()
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT ZEROES_DPKG_DEB)
      break()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND "${ZEROES_DPKG_DEB}" --raw-extract "${package}" "${tree}"
                    COMMAND_ERROR_IS_FATAL ANY)
    # CPack has no variable for Built-Using; the build wrote it before linking.
    set(built_using "")
    if(EXISTS "${ZEROES_BUILT_USING_FILE}")
      file(READ "${ZEROES_BUILT_USING_FILE}" built_using)
    endif()
    # Installed-Size from the files' lengths, as dpkg-gencontrol counts it
    # (each file its length in KiB, rounded up; each directory and link 1),
    # not from the blocks CPack found they take on this file system (on ext4
    # a directory takes 4 KiB, on tmpfs none).
    file(GLOB_RECURSE entries RELATIVE "${tree}" LIST_DIRECTORIES true "${tree}/*")
    list(FILTER entries EXCLUDE REGEX "^DEBIAN(/|$)")
    set(kib 0)
    foreach(entry IN LISTS entries)
      if(IS_SYMLINK "${tree}/${entry}" OR IS_DIRECTORY "${tree}/${entry}")
        math(EXPR kib "${kib} + 1")
      else()
        file(SIZE "${tree}/${entry}" size)
        math(EXPR kib "${kib} + (${size} + 1023) / 1024")
      endif()
    endforeach()
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\n" control "${control}")
    string(STRIP "${control}" control)
    string(APPEND control "\nInstalled-Size: ${kib}\n")
    if(built_using)
      string(APPEND control "Built-Using: ${built_using}\n")
    endif()
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    zeroes_normalise("${tree}")
    execute_process(COMMAND "${ZEROES_DPKG_DEB}" --root-owner-group -Zgzip -z9
                            --build "${tree}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
  endforeach()
endif()

# Beside each package, its bill of materials; then the checksums of everything
# this build's packaging puts there, written again after each package (which
# CPack copies there once this script has run), so that they are complete
# once the last is made.
if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME OR NOT ZEROES_BOM_FILE)
  return()
endif()
set(dir "${CPACK_PACKAGE_DIRECTORY}")
if(CPACK_OUTPUT_FILE_PREFIX)
  set(dir "${CPACK_OUTPUT_FILE_PREFIX}")
endif()
set(made "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  configure_file("${ZEROES_BOM_FILE}" "${dir}/${name}.cdx.json" COPYONLY)
  set(made_${name} "${package}")
  list(APPEND made "${name}")
endforeach()
get_filename_component(source_name "${ZEROES_SOURCE_ARCHIVE}" NAME)
if(NOT "${dir}/${source_name}" STREQUAL ZEROES_SOURCE_ARCHIVE)
  configure_file("${ZEROES_SOURCE_ARCHIVE}" "${dir}/${source_name}" COPYONLY)
endif()
set(files "${source_name}")
foreach(name IN LISTS ZEROES_PACKAGE_FILES)
  foreach(file IN ITEMS "${name}" "${name}.cdx.json")
    if(EXISTS "${dir}/${file}" OR name IN_LIST made)
      list(APPEND files "${file}")
    endif()
  endforeach()
endforeach()
list(SORT files)
set(sums "")
foreach(name IN LISTS files)
  set(file "${dir}/${name}")
  if(name IN_LIST made)
    set(file "${made_${name}}")
  endif()
  file(SHA256 "${file}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${dir}/SHA256SUMS" "${sums}")
