# The target's architecture as the packages and the checks name it, from the
# table cmake/architectures, found by the architecture a cross build names
# (ZEROES_ARCH) or else by the target's multiarch name (which tells armhf from
# armel):
#   ZEROES_DEB_ARCH     Debian's name (amd64, arm64, armhf, ...)
#   ZEROES_RPM_ARCH     RPM's name (x86_64, aarch64, armv7hl, ...)
#   ZEROES_ELF_MACHINE  the ELF machine, as readelf names it
# A Windows build that names no ZEROES_ARCH (a toolchain file of its own) is
# amd64 by its processor; a target not in the table keeps its processor's name
# and no ELF machine.
#   In: ZEROES_ARCH (the cross toolchains, linux-cross.cmake and mingw-w64.cmake)
include_guard(GLOBAL)

include(${CMAKE_CURRENT_LIST_DIR}/ArchitectureTable.cmake)

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" ZEROES_DEB_ARCH)
set(ZEROES_RPM_ARCH "${ZEROES_DEB_ARCH}")
set(ZEROES_ELF_MACHINE "")
zeroes_architecture_table(arch)
foreach(debian IN LISTS arch)
  if(("${debian}" STREQUAL "${ZEROES_ARCH}")
     OR (NOT ZEROES_ARCH AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
         AND CMAKE_LIBRARY_ARCHITECTURE STREQUAL "${arch_${debian}_MULTIARCH}")
     OR (WIN32 AND ZEROES_DEB_ARCH MATCHES "^(x86_64|amd64)$" AND "${debian}" STREQUAL "amd64"))
    set(ZEROES_DEB_ARCH ${debian})
    set(ZEROES_RPM_ARCH ${arch_${debian}_RPM})
    set(ZEROES_ELF_MACHINE "${arch_${debian}_MACHINE}")
  endif()
endforeach()
