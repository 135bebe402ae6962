# Reads the table of builds, cmake/builds, with every row whose architecture
# is "each" made a row for each architecture of cmake/architectures (read with
# zeroes_architecture_table, ArchitectureTable.cmake) but amd64, and does one of:
#
#   cmake -DPRESETS_JSON=FILE -P cmake/builds.cmake
#       writes the presets (CMakePresets.json) the table makes into FILE
#   cmake -DCI=WHERE[;WHERE...] [-DTOOLCHAIN=...] [-DCOMPILER=...] -P cmake/builds.cmake
#       prints the presets whose column "CI runs" is one of WHERE (and whose
#       toolchain and compiler are one of those given), a line each
#   cmake -DPACKAGES=builds|tests|both -DFOR=PRESET[;PRESET...] -P cmake/builds.cmake
#       prints the Debian packages those presets build (and test) with, a
#       line each, each once
#
# It fails, saying why, on a table it cannot read whole: a row of another
# number of columns, a value it does not know, no row, no architecture, or a
# preset asked for that the table does not have, so that no caller reads an
# empty list as nothing to do.
cmake_minimum_required(VERSION 3.20)
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "cmake/builds: ${text}")
endfunction()

# The architectures but amd64, with their triples and processors in words.
include(${here}/ArchitectureTable.cmake)
zeroes_architecture_table(arch)
set(arch_names ${arch})
list(REMOVE_ITEM arch_names amd64)
include(${here}/Files.cmake)
if(NOT arch_names)
  fail("cmake/architectures names no architecture but amd64")
endif()

# The rows, each a list of the ten columns joined by "|" (no column holds one).
file(STRINGS ${here}/builds lines)
set(rows "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  string(REGEX REPLACE " *\\| *" "|" line "${line}")
  string(STRIP "${line}" line)
  string(REPLACE "|" ";" columns "${line}")
  list(LENGTH columns count)
  if(NOT count EQUAL 10)
    fail("a row of ${count} columns, not 10: ${line}")
  endif()
  list(GET columns 0 preset)
  list(GET columns 1 toolchain)
  list(GET columns 2 arch)
  list(GET columns 3 compiler)
  list(GET columns 4 stdlib)
  list(GET columns 8 ci)
  if(NOT toolchain MATCHES "^(native|linux-cross|mingw-w64|wasi)$" OR NOT compiler MATCHES "^(GCC|Clang)$"
     OR NOT stdlib MATCHES "^(libstdc\\+\\+|libc\\+\\+)$" OR NOT ci MATCHES "^(readme|release|here|root-i386|no)$")
    fail("a value it does not know in the row of ${preset}")
  endif()
  if(arch STREQUAL "each")
    foreach(a IN LISTS arch_names)
      string(REPLACE "<arch>" "${a}" expanded "${line}")
      string(REPLACE "<triple>" "${arch_${a}_TRIPLE}" expanded "${expanded}")
      string(REPLACE "<processor>" "${arch_${a}_WORDS}" expanded "${expanded}")
      string(REPLACE "|each|" "|${a}|" expanded "${expanded}")
      list(APPEND rows "${expanded}")
    endforeach()
  else()
    list(APPEND rows "${line}")
  endif()
endforeach()
if(NOT rows)
  fail("cmake/builds has no row")
endif()

# Column I of ROW, in OUT.
function(column out row i)
  string(REPLACE "|" ";" columns "${row}")
  list(GET columns ${i} value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

if(DEFINED PRESETS_JSON)
  set(configure "")
  set(build "")
  set(test "")
  foreach(row IN LISTS rows)
    column(preset "${row}" 0)
    column(toolchain "${row}" 1)
    column(arch "${row}" 2)
    column(compiler "${row}" 3)
    column(stdlib "${row}" 4)
    column(settings "${row}" 5)
    column(words "${row}" 9)
    separate_arguments(settings UNIX_COMMAND "${settings}")
    if(toolchain STREQUAL "linux-cross")
      list(PREPEND settings "CMAKE_TOOLCHAIN_FILE=\${sourceDir}/cmake/toolchains/linux-cross.cmake"
           "ZEROES_ARCH=${arch}")
      if(compiler STREQUAL "Clang")
        list(APPEND settings ZEROES_CROSS_CLANG=ON)
      endif()
    elseif(toolchain STREQUAL "mingw-w64")
      list(PREPEND settings "CMAKE_TOOLCHAIN_FILE=\${sourceDir}/cmake/toolchains/mingw-w64.cmake"
           "ZEROES_ARCH=${arch}")
    elseif(toolchain STREQUAL "wasi")
      list(PREPEND settings "CMAKE_TOOLCHAIN_FILE=\${sourceDir}/cmake/toolchains/wasi.cmake")
    elseif(compiler STREQUAL "Clang")
      list(APPEND settings CMAKE_CXX_COMPILER=clang++)
    endif()
    if(stdlib STREQUAL "libc++")
      list(APPEND settings ZEROES_CXX_STDLIB=libc++)
    endif()
    set(variables "")
    foreach(setting IN LISTS settings)
      if(NOT setting MATCHES "^([A-Z_]+)=(.*)$")
        fail("the preset ${preset} has a setting that is no NAME=VALUE: ${setting}")
      endif()
      zeroes_json(value "${CMAKE_MATCH_2}")
      list(APPEND variables "        \"${CMAKE_MATCH_1}\": ${value}")
    endforeach()
    list(JOIN variables ",\n" variables)
    zeroes_json(name "${preset}")
    zeroes_json(words "${words}")
    string(APPEND configure ",\n    {\n      \"name\": ${name},\n      \"displayName\": ${words},\n"
           "      \"inherits\": \"base\",\n      \"cacheVariables\": {\n${variables}\n      }\n    }")
    string(APPEND build ",\n    { \"name\": ${name}, \"configurePreset\": ${name} }")
    if(preset STREQUAL "asan")
      string(APPEND test ",\n    {\n      \"name\": ${name},\n      \"inherits\": \"base\",\n"
             "      \"configurePreset\": ${name},\n      \"environment\": {\n"
             "        \"ASAN_OPTIONS\": \"halt_on_error=1:abort_on_error=1:detect_leaks=1\",\n"
             "        \"UBSAN_OPTIONS\": \"halt_on_error=1:print_stacktrace=1\"\n      }\n    }")
    else()
      string(APPEND test ",\n    { \"name\": ${name}, \"inherits\": \"base\", \"configurePreset\": ${name} }")
    endif()
  endforeach()
  string(SUBSTRING "${build}" 2 -1 build)
  file(WRITE "${PRESETS_JSON}" "{
  \"version\": 2,
  \"cmakeMinimumRequired\": { \"major\": 3, \"minor\": 20, \"patch\": 0 },
  \"vendor\": { \"zeroes\": { \"madeFrom\": \"cmake/builds, by cmake -P cmake/builds.cmake -DPRESETS_JSON=CMakePresets.json\" } },
  \"configurePresets\": [
    {
      \"name\": \"base\",
      \"hidden\": true,
      \"generator\": \"Unix Makefiles\",
      \"binaryDir\": \"\${sourceDir}/build/\${presetName}\",
      \"cacheVariables\": {
        \"CMAKE_EXPORT_COMPILE_COMMANDS\": \"ON\",
        \"ZEROES_PRESET\": \"\${presetName}\"
      }
    }${configure}
  ],
  \"buildPresets\": [
${build}
  ],
  \"testPresets\": [
    {
      \"name\": \"base\",
      \"hidden\": true,
      \"output\": { \"outputOnFailure\": true },
      \"execution\": { \"noTestsAction\": \"error\", \"jobs\": 8 }
    }${test}
  ]
}
")
elseif(DEFINED CI)
  set(found "")
  foreach(row IN LISTS rows)
    column(preset "${row}" 0)
    column(toolchain "${row}" 1)
    column(compiler "${row}" 3)
    column(ci "${row}" 8)
    if(ci IN_LIST CI AND (NOT DEFINED TOOLCHAIN OR toolchain IN_LIST TOOLCHAIN)
       AND (NOT DEFINED COMPILER OR compiler IN_LIST COMPILER))
      list(APPEND found "${preset}")
    endif()
  endforeach()
  if(NOT found)
    fail("no preset is run by CI as ${CI}${TOOLCHAIN}${COMPILER}")
  endif()
  list(JOIN found "\n" found)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${found}")
elseif(DEFINED PACKAGES AND DEFINED FOR)
  if(NOT PACKAGES MATCHES "^(builds|tests|both)$")
    fail("PACKAGES is builds, tests or both, not ${PACKAGES}")
  endif()
  set(found "")
  foreach(wanted IN LISTS FOR)
    set(known OFF)
    foreach(row IN LISTS rows)
      column(preset "${row}" 0)
      if(preset STREQUAL wanted)
        set(known ON)
        column(builds "${row}" 6)
        column(tests "${row}" 7)
        separate_arguments(builds UNIX_COMMAND "${builds}")
        separate_arguments(tests UNIX_COMMAND "${tests}")
        if(NOT PACKAGES STREQUAL "tests")
          list(APPEND found ${builds})
        endif()
        if(NOT PACKAGES STREQUAL "builds")
          list(APPEND found ${tests})
        endif()
      endif()
    endforeach()
    if(NOT known)
      fail("no preset ${wanted} in cmake/builds")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n" found)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${found}")
else()
  fail("say -DPRESETS_JSON=FILE, -DCI=WHERE or -DPACKAGES=KIND -DFOR=PRESETS")
endif()
