# zeroes_text(NAME VARIABLE): the bytes of NAME's row of tests/texts, what
# zeroes writes, into VARIABLE. It stops, saying why, where the table names
# NAME other than once or its bytes are not as the table's header says. In a
# project, a change of the table configures the build again.
include_guard(GLOBAL)

function(zeroes_text name variable)
  set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/texts)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  endif()
  file(STRINGS ${table} rows REGEX "^${name} *\\|")
  list(LENGTH rows count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "zeroes: ${table} names ${name} ${count} times, not once")
  endif()
  if(rows MATCHES "^${name} *\\| *\"(.*)\" *$")
    set(bytes "${CMAKE_MATCH_1}")
  endif()
  if(NOT DEFINED bytes OR NOT bytes MATCHES "^[ -~]*$" OR bytes MATCHES "[\"\\|;]")
    message(FATAL_ERROR "zeroes: ${table}: the bytes of ${name} are not printable ASCII "
                        "between double quotes, with no quote, backslash, | or ; inside: ${rows}")
  endif()
  set(${variable} "${bytes}" PARENT_SCOPE)
endfunction()
