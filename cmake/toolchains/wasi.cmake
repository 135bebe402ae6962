# WebAssembly for WASI (preview 1), built with Clang, wasi-libc and LLVM's
# libc++ for wasm32 (Debian: clang lld wasi-libc libc++-dev-wasm32
# libclang-rt-dev-wasm32), and run, for the tests, under each WASI runtime
# found here: Node.js, through the launcher the package ships
# (packaging/zeroes.mjs), and wasmedge (Debian 13 and later):
#   cmake --preset wasi
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# A CMake too old to know WASI finds it in Platform/; what WASI is, here and
# in CMake's own, is wasi-rules.cmake, read after either.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/wasi-rules.cmake)

if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER clang++)
endif()
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtimes the suite runs under: for each, its name, the command that
# runs a program, and the program it runs, for Node.js the launcher beside the
# module (Install.cmake puts it there).
find_program(ZEROES_NODE NAMES node nodejs DOC "Node.js, whose WASI runs the module (Debian: nodejs)")
find_program(ZEROES_WASMEDGE wasmedge DOC "A WASI runtime (Debian 13 and later: wasmedge)")
set(ZEROES_WASI_RUNTIMES "")
set(ZEROES_WASI_COMMANDS "")
set(ZEROES_WASI_PROGRAMS "")
if(ZEROES_NODE)
  list(APPEND ZEROES_WASI_RUNTIMES node)
  # The launcher as a user runs it, by its #! line (/bin/sh), which starts node.
  list(APPEND ZEROES_WASI_COMMANDS /bin/sh)
  list(APPEND ZEROES_WASI_PROGRAMS ${CMAKE_BINARY_DIR}/zeroes.mjs)
endif()
if(ZEROES_WASMEDGE)
  list(APPEND ZEROES_WASI_RUNTIMES wasmedge)
  list(APPEND ZEROES_WASI_COMMANDS ${ZEROES_WASMEDGE})
  list(APPEND ZEROES_WASI_PROGRAMS ${CMAKE_BINARY_DIR}/zeroes.wasm)
endif()
