# The fault helper, tests/fault.cpp: the target `fault`, where libseccomp is
# (Debian: libseccomp-dev); without it the injected-fault cases skip.
include_guard(GLOBAL)
include(Warnings)

find_path(ZEROES_SECCOMP_INCLUDE_DIR seccomp.h DOC "libseccomp's header")
find_library(ZEROES_SECCOMP_LIBRARY seccomp DOC "libseccomp")
mark_as_advanced(ZEROES_SECCOMP_INCLUDE_DIR ZEROES_SECCOMP_LIBRARY)
if(ZEROES_SECCOMP_INCLUDE_DIR AND ZEROES_SECCOMP_LIBRARY)
  add_executable(fault ${CMAKE_CURRENT_LIST_DIR}/../tests/fault.cpp)
  target_include_directories(fault PRIVATE ${ZEROES_SECCOMP_INCLUDE_DIR})
  target_link_libraries(fault PRIVATE zeroes_warnings ${ZEROES_SECCOMP_LIBRARY})
else()
  message(WARNING "zeroes: libseccomp not found (Debian: libseccomp-dev): "
                  "the injected-fault cases skip")
endif()
