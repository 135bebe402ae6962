# The Windows package's own texts, in CRLF:
# - share/doc/zeroes/copyright in plain text (the other packages' is Debian's
#   machine-readable form): who holds the copyright of zeroes and of each part
#   of the runtime the static executable holds, under which licence, and the
#   texts, taken from Packaging.cmake's copyright (its stand-alone License
#   paragraphs, whose paths name the licence files beside it,
#   ZEROES_LICENCE_FILES), so that nothing is written twice;
# - README.txt at the top of the .zip, made from packaging/README.txt.in with
#   the manual's Windows rendering of its EXIT STATUS and NOTES.
#   In:  ZEROES_MANUAL_TEXT (Install.cmake), ZEROES_PACKAGE_FILE_NAME,
#        ZEROES_LICENCE_FILES and the copyright it writes (Packaging.cmake), the
#        runtime's parts (StaticRuntime.cmake), ZEROES_DEB_ARCH
#   Out: ZEROES_README (README.txt's path in the build; empty where there is none)
include_guard(GLOBAL)

set(ZEROES_README "")
if(NOT WIN32)
  return()
endif()

# Writes TEXT, its lines ended in CRLF, as FILE.
function(zeroes_write_crlf file text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${file}" "${text}")
endfunction()

file(READ ${PROJECT_BINARY_DIR}/licences/copyright dep5)
string(REGEX MATCH "\nCopyright: ([^\n]*)" holder "${dep5}")
set(copyright "zeroes ${PROJECT_VERSION}: copyright and licences

zeroes is Copyright ${CMAKE_MATCH_1}, released under the MIT
licence (Expat, below), whose text is also LICENSE beside this file.
")
if(ZEROES_RUNTIME_NAMES)
  string(APPEND copyright "
bin\\zeroes.exe is linked statically: besides zeroes' own code it holds the
parts it uses of these libraries, each under its own licence, whose text is
below or in the file beside this one that it names:
")
  foreach(name holder licence IN ZIP_LISTS
          ZEROES_RUNTIME_NAMES ZEROES_RUNTIME_HOLDERS ZEROES_RUNTIME_LICENCES)
    file(STRINGS packaging/licences/${licence} expression LIMIT_COUNT 1 REGEX "^License: ")
    string(APPEND copyright "\n  ${name}\n    Copyright: ${holder}\n    ${expression}\n")
  endforeach()
  string(APPEND copyright "
It calls msvcrt.dll, Windows' own C runtime, which it does not hold.
")
endif()
# The licences' texts, each stand-alone License paragraph of the copyright out
# of Debian's form: its lines without their leading space, "." an empty line.
set(semicolon "<zeroes:semicolon>")
string(REPLACE ";" "${semicolon}" dep5 "${dep5}")
string(REGEX MATCHALL "\n\nLicense: [^\n]*(\n [^\n]*)*" paragraphs "${dep5}")
if(NOT paragraphs)
  message(FATAL_ERROR "zeroes: the copyright holds no licence's text")
endif()
set(files "  LICENSE\n")
foreach(file IN LISTS ZEROES_LICENCE_FILES)
  string(REGEX REPLACE "^.*/(licences/[^/]+)$" "\\1" file "${file}")
  string(APPEND files "  ${file}\n")
endforeach()
string(APPEND copyright "
The texts of the licences follow, or are in these files beside this one:
${files}")
foreach(paragraph IN LISTS paragraphs)
  string(REGEX REPLACE "\n \\.(\n|$)" "\n\\1" paragraph "${paragraph}")
  string(REGEX REPLACE "\n \\.(\n|$)" "\n\\1" paragraph "${paragraph}")
  string(REPLACE "\n " "\n" paragraph "${paragraph}")
  string(REGEX REPLACE "^\n\n(License: [^\n]*)" "\n\n\\1\n" paragraph "${paragraph}")
  string(APPEND copyright "${paragraph}\n")
endforeach()
string(REPLACE "${semicolon}" ";" copyright "${copyright}")
zeroes_write_crlf(${PROJECT_BINARY_DIR}/doc/installed/copyright "${copyright}")
install(FILES ${PROJECT_BINARY_DIR}/doc/installed/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT licence)
if(NOT ZEROES_MANUAL_TEXT)
  message(STATUS "zeroes: no manual as text (no groff), so the install holds no README.txt")
  return()
endif()

# The body of the section HEADING of the manual as text, out of its indent.
function(zeroes_manual_section manual heading out)
  string(FIND "${manual}" "\n${heading}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "zeroes: the manual as text has no section ${heading}")
  endif()
  string(LENGTH "\n${heading}\n" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${manual}" ${at} -1 body)
  # Up to the next heading, a line that starts in its first column.
  string(REGEX REPLACE "\n[^ \n].*$" "" body "\n${body}")
  string(REPLACE "\n       " "\n" body "${body}")
  string(STRIP "${body}" body)
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

file(READ ${ZEROES_MANUAL_TEXT} manual)
zeroes_manual_section("${manual}" "EXIT STATUS" ZEROES_README_EXIT_STATUS)
zeroes_manual_section("${manual}" "NOTES" ZEROES_README_NOTES)
set(ZEROES_README ${PROJECT_BINARY_DIR}/doc/installed/README.txt)
configure_file(packaging/README.txt.in ${PROJECT_BINARY_DIR}/doc/README.txt @ONLY)
file(READ ${PROJECT_BINARY_DIR}/doc/README.txt text)
zeroes_write_crlf(${ZEROES_README} "${text}")
install(FILES ${ZEROES_README} DESTINATION . COMPONENT program)
