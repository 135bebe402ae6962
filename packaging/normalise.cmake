# For the scripts cpack runs (pre-build.cmake, repack.cmake):
#   zeroes_normalise(dir)        directories and the programs in bin/ 0755,
#                                other files 0644, whatever the umask they were
#                                made under, and the times as below;
#   zeroes_normalise_times(dir)  every time the source date, whenever the
#                                files were written.
cmake_policy(VERSION 3.20)

function(zeroes_normalise dir)
  file(CHMOD_RECURSE "${dir}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                             WORLD_READ WORLD_EXECUTE)
  file(GLOB_RECURSE programs "${dir}/bin/*" "${dir}/*/bin/*")
  if(programs)
    file(CHMOD ${programs} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  zeroes_normalise_times("${dir}")
endfunction()

function(zeroes_normalise_times dir)
  # CMake has no command that sets a file's time to a given one.
  find_program(ZEROES_TOUCH touch)
  if(NOT ZEROES_TOUCH)
    message(WARNING "zeroes: no touch, so the package's times vary")
    return()
  endif()
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${dir}/*")
  execute_process(COMMAND "${ZEROES_TOUCH}" -h "--date=@$ENV{SOURCE_DATE_EPOCH}" "${dir}" ${entries}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()
