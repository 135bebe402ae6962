# Run by cpack on the staged files before it packs them (and included by
# repack.cmake): directories and executables 0755, other files 0644, whatever
# the umask they were made under.
cmake_policy(VERSION 3.20)

function(zeroes_normalise_modes dir)
  find_program(ZEROES_CHMOD chmod)
  if(ZEROES_CHMOD)
    execute_process(COMMAND "${ZEROES_CHMOD}" -R u=rwX,go=rX "${dir}" COMMAND_ERROR_IS_FATAL ANY)
  else()
    message(WARNING "zeroes: no chmod, so the package's modes follow the umask")
  endif()
endfunction()

zeroes_normalise_modes("${CPACK_TEMPORARY_DIRECTORY}")
