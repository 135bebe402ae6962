# 64-bit ARM Linux built with Clang, using the cross compiler's C and C++
# libraries (g++-aarch64-linux-gnu) and the same emulator for the tests:
#   cmake --preset aarch64-clang
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
