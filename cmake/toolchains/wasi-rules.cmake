# What WASI is, read after CMake's platform files (wasi.cmake names it), as
# CMake's own Platform/WASI.cmake, where there is one, says nothing of it:
# programs are WebAssembly modules.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
