# What the build and its scripts (configure, cpack's repack.cmake, the -P
# scripts under packaging/) write files with, each in one place:
#   zeroes_gzip(INPUT OUTPUT)           gzip -n -9: no name and no time, so the
#                                       same bytes from the same INPUT on every
#                                       host (gzip, essential in Debian, found as
#                                       ZEROES_GZIP on the first call, configure's
#                                       manual page; without it, a fatal error)
#   zeroes_write_if_changed(FILE TEXT)  FILE holds TEXT, written only where it
#                                       held other bytes or was missing, so that
#                                       what depends on it is made again only then
#   zeroes_json(OUT VALUE)              VALUE as a JSON string, in OUT
include_guard(GLOBAL)

function(zeroes_gzip input output)
  if(NOT ZEROES_GZIP)
    find_program(ZEROES_GZIP gzip DOC "Compresses the manual, the changelog and the archives")
  endif()
  if(NOT ZEROES_GZIP)
    message(FATAL_ERROR "zeroes: there is no gzip, which compresses the manual page, the "
                        "changelog and the archives (Debian: gzip)")
  endif()
  execute_process(COMMAND "${ZEROES_GZIP}" -n -9 -c INPUT_FILE "${input}" OUTPUT_FILE "${output}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${output}")
    message(FATAL_ERROR "zeroes: ${ZEROES_GZIP} could not compress ${input}: ${status}")
  endif()
endfunction()

function(zeroes_write_if_changed file text)
  set(old "")
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL text OR NOT EXISTS "${file}")
    file(WRITE "${file}" "${text}")
  endif()
endfunction()

function(zeroes_json out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
