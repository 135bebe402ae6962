# Run by cpack to stage the source archive: the tree of the commit checked out
# (git archive HEAD), which is exactly the files git tracks. Outside a git
# checkout (an unpacked source archive), every file but those of the build
# trees: every directory that holds a CMakeCache.txt, whatever its name (cmake
# -B b makes one as the presets make build/<preset>), and build/, where the
# presets and the project's checks write.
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
  # The build trees, each left out whole; the source's own top directory is
  # never one of them.
  set(trees "")
  foreach(file IN LISTS files)
    if(file MATCHES "^(.+)/CMakeCache\\.txt$")
      list(APPEND trees "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  foreach(tree IN LISTS trees)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" tree "${tree}")
    list(FILTER files EXCLUDE REGEX "^${tree}/")
  endforeach()
  foreach(file IN LISTS files)
    get_filename_component(dir "${file}" DIRECTORY)
    file(COPY "${source}/${file}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${dir}")
  endforeach()
endif()
