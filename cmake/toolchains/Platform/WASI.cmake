# WASI as a system CMake knows, for a CMake older than the first to have this
# file; the rules for both are in ../wasi-rules.cmake.
