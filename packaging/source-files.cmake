# Run by cpack to stage the source archive: the tree of the commit checked out
# (git archive HEAD), which is exactly the files git tracks. Outside a git
# checkout (an unpacked source archive), every file but the build trees.
cmake_policy(VERSION 3.20)

set(source "${ZEROES_SOURCE_DIR}")
find_program(ZEROES_GIT git)
if(ZEROES_GIT AND EXISTS "${source}/.git")
  set(tree "${CMAKE_INSTALL_PREFIX}.tar")
  execute_process(COMMAND "${ZEROES_GIT}" archive --format=tar "--output=${tree}" HEAD
                  WORKING_DIRECTORY "${source}" COMMAND_ERROR_IS_FATAL ANY)
  file(ARCHIVE_EXTRACT INPUT "${tree}" DESTINATION "${CMAKE_INSTALL_PREFIX}")
  file(REMOVE "${tree}")
else()
  file(GLOB_RECURSE files RELATIVE "${source}" "${source}/*")
  list(FILTER files EXCLUDE REGEX "^(build|\\.git)/")
  foreach(file IN LISTS files)
    get_filename_component(dir "${file}" DIRECTORY)
    file(COPY "${source}/${file}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${dir}")
  endforeach()
endif()
