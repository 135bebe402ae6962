# The Windows package's own texts, in CRLF: README.txt at the top of the .zip,
# made from packaging/README.txt.in with the manual's Windows rendering of its
# EXIT STATUS and NOTES, so that neither is written twice.
#   In:  ZEROES_MANUAL_TEXT (Install.cmake), ZEROES_PACKAGE_FILE_NAME
#        (Packaging.cmake), ZEROES_REPORT, ZEROES_DEB_ARCH
#   Out: ZEROES_README (README.txt's path in the build; empty where there is none)
include_guard(GLOBAL)

set(ZEROES_README "")
if(NOT WIN32)
  return()
endif()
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
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${ZEROES_README} "${text}")
install(FILES ${ZEROES_README} DESTINATION . COMPONENT program)
