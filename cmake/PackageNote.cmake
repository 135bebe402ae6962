# zeroes_package_note: the ELF note by which a distribution's tools tell which
# package a Linux executable came from, in zeroes and in what is linked as it
# is. Section .note.package, owner "FDO", type FDO_PACKAGING_METADATA
# (0xcafe1a7e), its descriptor the JSON object below, NUL-terminated and
# padded to 4 bytes. The JSON names no package type: one binary, byte for byte,
# goes into the .deb, the .rpm and the tarball, so it cannot say which of them
# installed it. It is a generated source of top-level assembly, compiled
# with the program's flags, so that its object carries the same marks as every
# other (.note.GNU-stack, .note.gnu.property). The linker gives the section a
# PT_NOTE segment and keeps it through --gc-sections, as every note section;
# strip keeps it too. A linker script keeps this note alone in it (Debian 13's
# cross C libraries bring a note of their own package, which would otherwise
# come first) and places it, in every link (lld's laid out for start-up and
# GNU ld's alike), right after the other notes (.note.ABI-tag,
# .note.gnu.build-id), so that the three share one PT_NOTE segment in the
# first page of the file: the page of the ELF header, where the first
# read-only PT_LOAD segment begins. That page is all of the executable's
# mapping that a core dump holds under the kernel's default coredump_filter,
# so a core of zeroes names its package, as one of a distribution's own
# programs does. It costs start-up no page fault: exec reads that page for
# the headers anyway, and what follows the notes moves by less than the
# note's size, within the read-only segment, whose end, and so where the code
# starts, stays put (the instructions move by a few dozen, as the string
# functions meet the read-only data at another alignment).
#   In:  PROJECT_VERSION; ZEROES_DEB_ARCH (Architecture.cmake);
#        ZEROES_LINKS_STATICALLY, ZEROES_STATIC_LINK_OPTIONS (LinkMode.cmake);
#        ZEROES_ORDERS_STARTUP (StartupLayout.cmake)
#   Out: zeroes_package_note  what a target links to carry the note, which
#                             zeroes_linked_as_zeroes does (CMakeLists.txt);
#                             nothing where the target is not Linux
include_guard(GLOBAL)
include(SupportedFlags)

add_library(zeroes_package_note INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Written into the JSON and into an assembler string as they are, so only
  # characters neither has to escape.
  foreach(value IN ITEMS "${PROJECT_VERSION}" "${ZEROES_DEB_ARCH}")
    if(NOT value MATCHES "^[A-Za-z0-9.+~-]+$")
      message(FATAL_ERROR "zeroes: \"${value}\" cannot go into the package note as it is")
    endif()
  endforeach()
  set(json
    "{\"name\":\"zeroes\",\"version\":\"${PROJECT_VERSION}\",\"architecture\":\"${ZEROES_DEB_ARCH}\"}")
  string(LENGTH "${json}" length)
  math(EXPR descriptor_size "${length} + 1")
  string(REPLACE "\"" "\\\"" quoted "${json}")
  set(source ${PROJECT_BINARY_DIR}/package-note.cpp)
  # %note rather than @note, which starts a comment in ARM's assembler.
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [[
// Made by cmake/PackageNote.cmake: the package note, an ELF note of owner
// "FDO" (namesz 4) and type 0xcafe1a7e whose descriptor is the JSON that names
// the package, NUL-terminated and padded to 4 bytes.
asm(R"(
  .pushsection .note.package, "a", %note
  .balign 4
  .long 4, @descriptor_size@, 0xcafe1a7e
  .asciz "FDO"
  .asciz "@quoted@"
  .balign 4
  .popsection
)");
]])
  target_sources(zeroes_package_note INTERFACE ${source})

  set(check_options "")
  if(ZEROES_LINKS_STATICALLY)
    set(check_options ${ZEROES_STATIC_LINK_OPTIONS})
  endif()
  if(ZEROES_ORDERS_STARTUP)
    list(APPEND check_options -fuse-ld=lld)
  endif()
  set(script ${PROJECT_BINARY_DIR}/package-note.ld)
  file(CONFIGURE OUTPUT ${script} @ONLY CONTENT [[
/* Made by cmake/PackageNote.cmake: the package note of this program's own
   object alone, right after the other notes, in the first page of the file. */
SECTIONS {
  .note.package : { KEEP(*package-note.cpp.o(.note.package)) }
  /DISCARD/ : { *(.note.package) }
} INSERT AFTER .note.gnu.build-id;
]])
  zeroes_check_link(ZEROES_PACKAGE_NOTE_PLACED note_error LINK_OPTIONS ${check_options}
    "LINKER:-T,${script}")
  if(ZEROES_PACKAGE_NOTE_PLACED)
    target_link_options(zeroes_package_note INTERFACE "LINKER:-T,${script}")
    set_property(TARGET zeroes_package_note APPEND PROPERTY INTERFACE_LINK_DEPENDS ${script})
  else()
    message(STATUS "zeroes: the package note lies where the linker puts it, beside any other: "
                   "the linker does not take ${script} (${note_error})")
  endif()
endif()
