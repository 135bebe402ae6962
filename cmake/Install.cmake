# Install rules, in two components: `program`, the executable and its manual
# page, and `licence`. (Packaging.cmake adds the copyright file, `notice`, and
# the Debian package's own files.)
include_guard(GLOBAL)
include(GNUInstallDirs)
include(SourceDate)

set(ZEROES_MAINTAINER "zeroes packager <packager@example.invalid>" CACHE STRING
  "Who publishes the packages, as \"Name <address>\"; the default is a placeholder")
set(ZEROES_HOMEPAGE "https://example.invalid/zeroes" CACHE STRING
  "Where the packages say the program lives; the default is a placeholder")

# Directories the install creates get these modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip -9n, with no name and the source date in the header.
function(zeroes_gzip input output)
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${ZEROES_SOURCE_DATE_EPOCH}")
  file(ARCHIVE_CREATE OUTPUT "${output}" PATHS "${input}" FORMAT raw
       COMPRESSION GZip COMPRESSION_LEVEL 9)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
endfunction()

set(doc_dir ${PROJECT_BINARY_DIR}/doc)
configure_file(man/zeroes.1.in ${doc_dir}/zeroes.1 @ONLY)
zeroes_gzip(${doc_dir}/zeroes.1 ${doc_dir}/zeroes.1.gz)

install(TARGETS zeroes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${doc_dir}/zeroes.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

# A stripped install (cmake --install --strip, and every package) also drops the
# .comment section, the compilers' and linker's names; the build tree keeps it.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zeroes>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT program)
endif()
