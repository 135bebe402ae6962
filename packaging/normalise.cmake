# zeroes_normalise(dir): directories and executables 0755, other files 0644,
# whatever the umask they were made under, and every time the source date,
# whenever the files were written. For the scripts cpack runs (pre-build.cmake,
# repack.cmake).
cmake_policy(VERSION 3.20)

function(zeroes_normalise dir)
  find_program(ZEROES_CHMOD chmod)
  find_program(ZEROES_TOUCH touch)
  if(NOT ZEROES_CHMOD OR NOT ZEROES_TOUCH)
    message(WARNING "zeroes: no chmod and touch, so the package's modes and times vary")
    return()
  endif()
  execute_process(COMMAND "${ZEROES_CHMOD}" -R u=rwX,go=rX "${dir}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${dir}/*")
  execute_process(COMMAND "${ZEROES_TOUCH}" -h "--date=@$ENV{SOURCE_DATE_EPOCH}" "${dir}" ${entries}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()
