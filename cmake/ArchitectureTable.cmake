# The reader of the table of architectures, cmake/architectures, the one every
# CMake file that needs an architecture's row calls. It works before project()
# too, so that a toolchain file includes it by its path:
#   include(${CMAKE_CURRENT_LIST_DIR}/../ArchitectureTable.cmake)
#
#   zeroes_architecture_table(VAR [NAME ARCH] [TABLE FILE])
#
# reads the table (FILE, cmake/architectures unless given) whole and sets, in
# the caller's scope, VAR to the Debian names of its rows, in order, and for
# each name A, VAR_A_TRIPLE, VAR_A_MULTIARCH, VAR_A_PROCESSOR, VAR_A_RPM,
# VAR_A_MACHINE, VAR_A_EMULATOR and VAR_A_WORDS, its columns. It fails, saying
# why, on a table it cannot read whole: a row of another number of columns than
# eight, no row, or, with NAME, no row of ARCH.
include_guard(GLOBAL)
# The function keeps the policies it is defined under, wherever it is called
# from: a script run with -P may have set none.
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)

function(zeroes_architecture_table var)
  # The arguments by hand, not with cmake_parse_arguments, which loses an
  # empty NAME (a cross build with no ZEROES_ARCH) as if none were given.
  set(table "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/architectures")
  set(named OFF)
  set(i 1)
  while(i LESS ARGC)
    math(EXPR j "${i} + 1")
    if(j EQUAL ARGC OR NOT "${ARGV${i}}" MATCHES "^(NAME|TABLE)$")
      message(FATAL_ERROR "zeroes: zeroes_architecture_table(VAR [NAME ARCH] [TABLE FILE]), not: ${ARGV}")
    elseif("${ARGV${i}}" STREQUAL "NAME")
      set(named ON)
      set(wanted "${ARGV${j}}")
    else()
      set(table "${ARGV${j}}")
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
  file(STRINGS "${table}" lines REGEX "^[ \t]*[^# \t]")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]*\\|[ \t]*" ";" columns "${line}")
    string(STRIP "${columns}" columns)
    list(LENGTH columns count)
    if(NOT count EQUAL 8)
      string(REPLACE ";" "|" line "${columns}")
      message(FATAL_ERROR "zeroes: ${table}: a row of ${count} columns, not 8: ${line}")
    endif()
    list(GET columns 0 name)
    list(APPEND names "${name}")
    set(i 1)
    foreach(column IN ITEMS TRIPLE MULTIARCH PROCESSOR RPM MACHINE EMULATOR WORDS)
      list(GET columns ${i} value)
      set(${var}_${name}_${column} "${value}" PARENT_SCOPE)
      math(EXPR i "${i} + 1")
    endforeach()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "zeroes: ${table} has no row")
  endif()
  if(named AND NOT "${wanted}" IN_LIST names)
    message(FATAL_ERROR "zeroes: ${table} has no architecture \"${wanted}\"")
  endif()
  set(${var} "${names}" PARENT_SCOPE)
endfunction()
cmake_policy(POP)
