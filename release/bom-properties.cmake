# The one reader of a bill of materials' own properties ("zeroes:NAME"), for
# release/bom-facts.cmake (what verify-release and runtime-sources take from
# a bill) and tests/package/bom-check.cmake (the bill against the machine that
# wrote it):
#
#   zeroes_bom_property(OUT NAME PATH...)
#
# puts in OUT the value of the property zeroes:NAME of the object at PATH...
# of the bill the variable bom holds, as its JSON gives it: empty where there
# is none, a list where the name repeats.
function(zeroes_bom_property out name)
  set(values "")
  # (the properties are taken out of the bill once, and read from there: each
  # string(JSON) reads the whole of the text it is given)
  string(JSON properties ERROR_VARIABLE none GET "${bom}" ${ARGN} properties)
  if(NOT none)
    string(JSON count LENGTH "${properties}")
  endif()
  if(NOT none AND count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON key GET "${properties}" ${i} name)
      if(key STREQUAL "zeroes:${name}")
        string(JSON value GET "${properties}" ${i} value)
        list(APPEND values "${value}")
      endif()
    endforeach()
  endif()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()
