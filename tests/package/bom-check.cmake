# Checks the bill of materials BOM against the machine that linked (this one):
#   cmake -DBOM=<file> -DARCHIVES=<runtime-archives.txt> -DSOURCE_ARCHIVE=<file>
#         -DDPKG_QUERY=<dpkg-query> -P bom-check.cmake
# - every archive the link took (ARCHIVES, a path a line) is a component's;
# - each component's archives belong to the Debian package it names;
# - each component and each tool names the version of its package installed
#   here, and the source package and version that package was built from, and
#   a component's version is its package's;
# - the source archive named has SOURCE_ARCHIVE's name and checksum.
# Each failure is a line; it ends in an error if there is any.
cmake_policy(VERSION 3.20)
file(READ "${BOM}" bom)
set(failures "")
macro(fail)
  string(JOIN "" line ${ARGN})
  list(APPEND failures "${line}")
endmacro()

include(${CMAKE_CURRENT_LIST_DIR}/../../release/bom-properties.cmake)
# The properties of the object at PATH... this check reads, as variables
# PREFIX_<name> (a list where a name repeats).
function(read_properties prefix)
  foreach(name linking debian-package debian-package-version debian-source debian-source-version
               archive role)
    zeroes_bom_property(value ${name} ${ARGN})
    set(${prefix}_${name} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

# What dpkg says of PACKAGE, against what the bill says of WHAT.
function(check_package what package version source source_version)
  execute_process(COMMAND "${DPKG_QUERY}" --show
    "--showformat=\${Version}|\${source:Package}|\${source:Version}" "${package}"
    OUTPUT_VARIABLE installed RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(failures "${failures};${what}: its package ${package} is not installed here" PARENT_SCOPE)
  elseif(NOT installed STREQUAL "${version}|${source}|${source_version}")
    set(failures "${failures};${what}: the bill says ${package} ${version}, from ${source} ${source_version}, but here it is ${installed} (version|source|source version)" PARENT_SCOPE)
  endif()
endfunction()

set(named_archives "")
string(JSON count LENGTH "${bom}" components)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${bom}" components ${i} name)
  read_properties(p components ${i})
  if(NOT p_linking STREQUAL "static")
    continue()
  endif()
  if(NOT p_debian-package)
    fail("${name}: no Debian package named")
    continue()
  endif()
  string(JSON version ERROR_VARIABLE none GET "${bom}" components ${i} version)
  if(NOT version STREQUAL p_debian-package-version)
    fail("${name}: version ${version}, its package's ${p_debian-package-version}")
  endif()
  check_package("${name}" "${p_debian-package}" "${p_debian-package-version}"
                "${p_debian-source}" "${p_debian-source-version}")
  foreach(archive IN LISTS p_archive)
    list(APPEND named_archives "${archive}")
    execute_process(COMMAND "${DPKG_QUERY}" --search "${archive}" OUTPUT_VARIABLE owner ERROR_QUIET)
    string(FIND "${owner}" "${p_debian-package}: " at)
    if(NOT at EQUAL 0)
      string(STRIP "${owner}" owner)
      fail("${name}: ${archive} is not ${p_debian-package}'s (dpkg: \"${owner}\")")
    endif()
  endforeach()
endforeach()
file(STRINGS "${ARCHIVES}" archives)
foreach(archive IN LISTS archives)
  if(NOT archive IN_LIST named_archives)
    fail("the link took ${archive}, which no component names")
  endif()
endforeach()

string(JSON count LENGTH "${bom}" metadata tools components)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${bom}" metadata tools components ${i} name)
  read_properties(p metadata tools components ${i})
  if(NOT p_debian-package)
    fail("the tool ${name}: no Debian package named")
    continue()
  endif()
  check_package("the tool ${name}" "${p_debian-package}" "${p_debian-package-version}"
                "${p_debian-source}" "${p_debian-source-version}")
endforeach()

string(JSON url GET "${bom}" metadata component externalReferences 0 url)
string(JSON sum GET "${bom}" metadata component externalReferences 0 hashes 0 content)
file(SHA256 "${SOURCE_ARCHIVE}" actual)
get_filename_component(source_name "${SOURCE_ARCHIVE}" NAME)
if(NOT url STREQUAL source_name OR NOT sum STREQUAL actual)
  fail("the source archive: the bill says ${url} ${sum}, the build made ${source_name} ${actual}")
endif()

if(failures)
  list(JOIN failures "\n  " failures)
  message(FATAL_ERROR "${BOM}:\n  ${failures}")
endif()
message(STATUS "${BOM}: every package named is the one installed here, and so is the source archive's checksum")
