# Run by cpack on the staged files before it packs them.
cmake_policy(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/normalise.cmake")
zeroes_normalise("${CPACK_TEMPORARY_DIRECTORY}")
