# One case of zeroes run by CMake alone, with what it must end in taken from
# tests/texts, not from the program or the build:
#
#   cmake -DCASE=CASE -DPROGRAM=FILE -P tests/report/report.cmake
#
# FILE sets program, the command that runs zeroes (an emulator's first). CASE:
#
#   to-a-file          standard output a regular file: status 0, the file
#                      exactly the report, nothing on stderr
#   dev-full           standard output /dev/full: status 1, and on stderr
#                      exactly the one line, the write-error prefix and
#                      ": No space left on device"
#   arguments-ignored  as to-a-file, with arguments that would be options
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../texts.cmake)
zeroes_text(report report)
zeroes_text(write-error write_error)
string(APPEND write_error ": No space left on device\n")

include(${PROGRAM})
set(case ${CASE})
# A scratch directory of the program's and the case's own, since the cases of
# two programs run at once.
get_filename_component(program_name ${PROGRAM} NAME_WE)
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/report-${program_name}-${case})
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
set(output ${scratch}/output)
set(arguments "")
if(case STREQUAL "dev-full")
  set(output /dev/full)
elseif(case STREQUAL "arguments-ignored")
  set(arguments --help --version -h -- - "zeroes = 1" x)
elseif(NOT case STREQUAL "to-a-file")
  message(FATAL_ERROR "report.cmake: no case ${case}")
endif()
execute_process(COMMAND ${program} ${arguments}
                INPUT_FILE /dev/null OUTPUT_FILE ${output} ERROR_VARIABLE stderr
                RESULT_VARIABLE status TIMEOUT 30)

set(problems "")
if(case STREQUAL "dev-full")
  if(NOT status STREQUAL "1")
    string(APPEND problems "  status ${status}, not 1\n")
  endif()
  if(NOT stderr STREQUAL write_error)
    string(APPEND problems "  standard error \"${stderr}\", not the one line \"${write_error}\"\n")
  endif()
else()
  if(NOT status STREQUAL "0")
    string(APPEND problems "  status ${status}, not 0\n")
  endif()
  file(READ ${output} hex HEX)
  string(HEX "${report}" expected)
  if(NOT hex STREQUAL expected)
    string(APPEND problems "  the file holds the bytes ${hex}, not ${expected} (\"${report}\")\n")
  endif()
  if(NOT stderr STREQUAL "")
    string(APPEND problems "  standard error \"${stderr}\", not nothing\n")
  endif()
endif()
file(REMOVE_RECURSE ${scratch})
if(problems)
  list(JOIN program " " command)
  list(JOIN arguments " " arguments)
  message(FATAL_ERROR "${command} ${arguments}, ${case}:\n${problems}")
endif()
