# Writes into OUT what release/verify-release needs of the bill of materials
# BOM, a line a fact:
#   preset PRESET
#   release NUMBER CODENAME
#   source NAME SHA256
#   package NAME VERSION SOURCE   (each Debian package a tool or library came
#                                  from, and the source package it was built from)
# or, with -DSTATIC=ON (for release/runtime-sources), a line a library the
# executable is linked with statically:
#   static SOURCE VERSION         (the Debian source package whose code it holds,
#                                  and that source package's version)
# Every value is written in hexadecimal, as the JSON holds it, so that none
# (the bill comes with a download) can add a line or a word: the reader
# decodes each one and judges it whole.
#
#   cmake -DBOM=<file> -DOUT=<file> -P release/bom-facts.cmake
#
# A bill a build writes has a few components and tools, each with a few
# properties: one of more than 32 components, 32 tools or 32 properties of
# one of them is refused before it is read further (each look-up reads the
# whole text again, so that the time grows with the square of its length).
cmake_policy(VERSION 3.20)
file(READ "${BOM}" bom)
foreach(path IN ITEMS "components" "metadata;tools;components")
  string(JSON count ERROR_VARIABLE none LENGTH "${bom}" ${path})
  if(NOT none AND count GREATER 32)
    string(REPLACE ";" "." path "${path}")
    message(FATAL_ERROR "the bill has ${count} ${path}; a build writes at most 32")
  endif()
  if(NOT none AND count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON properties ERROR_VARIABLE none GET "${bom}" ${path} ${i} properties)
      if(NOT none)
        string(JSON n LENGTH "${properties}")
        if(n GREATER 32)
          message(FATAL_ERROR "a component of the bill has ${n} properties; a build writes at most 32")
        endif()
      endif()
    endforeach()
  endif()
endforeach()

# (a property whose name repeats gives a list, which no form a build writes
# admits)
include(${CMAKE_CURRENT_LIST_DIR}/bom-properties.cmake)

# The value in hexadecimal, "-" for an empty one.
function(hex out value)
  string(HEX "${value}" value)
  if(value STREQUAL "")
    set(value -)
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(lines "")
if(STATIC)
  string(JSON count LENGTH "${bom}" components)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    if(count EQUAL 0)
      break()
    endif()
    zeroes_bom_property(linking linking components ${i})
    if(linking STREQUAL "static")
      zeroes_bom_property(source debian-source components ${i})
      zeroes_bom_property(version debian-source-version components ${i})
      hex(source "${source}")
      hex(version "${version}")
      list(APPEND lines "static ${source} ${version}")
    endif()
  endforeach()
  list(JOIN lines "\n" lines)
  file(WRITE "${OUT}" "${lines}\n")
  return()
endif()
zeroes_bom_property(preset preset metadata component)
zeroes_bom_property(release debian-release metadata)
zeroes_bom_property(codename debian-codename metadata)
string(JSON source GET "${bom}" metadata component externalReferences 0 url)
string(JSON sha GET "${bom}" metadata component externalReferences 0 hashes 0 content)
foreach(value IN ITEMS preset release codename source sha)
  hex(${value} "${${value}}")
endforeach()
list(APPEND lines "preset ${preset}" "release ${release} ${codename}" "source ${source} ${sha}")
foreach(path IN ITEMS "metadata;tools;components" components)
  string(JSON count LENGTH "${bom}" ${path})
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    zeroes_bom_property(package debian-package ${path} ${i})
    zeroes_bom_property(version debian-package-version ${path} ${i})
    zeroes_bom_property(source debian-source ${path} ${i})
    if(NOT package STREQUAL "")
      hex(package "${package}")
      hex(version "${version}")
      hex(source "${source}")
      list(APPEND lines "package ${package} ${version} ${source}")
    endif()
  endforeach()
endforeach()
list(JOIN lines "\n" lines)
file(WRITE "${OUT}" "${lines}\n")
