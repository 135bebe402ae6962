# Run by cpack to stage the source archive: the files git tracks, as they are in
# the working tree, and nothing else. Outside a git checkout (an unpacked source
# archive), every file but the build trees.
cmake_policy(VERSION 3.20)

set(source "${ZEROES_SOURCE_DIR}")
set(files "")
find_program(ZEROES_GIT git)
if(ZEROES_GIT AND EXISTS "${source}/.git")
  execute_process(COMMAND "${ZEROES_GIT}" ls-files
                  WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE listing
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" files "${listing}")
else()
  file(GLOB_RECURSE files RELATIVE "${source}" "${source}/*")
  list(FILTER files EXCLUDE REGEX "^(build|\\.git)/")
endif()
foreach(file IN LISTS files)
  if(file)
    get_filename_component(dir "${file}" DIRECTORY)
    file(COPY "${source}/${file}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
endforeach()
