# WASI as a system CMake knows (cmake/toolchains/wasi.cmake): programs are
# WebAssembly modules.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
