# Run by the build before zeroes links. For the archives listed in ARCHIVES
# (one path a line) it writes OUTPUT, their Debian source packages with their
# versions as a Built-Using field wants them ("glibc (= 2.36-9), ..."), and
# PACKAGES, a line an archive: "archive|package|version|architecture|source
# package|source version" (the bill of materials reads it). Both are empty
# where DPKG_QUERY is empty. Each is written only when it changes, so that a
# new version of a package links the program again and nothing else does.
cmake_policy(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/debian-package.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/Files.cmake")

set(sources "")
set(packages "")
file(STRINGS "${ARCHIVES}" archives)
foreach(archive IN LISTS archives)
  zeroes_debian_package("${archive}" owner)
  if(owner_PACKAGE)
    list(APPEND sources "${owner_SOURCE} (= ${owner_SOURCE_VERSION})")
    string(APPEND packages "${archive}|${owner_PACKAGE}|${owner_VERSION}|${owner_ARCH}|${owner_SOURCE}|${owner_SOURCE_VERSION}\n")
  endif()
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
list(JOIN sources ", " built_using)
zeroes_write_if_changed("${OUTPUT}" "${built_using}")
zeroes_write_if_changed("${PACKAGES}" "${packages}")
