# The bill of materials of a static build, ZEROES_BOM_FILE: a CycloneDX
# document (JSON) naming zeroes (its version, its licence and the checksum of
# the source archive it was built from), every library the static link holds
# code of, with the Debian package it came from, and the compiler, linker and
# CMake that built it. The build makes ZEROES_SOURCE_ARCHIVE (what the
# package_source target makes), then packaging/bom.cmake writes the bill from
# it, from what packaging/built-using.cmake read of the runtime's packages and
# from the facts below; every package installs it beside the copyright file,
# and the package target puts a copy beside each package it makes.
#   In:  ZEROES_PRESET (Options.cmake); ZEROES_DEB_ARCH (Architecture.cmake);
#        ZEROES_DRIVER, ZEROES_LINKS_STATICALLY, ZEROES_STATIC_LINK_OPTIONS,
#        ZEROES_DRIVER_FILES (LinkMode.cmake);
#        ZEROES_ORDERS_STARTUP (StartupLayout.cmake); the runtime's
#        parts, ZEROES_DPKG_QUERY and ZEROES_RUNTIME_PACKAGES_FILE
#        (StaticRuntime.cmake); ZEROES_SOURCE_DATE_EPOCH (SourceDate.cmake);
#        GNUInstallDirs (Install.cmake)
#   Out: ZEROES_SOURCE_ARCHIVE_NAME (the source archive's name without its
#        extension, in every build, which Packaging.cmake gives CPack);
#        ZEROES_BOM_FILE, ZEROES_SOURCE_ARCHIVE, the target zeroes_bom; none of
#        them for a dynamic link, whose packages are not published
include_guard(GLOBAL)
include(Files)            # zeroes_write_if_changed

set(ZEROES_SOURCE_ARCHIVE_NAME zeroes-${PROJECT_VERSION})
set(ZEROES_BOM_FILE "")
set(ZEROES_SOURCE_ARCHIVE "")
if(NOT ZEROES_LINKS_STATICALLY)
  return()
endif()
set(ZEROES_BOM_FILE ${PROJECT_BINARY_DIR}/zeroes.cdx.json)
set(ZEROES_SOURCE_ARCHIVE ${PROJECT_BINARY_DIR}/${ZEROES_SOURCE_ARCHIVE_NAME}.tar.gz)

# The linker, as the link runs it: the driver, with the options that choose
# the linker (the target, -fuse-ld=lld where the start-up layout applies),
# links an empty program with -v -Wl,--version, which names the linker it
# runs and has it say its version and stop. GCC's collect2 prints the
# linker's command line after its own version; Clang prints it quoted, last.
# (-print-prog-name=ld answers /usr/bin/ld for any target.)
set(probe_dir ${PROJECT_BINARY_DIR}/linker-probe)
file(MAKE_DIRECTORY ${probe_dir})
file(WRITE ${probe_dir}/empty.cpp "")
# (The linker's own options, LINKER: and those of a configuration, choose
# nothing.)
set(probe_options ${ZEROES_STATIC_LINK_OPTIONS})
list(FILTER probe_options EXCLUDE REGEX "(\\$<|LINKER:)")
if(ZEROES_ORDERS_STARTUP)
  list(APPEND probe_options -fuse-ld=lld)
endif()
execute_process(COMMAND ${ZEROES_DRIVER} ${probe_options} -v -Wl,--version -o ${probe_dir}/probe
                        ${probe_dir}/empty.cpp
                WORKING_DIRECTORY ${probe_dir}
                OUTPUT_VARIABLE probe_out ERROR_VARIABLE probe_err)
string(REGEX REPLACE "\r" "" probe "${probe_out}\n${probe_err}")
string(REPLACE ";" "," probe "${probe}")
string(REPLACE "\n" ";" probe_lines "${probe}")
set(linker "")
set(linker_version "")
set(after_collect2 OFF)
foreach(line IN LISTS probe_lines)
  if(after_collect2 AND line MATCHES "^([^ ]+)")
    set(linker "${CMAKE_MATCH_1}")
    set(after_collect2 OFF)
  elseif(line MATCHES "^collect2 version ")
    set(after_collect2 ON)
  elseif(line MATCHES "^ \"([^\"]+)\" ")
    set(linker "${CMAKE_MATCH_1}")
  elseif(NOT linker_version AND line MATCHES "(^GNU ld |LLD [0-9])")
    set(linker_version "${line}")
  endif()
endforeach()
if(NOT linker OR NOT IS_ABSOLUTE "${linker}" OR NOT linker_version)
  message(WARNING "zeroes: the bill of materials names no linker: the driver's link printed "
                  "no linker and version it ran (${ZEROES_DRIVER} ${probe_options} -v -Wl,--version)")
  set(linker "")
  set(linker_version "")
endif()
if(linker_version MATCHES "LLD")
  set(linker_name LLD)
else()
  set(linker_name "GNU ld")
endif()
# (every part of it: Debian unstable's binutils says 2.47.50.20261021)
string(REGEX MATCH "[0-9]+(\\.[0-9]+)+" linker_version "${linker_version}")
set(compiler_name "${CMAKE_CXX_COMPILER_ID}")
if(compiler_name STREQUAL "GNU")
  set(compiler_name GCC)
endif()

# What only configure knows, for the script that writes the bill; each a
# bracket argument, so that no value needs quoting.
set(inputs "")
macro(zeroes_bom_input name)
  string(APPEND inputs "set(${name} [==[${ARGN}]==])\n")
endmacro()
zeroes_bom_input(VERSION "${PROJECT_VERSION}")
zeroes_bom_input(DESCRIPTION "${PROJECT_DESCRIPTION}")
zeroes_bom_input(PRESET "${ZEROES_PRESET}")
zeroes_bom_input(SYSTEM "${CMAKE_SYSTEM_NAME}")
zeroes_bom_input(ARCHITECTURE "${ZEROES_DEB_ARCH}")
zeroes_bom_input(SOURCE_DATE_EPOCH "${ZEROES_SOURCE_DATE_EPOCH}")
zeroes_bom_input(COMPONENTS "${ZEROES_RUNTIME_COMPONENTS}")
foreach(component description spdx IN ZIP_LISTS
        ZEROES_RUNTIME_COMPONENTS ZEROES_RUNTIME_NAMES ZEROES_RUNTIME_SPDX)
  zeroes_bom_input("DESCRIPTION_${component}" "${description}")
  zeroes_bom_input("SPDX_${component}" "${spdx}")
  zeroes_bom_input("ARCHIVES_${component}" "${ZEROES_RUNTIME_ARCHIVES_${component}}")
endforeach()
# Each tool: its role, name, version, and the file whose Debian package it is.
file(REAL_PATH "${CMAKE_CXX_COMPILER}" compiler)
file(REAL_PATH "${CMAKE_COMMAND}" cmake)
if(linker)
  file(REAL_PATH "${linker}" linker)
endif()
if(linker)
  zeroes_bom_input(TOOLS compiler linker cmake)
else()
  zeroes_bom_input(TOOLS compiler cmake)
endif()
zeroes_bom_input(TOOL_compiler compiler "${compiler_name}" "${CMAKE_CXX_COMPILER_VERSION}" "${compiler}")
zeroes_bom_input(TOOL_linker linker "${linker_name}" "${linker_version}" "${linker}")
zeroes_bom_input(TOOL_cmake build-system CMake "${CMAKE_VERSION}" "${cmake}")
set(inputs_file ${PROJECT_BINARY_DIR}/bom-inputs.cmake)
zeroes_write_if_changed(${inputs_file} "${inputs}")

# The source archive is made afresh by every build (it takes a fraction of a
# second) and replaces the old one only where its bytes differ, so that the
# bill is written again only then.
set(source_scratch ${PROJECT_BINARY_DIR}/source-archive)
add_custom_target(zeroes_source_archive ALL
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake
          -B ${source_scratch}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${source_scratch}/${ZEROES_SOURCE_ARCHIVE_NAME}.tar.gz ${ZEROES_SOURCE_ARCHIVE}
  BYPRODUCTS ${ZEROES_SOURCE_ARCHIVE}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM
  COMMENT "Making the source archive the bill of materials names")
add_custom_command(OUTPUT ${ZEROES_BOM_FILE}
  COMMAND ${CMAKE_COMMAND} "-DDPKG_QUERY=${ZEROES_DPKG_QUERY}" -DINPUTS=${inputs_file}
          -DPACKAGES=${ZEROES_RUNTIME_PACKAGES_FILE} -DSOURCE_ARCHIVE=${ZEROES_SOURCE_ARCHIVE}
          -DOUTPUT=${ZEROES_BOM_FILE} -P ${PROJECT_SOURCE_DIR}/packaging/bom.cmake
  DEPENDS ${inputs_file} ${ZEROES_RUNTIME_PACKAGES_FILE} ${ZEROES_SOURCE_ARCHIVE}
          ${PROJECT_SOURCE_DIR}/packaging/bom.cmake
          ${PROJECT_SOURCE_DIR}/packaging/debian-package.cmake
  VERBATIM COMMENT "Writing the bill of materials")
add_custom_target(zeroes_bom ALL DEPENDS ${ZEROES_BOM_FILE})
add_dependencies(zeroes_bom zeroes_source_archive zeroes_built_using)
install(FILES ${ZEROES_BOM_FILE} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT notice)
