# zeroes_sanitizers: the run-time checks ZEROES_SANITIZE (Options.cmake) asks
# for, for zeroes and its tests.
include_guard(GLOBAL)

add_library(zeroes_sanitizers INTERFACE)
if(ZEROES_SANITIZE)
  target_compile_options(zeroes_sanitizers INTERFACE
    -fsanitize=${ZEROES_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zeroes_sanitizers INTERFACE -fsanitize=${ZEROES_SANITIZE})
endif()
