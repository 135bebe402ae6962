# Run by cpack on the staged files before it packs them. The source archive's
# modes are git's own, from git archive; only its times are made the same.
cmake_policy(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/normalise.cmake")
if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  zeroes_normalise_times("${CPACK_TEMPORARY_DIRECTORY}")
else()
  zeroes_normalise("${CPACK_TEMPORARY_DIRECTORY}")
endif()
