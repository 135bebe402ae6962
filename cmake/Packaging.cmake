# Install rules, and the packages `cpack` makes of them: a .tar.gz and a Debian
# package, named with the version and the architecture.
include_guard(GLOBAL)
include(GNUInstallDirs)

install(TARGETS zeroes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/zeroes.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's names for the architectures.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" deb_arch)
if(deb_arch MATCHES "^(x86_64|amd64)$")
  set(deb_arch amd64)
elseif(deb_arch MATCHES "^(aarch64|arm64)$")
  set(deb_arch arm64)
elseif(deb_arch MATCHES "^i[3-6]86$")
  set(deb_arch i386)
endif()

set(ZEROES_PACKAGE_CONTACT "zeroes developers" CACHE STRING
  "Maintainer the Debian package names, as \"Name <address>\"")

set(CPACK_PACKAGE_NAME zeroes)
set(CPACK_PACKAGE_VENDOR "zeroes developers")
set(CPACK_PACKAGE_CONTACT "${ZEROES_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "zeroes counts the elements equal to zero in a fixed \
table of 24 integers and writes the count to standard output behind a label, with no \
line terminator.")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_FILE_NAME "zeroes-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${deb_arch}")
string(TOLOWER "${CPACK_PACKAGE_FILE_NAME}" CPACK_PACKAGE_FILE_NAME)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${deb_arch}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A static binary depends on nothing; a dynamic one on what it links.
if(NOT ZEROES_LINKS_STATICALLY AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
