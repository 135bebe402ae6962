# The packages `cpack` makes of the install, named with the version and the
# architecture: for Linux a .tar.gz, a Debian package and an RPM, the same
# bytes from any checkout path, umask, time zone, locale or build time; for
# Windows a .zip; and a source archive of exactly the files git tracks. Beside
# each package the package target puts a copy of the bill of materials,
# <package>.cdx.json, and it writes SHA256SUMS, the checksums of the packages,
# their bills and the source archive, as sha256sum -c reads them.
#   In:  ZEROES_COPYRIGHT, ZEROES_COPYRIGHT_HOLDER (CMakeLists.txt);
#        ZEROES_MAINTAINER, ZEROES_HOMEPAGE
#        (Options.cmake); ZEROES_DEB_ARCH, ZEROES_RPM_ARCH (Architecture.cmake);
#        ZEROES_LINKS_STATICALLY (LinkMode.cmake); the runtime's parts,
#        ZEROES_BUILT_USING_FILE and ZEROES_DPKG_QUERY (StaticRuntime.cmake);
#        ZEROES_SOURCE_DATE_EPOCH (SourceDate.cmake); the install rules
#        (Install.cmake); zeroes_gzip() and ZEROES_GZIP (Files.cmake); ZEROES_BOM_FILE, ZEROES_SOURCE_ARCHIVE,
#        ZEROES_SOURCE_ARCHIVE_NAME (BillOfMaterials.cmake)
#   Out: ZEROES_PACKAGE_FILE_NAME (the archive's name without its extension),
#        ZEROES_PACKAGE_FILES (the packages' file names),
#        ZEROES_RPMBUILD (rpmbuild, where there is one: Linux only),
#        ZEROES_LICENCE_FILES (the full licence texts every package but the
#        .deb installs, as paths under the prefix, share/doc/zeroes/licences/<name>:
#        the copyright file outside the .deb names each as licences/<name>)
include_guard(GLOBAL)

# This version's entry of CHANGELOG.md, for the Debian and RPM changelogs:
# each "- " item there becomes an item of theirs, its lines kept as they are.
set(ZEROES_DEBIAN_CHANGES "")
set(ZEROES_RPM_CHANGES "")
set(in_version OFF)
file(STRINGS CHANGELOG.md changelog_lines)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ")
    string(REGEX MATCH "^## ${PROJECT_VERSION}( |$)" in_version "${line}")
  elseif(in_version AND line MATCHES "^- (.*)$")
    string(APPEND ZEROES_DEBIAN_CHANGES "  * ${CMAKE_MATCH_1}\n")
    string(APPEND ZEROES_RPM_CHANGES "- ${CMAKE_MATCH_1}\n")
  elseif(in_version AND line MATCHES "^  (.*)$")
    string(APPEND ZEROES_DEBIAN_CHANGES "    ${CMAKE_MATCH_1}\n")
    string(APPEND ZEROES_RPM_CHANGES "  ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT ZEROES_DEBIAN_CHANGES)
  message(FATAL_ERROR "zeroes: CHANGELOG.md has no entry for ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS CHANGELOG.md)

string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)

# The copyright file, machine-readable (DEP-5): the program's licence and those
# of the libraries a static link holds. Every package carries it, the Debian
# package in place of LICENSE; there also the changelog and the override of the
# one lintian tag that is a fact of a static executable.
set(debian_dir ${PROJECT_BINARY_DIR}/debian)
file(READ LICENSE licence)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(ZEROES_EXPAT_TEXT " ${licence}")
set(ZEROES_RUNTIME_COPYRIGHT "")
# The executable wherever a package or an install puts it: bin/ in the
# archives, usr/bin/ in the .deb and the .rpm, usr/local/bin/ by default.
set(installed_program "*${CMAKE_INSTALL_BINDIR}/zeroes${CMAKE_EXECUTABLE_SUFFIX}")
if(ZEROES_RUNTIME_NAMES)
  set(holders "")
  set(licences Expat)
  set(licence_texts "")
  foreach(name holder licence IN ZIP_LISTS
          ZEROES_RUNTIME_NAMES ZEROES_RUNTIME_HOLDERS ZEROES_RUNTIME_LICENCES)
    string(APPEND holders "\n ${holder} (${name})")
    if(NOT licence IN_LIST licence_texts)
      list(APPEND licence_texts "${licence}")
      file(READ packaging/licences/${licence} text)
      string(REGEX MATCH "^License: [^\n]*" expression "${text}")
      string(REPLACE "License: " "" expression "${expression}")
      # Each licence once, though two libraries share one (MinGW-w64's Expat).
      string(REPLACE " and " ";" expression "${expression}")
      list(APPEND licences ${expression})
      list(REMOVE_DUPLICATES licences)
      string(APPEND ZEROES_RUNTIME_COPYRIGHT "\n${text}")
    endif()
  endforeach()
  list(JOIN ZEROES_RUNTIME_NAMES ", " names)
  list(JOIN licences " and " licences)
  set(comment "The executable is linked statically, so besides the program's own code it holds the parts it uses of ${names}.")
  if("lgpl-2.1" IN_LIST licence_texts)
    string(APPEND comment " The LGPL asks whoever redistributes such a binary to give its recipients the means to relink it with a modified C library: the program's source and build files are those means.")
  endif()
  if(ZEROES_DPKG_QUERY AND NOT WIN32)
    string(APPEND comment " The libraries' own sources are the Debian source packages, at the versions the bill of materials beside this file (zeroes.cdx.json) names; release/runtime-sources in zeroes' source fetches them.")
  endif()
  # Wrapped as a DEP-5 continuation: lines under 80 columns, each led by a
  # space. The words are split at spaces into a CMake list, whose separator is
  # ";": a ";" of the text is held as a unit separator meanwhile.
  string(ASCII 31 unit)
  string(REPLACE ";" "${unit}" words "${comment}")
  string(REPLACE " " ";" words "${words}")
  set(comment "")
  set(line "Comment:")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 78)
      string(APPEND comment "${line}\n")
      set(line " ${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(APPEND comment "${line}")
  string(REPLACE "${unit}" ";" comment "${comment}")
  string(PREPEND ZEROES_RUNTIME_COPYRIGHT "
Files: ${installed_program}
Copyright: ${ZEROES_COPYRIGHT}${holders}
License: ${licences}
${comment}
")
endif()
configure_file(packaging/copyright.in ${debian_dir}/copyright @ONLY)
configure_file(packaging/changelog.in ${debian_dir}/changelog @ONLY)
zeroes_gzip(${debian_dir}/changelog ${debian_dir}/changelog.gz)
install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zeroes COMPONENT debian EXCLUDE_FROM_ALL)

# Outside Debian there is no /usr/share/common-licenses: the install and the
# packages that leave Debian (the .tar.gz, the .rpm, the .zip) carry the full
# text of every licence the copyright file names, as licences/<name> beside it,
# and a copyright that names those instead. The common licences' texts are the
# ones committed in packaging/licences/texts/ (base-files' own, which
# package.committed-licence-texts compares with the machine's where it has
# them), so that the packages are the same on a machine without them; a
# library's list of its files' licences (for Windows mingw-w64-common's, for
# WASI wasi-libc's) is its Debian package's copyright file. Each is found by
# its path in the copyright or in a text already taken. A text in licences/
# names another by its bare name, the file beside it, and no text keeps
# Debian's words for where the licences lie.
set(taken copyright)
file(READ ${debian_dir}/copyright text_copyright)
set(ZEROES_LICENCE_FILES "")
set(pending copyright)
set(common_pattern "/usr/share/common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9+-])")
set(doc_pattern "/usr/share/doc/([a-z0-9.+-]+)/copyright")
while(pending)
  list(POP_FRONT pending name)
  string(REGEX MATCHALL "(${common_pattern}|${doc_pattern})" paths "${text_${name}}")
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "^/usr/share/(common-licenses/|doc/)([^/]+).*$" "\\2" text "${path}")
    if(text IN_LIST taken)
      continue()
    endif()
    if(path MATCHES "^/usr/share/common-licenses/" AND EXISTS "${PROJECT_SOURCE_DIR}/packaging/licences/texts/${text}")
      set(source "${PROJECT_SOURCE_DIR}/packaging/licences/texts/${text}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    elseif(EXISTS "${path}")
      set(source "${path}")
    else()
      message(FATAL_ERROR "zeroes: ${path} is missing, and packaging/licences/texts/ has no ${text}: "
                          "the packages carry its text as licences/${text}")
    endif()
    file(READ "${source}" text_${text})
    list(APPEND taken ${text})
    list(APPEND pending ${text})
  endforeach()
  if(name STREQUAL "copyright")
    set(beside "licences/")
  else()
    set(beside "")
  endif()
  string(REGEX REPLACE "${common_pattern}" "${beside}\\1" text_${name} "${text_${name}}")
  string(REGEX REPLACE "${doc_pattern}" "${beside}\\1" text_${name} "${text_${name}}")
  # Debian's words for where a licence lies, as zeroes' own entries and the
  # libraries' Debian copyright files word them.
  string(REGEX REPLACE "On Debian systems,?( |\n )the" "The" text_${name} "${text_${name}}")
  string(REGEX REPLACE "Debian systems provide the ([^\n]*) in" "The \\1 is in" text_${name} "${text_${name}}")
  if(name STREQUAL "copyright")
    file(WRITE ${PROJECT_BINARY_DIR}/licences/copyright "${text_copyright}")
    # The .zip's is plain text, made of this one (WindowsTexts.cmake).
    if(NOT WIN32)
      zeroes_install_text(${PROJECT_BINARY_DIR}/licences/copyright copyright licence)
    endif()
  else()
    file(WRITE ${PROJECT_BINARY_DIR}/licences/texts/${name} "${text_${name}}")
    zeroes_install_text(${PROJECT_BINARY_DIR}/licences/texts/${name} licences/${name} licence)
    list(APPEND ZEROES_LICENCE_FILES ${CMAKE_INSTALL_DOCDIR}/licences/${name})
  endif()
endwhile()

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME zeroes)
set(CPACK_PACKAGE_VENDOR "${ZEROES_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_CONTACT "${ZEROES_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ZEROES_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "\
zeroes holds a fixed table of 24 signed 32-bit integers, counts the elements
that equal zero and writes the count to standard output behind a label, with
no line terminator: \"zeroes = 0\". It reads no input of any kind.
A report that cannot be written in full ends in exit status 1 with a one-line
diagnostic on standard error, never in success.")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(WASI)
  # The module runs wherever a runtime does: no system's package fits it.
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR TGZ DEB)
  find_program(ZEROES_RPMBUILD rpmbuild DOC "Makes the RPM package")
  mark_as_advanced(ZEROES_RPMBUILD)
  if(ZEROES_RPMBUILD)
    list(APPEND CPACK_GENERATOR RPM)
  else()
    message(STATUS "zeroes: no rpmbuild (Debian: rpm), so the package target makes no RPM")
  endif()
endif()
# The binary archive's name, kept apart: including CPack leaves CPACK_*
# naming the source package.
set(ZEROES_PACKAGE_FILE_NAME "zeroes-${PROJECT_VERSION}-${system}-${ZEROES_DEB_ARCH}")
set(CPACK_PACKAGE_FILE_NAME "${ZEROES_PACKAGE_FILE_NAME}")
# The .tar.gz's README.txt, at its top: what it holds, how to run it where it
# was unpacked, install it under a prefix (PATH, MANPATH) and remove it. The
# .zip has its own (WindowsTexts.cmake); the .deb and the .rpm install it.
if(NOT WIN32)
  if(WASI)
    set(ZEROES_TARBALL_PLATFORM "WASI (WebAssembly)")
    set(ZEROES_TARBALL_ABOUT "It is one WebAssembly module, which any WASI preview 1 runtime runs:
wasmedge zeroes.wasm, or the launcher beside it, zeroes.mjs, which runs it
under Node.js (it needs node on PATH).")
    set(ZEROES_TARBALL_PROGRAM_FILES "    bin/zeroes.wasm               the program, a WebAssembly module
    bin/zeroes.mjs                its launcher for Node.js, which runs the
                                  module beside it")
    set(ZEROES_TARBALL_COMMAND zeroes.mjs)
    set(ZEROES_TARBALL_REMOVE "~/.local/bin/zeroes.mjs ~/.local/bin/zeroes.wasm")
    set(ZEROES_TARBALL_STATUS "    127  (zeroes.mjs) the module could not be run: no node on PATH, or
         zeroes.wasm missing beside it, unreadable or not a module;
         one line \"zeroes: ...\" goes to standard error
")
  else()
    set(ZEROES_TARBALL_PLATFORM "Linux (${ZEROES_DEB_ARCH})")
    set(ZEROES_TARBALL_ABOUT "It is one static executable, which needs no library, not even the C
library: it runs on any Linux of its architecture.")
    set(ZEROES_TARBALL_PROGRAM_FILES "    bin/zeroes                    the program")
    set(ZEROES_TARBALL_COMMAND zeroes)
    set(ZEROES_TARBALL_REMOVE "~/.local/bin/zeroes")
    set(ZEROES_TARBALL_STATUS "")
  endif()
  set(ZEROES_TARBALL_RUN "${ZEROES_PACKAGE_FILE_NAME}/bin/${ZEROES_TARBALL_COMMAND}")
  set(ZEROES_TARBALL_README ${PROJECT_BINARY_DIR}/doc/tarball/README.txt)
  configure_file(packaging/README-tarball.txt.in ${ZEROES_TARBALL_README} @ONLY)
  install(FILES ${ZEROES_TARBALL_README} DESTINATION . COMPONENT readme EXCLUDE_FROM_ALL)
endif()

# The names CPack gives them (DEB-DEFAULT and RPM-DEFAULT below).
if(WIN32)
  set(ZEROES_PACKAGE_FILES ${ZEROES_PACKAGE_FILE_NAME}.zip)
elseif(WASI)
  set(ZEROES_PACKAGE_FILES ${ZEROES_PACKAGE_FILE_NAME}.tar.gz)
else()
  set(ZEROES_PACKAGE_FILES ${ZEROES_PACKAGE_FILE_NAME}.tar.gz
    zeroes_${PROJECT_VERSION}_${ZEROES_DEB_ARCH}.deb)
  if(ZEROES_RPMBUILD)
    list(APPEND ZEROES_PACKAGE_FILES zeroes-${PROJECT_VERSION}-1.${ZEROES_RPM_ARCH}.rpm)
  endif()
endif()
# The binary tools cannot strip a module, whose release link strips it (LinkMode.cmake).
if(NOT WASI)
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackOptions.cmake)
configure_file(packaging/CPackOptions.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${ZEROES_DEB_ARCH}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# A static binary depends on nothing; a dynamic one on what it links.
if(NOT ZEROES_LINKS_STATICALLY AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_ARCHITECTURE "${ZEROES_RPM_ARCH}")
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_AUTOREQPROV ON)
configure_file(packaging/rpm-changelog.in ${PROJECT_BINARY_DIR}/rpm/changelog @ONLY)
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm/changelog)
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/man /usr/share/man/man1 /usr/share/doc)
# The copyright is a licence file too: it holds the GCC exception's text,
# which rpm -i --excludedocs would otherwise leave out.
set(CPACK_RPM_USER_FILELIST "%license /usr/share/doc/zeroes/LICENSE"
  "%license /usr/share/doc/zeroes/copyright")
foreach(file IN LISTS ZEROES_LICENCE_FILES)
  list(APPEND CPACK_RPM_USER_FILELIST "%license /usr/${file}")
endforeach()
# Who packaged it; a build host and a build time that are not the machine's;
# no /usr/lib/.build-id links, which only debugging-information packages use.
set(CPACK_RPM_SPEC_MORE_DEFINE "\
%define packager ${ZEROES_MAINTAINER}
%define _buildhost reproducible
%define _build_id_links none
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1")

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${ZEROES_SOURCE_ARCHIVE_NAME}")
set(CPACK_SOURCE_INSTALLED_DIRECTORIES "")

include(CPack)
