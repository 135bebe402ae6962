# Install rules, in two components: `program`, the executable and its manual
# page, and `licence`. (Packaging.cmake adds to `licence` the copyright file
# and the licences' texts, and the Debian package's own files, its copyright
# among them, as `debian`.)
#   In:  ZEROES_COPYRIGHT (CMakeLists.txt), ZEROES_HOMEPAGE (Options.cmake),
#        ZEROES_SOURCE_DATE_EPOCH (SourceDate.cmake)
#   Out: ZEROES_MANUAL_TEXT (Windows: the manual as text, LF; empty without groff)
#        ZEROES_GROFF (Windows: groff, which renders it, where there is one)
#        zeroes_install_text(INPUT NAME COMPONENT)
include_guard(GLOBAL)
include(GNUInstallDirs)
include(Files)            # zeroes_gzip

# Directories the install creates get these modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(doc_dir ${PROJECT_BINARY_DIR}/doc)

# Installs the text INPUT as NAME (a name or dir/name) in the documentation
# directory, with the platform's line ends: CRLF on Windows, where Notepad and
# the shells expect them.
function(zeroes_install_text input name component)
  file(READ "${input}" text)
  if(WIN32)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE ${doc_dir}/installed/${name} "${text}")
  get_filename_component(dir "${name}" DIRECTORY)
  install(FILES ${doc_dir}/installed/${name} DESTINATION ${CMAKE_INSTALL_DOCDIR}/${dir}
          COMPONENT ${component})
endfunction()

# The manual says where to report bugs only where the build was told; the
# default homepage is a placeholder in the reserved .invalid domain.
if(ZEROES_HOMEPAGE MATCHES "\\.invalid(/|$)")
  set(ZEROES_MANUAL_BUGS "Report bugs to whoever distributed this build of zeroes.")
else()
  set(ZEROES_MANUAL_BUGS "Report bugs at\n.UR ${ZEROES_HOMEPAGE}\n.UE .")
endif()
configure_file(man/zeroes.1.in ${doc_dir}/zeroes.1 @ONLY)
zeroes_gzip(${doc_dir}/zeroes.1 ${doc_dir}/zeroes.1.gz)

install(TARGETS zeroes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
if(WASI)
  # Node.js runs the module through the launcher beside it, in the build
  # directory as in the install.
  configure_file(packaging/zeroes.mjs ${PROJECT_BINARY_DIR}/zeroes.mjs COPYONLY)
  install(PROGRAMS packaging/zeroes.mjs DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
endif()
set(ZEROES_MANUAL_TEXT "")
if(WIN32)
  # Windows has no man: the manual rendered as text.
  find_program(ZEROES_GROFF groff DOC "Renders the manual as text for Windows (Debian: groff-base)")
  mark_as_advanced(ZEROES_GROFF)
  if(ZEROES_GROFF)
    # The page's Windows rendering (see man/zeroes.1.in).
    execute_process(COMMAND ${ZEROES_GROFF} -man -rzeroes-windows=1 -Tascii -P-c -P-b -P-o -P-u
                            ${doc_dir}/zeroes.1
                    OUTPUT_FILE ${doc_dir}/zeroes.1.txt COMMAND_ERROR_IS_FATAL ANY)
    set(ZEROES_MANUAL_TEXT ${doc_dir}/zeroes.1.txt)
    zeroes_install_text(${doc_dir}/zeroes.1.txt zeroes.txt program)
  else()
    message(STATUS "zeroes: no groff (Debian: groff-base), so the install holds no manual")
  endif()
else()
  install(FILES ${doc_dir}/zeroes.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
endif()
zeroes_install_text(LICENSE LICENSE licence)

# A stripped install (cmake --install --strip, and every package) also drops the
# .comment section, the compilers' and linker's names; the build tree keeps it.
# A module has no .comment: the link dropped every custom section (LinkMode.cmake).
if(CMAKE_OBJCOPY AND NOT WASI)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zeroes>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT program)
endif()
