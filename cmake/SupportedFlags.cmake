# Flags are added by what the toolchain accepts, not by the compiler's name, so
# that any GCC or Clang, native or cross, builds clean with warnings as errors.
#   In: ZEROES_CXX_STDLIB (Options.cmake), with which zeroes_check_link links
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CMakePushCheckState)

# zeroes_supported_compile_options(<interface target> <flag>...). With -Werror,
# because a compiler may take a flag it cannot apply with only a warning (Clang
# for 64-bit ARM: "argument unused during compilation: -fstack-clash-protection").
function(zeroes_supported_compile_options target)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_FLAGS -Werror)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "ZEROES_HAS_FLAG_${flag}" var)
    check_cxx_compiler_flag("${flag}" ${var})
    if(${var})
      target_compile_options(${target} INTERFACE "${flag}")
    endif()
  endforeach()
  cmake_pop_check_state()
endfunction()

# zeroes_supported_link_options(<interface target> <flag>...), flags written as
# for target_link_options (LINKER:... for options of the linker itself).
function(zeroes_supported_link_options target)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "ZEROES_HAS_LINK_FLAG_${flag}" var)
    check_linker_flag(CXX "${flag}" ${var})
    if(${var})
      target_link_options(${target} INTERFACE "${flag}")
    endif()
  endforeach()
endfunction()

# zeroes_check_link(<result> <reason> [COMPILE_OPTIONS <flag>...] [LINK_OPTIONS <flag>...]):
# whether a program that writes to std::cout compiles and links, with the
# program's standard library and these options; where it does not, <reason>
# gets the first error the compiler, its driver or the linker gave.
function(zeroes_check_link result reason)
  cmake_parse_arguments(PARSE_ARGV 2 check "" "" "COMPILE_OPTIONS;LINK_OPTIONS")
  set(dir ${PROJECT_BINARY_DIR}/CMakeFiles/zeroes-checks/${result})
  file(WRITE ${dir}/check.cpp "#include <iostream>\nint main() { std::cout << 0; }\n")
  if(ZEROES_CXX_STDLIB)
    list(APPEND check_COMPILE_OPTIONS -stdlib=${ZEROES_CXX_STDLIB})
    list(APPEND check_LINK_OPTIONS -stdlib=${ZEROES_CXX_STDLIB})
  endif()
  try_compile(works ${dir}/build SOURCES ${dir}/check.cpp
              COMPILE_DEFINITIONS ${check_COMPILE_OPTIONS}
              LINK_OPTIONS ${check_LINK_OPTIONS}
              OUTPUT_VARIABLE said)
  string(REGEX MATCH "[^\n ]+: (fatal )?error: [^\n]*" first_error "${said}")
  set(${result} ${works} PARENT_SCOPE)
  set(${reason} "${first_error}" PARENT_SCOPE)
endfunction()
