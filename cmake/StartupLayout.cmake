# zeroes_startup_layout: the static link laid out for start-up by lld, with the
# symbol-ordering file and the layout script made for the toolchain that links
# (cmake/layouts/<toolchain>.order and .ld); startup/README.md says why and
# how they are made. Where there is none for the toolchain, or lld cannot link
# for it, the link keeps the default layout, and configure says why.
#   In:  ZEROES_STARTUP_LAYOUT, ZEROES_STARTUP_LAYOUTS (Options.cmake);
#        ZEROES_DRIVER, ZEROES_LINKS_STATICALLY, ZEROES_STATIC_COMPILE_OPTIONS,
#        ZEROES_STATIC_LINK_OPTIONS, ZEROES_DRIVER_FILES (LinkMode.cmake);
#        ZEROES_QEMU_COMMAND (the cross toolchain file, where there is one)
#   Out: ZEROES_STARTUP_TOOLCHAIN  the toolchain's name, as the layouts are named
#        ZEROES_ORDERS_STARTUP     whether the layout applies
#        ZEROES_TRACE_EMULATOR     how startup/generate runs a program of the target
#        ZEROES_LLD                lld, where the layout was tried
#        ZEROES_SYMBOL_ORDER       the symbol-ordering file and the layout script
#        ZEROES_STARTUP_SCRIPT     the link takes, where the layout applies
include_guard(GLOBAL)
include(SupportedFlags)

# The toolchain's name: the target's multiarch name and the versions of the C
# and C++ libraries, read from their headers, for example
# x86_64-linux-gnu-glibc2.41-libstdc++14. Empty where they are not glibc and
# libstdc++ or libc++.
function(zeroes_toolchain_name out)
  set(probe ${PROJECT_BINARY_DIR}/CMakeFiles/zeroes-libraries.cpp)
  file(WRITE ${probe} "#include <cstddef>
#ifdef __GLIBC__
zeroes_libc glibc __GLIBC__ __GLIBC_MINOR__
#endif
#if defined(_LIBCPP_VERSION)
zeroes_cxx libc++ _LIBCPP_VERSION
#elif defined(_GLIBCXX_RELEASE)
zeroes_cxx libstdc++ _GLIBCXX_RELEASE
#endif
")
  execute_process(COMMAND ${ZEROES_DRIVER} -E -P ${probe}
                  OUTPUT_VARIABLE macros ERROR_QUIET RESULT_VARIABLE failed)
  set(name "")
  if(NOT failed AND CMAKE_LIBRARY_ARCHITECTURE
     AND macros MATCHES "zeroes_libc glibc ([0-9]+) ([0-9]+)")
    set(name "${CMAKE_LIBRARY_ARCHITECTURE}-glibc${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
    if(macros MATCHES "zeroes_cxx (libc\\+\\+|libstdc\\+\\+) ([0-9]+)")
      set(library ${CMAKE_MATCH_1})
      set(version ${CMAKE_MATCH_2})
      # libc++ says 14000 for 14.0 and 190107 for 19.1.7.
      if(library STREQUAL "libc++" AND version GREATER_EQUAL 100000)
        math(EXPR version "${version} / 10000")
      elseif(library STREQUAL "libc++")
        math(EXPR version "${version} / 1000")
      endif()
      string(APPEND name "-${library}${version}")
    else()
      set(name "")
    endif()
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

add_library(zeroes_startup_layout INTERFACE)
set(ZEROES_ORDERS_STARTUP OFF)
set(ZEROES_STARTUP_TOOLCHAIN "")
# How startup/generate runs a program of the target (empty: natively).
set(ZEROES_TRACE_EMULATOR "${ZEROES_QEMU_COMMAND}")
set(ZEROES_SYMBOL_ORDER "")
set(ZEROES_STARTUP_SCRIPT "")
# Why the link keeps the default layout, if it does; each reason checked once
# the ones before it hold.
set(why "")
if(NOT ZEROES_LINKS_STATICALLY OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(why "only a static Linux link is laid out")
elseif(NOT ZEROES_STARTUP_LAYOUT)
  set(why "ZEROES_STARTUP_LAYOUT is OFF")
else()
  find_program(ZEROES_LLD ld.lld DOC "lld, which lays out the static link for start-up")
  zeroes_toolchain_name(toolchain)
  set(ZEROES_STARTUP_TOOLCHAIN "${toolchain}")
  set(ZEROES_SYMBOL_ORDER ${ZEROES_STARTUP_LAYOUTS}/${ZEROES_STARTUP_TOOLCHAIN}.order)
  set(ZEROES_STARTUP_SCRIPT ${ZEROES_STARTUP_LAYOUTS}/${ZEROES_STARTUP_TOOLCHAIN}.ld)
  if(NOT ZEROES_LLD)
    set(why "there is no ld.lld (Debian: lld)")
  else()
    # A GCC cross driver asks for a target-prefixed ld.lld, which Debian does
    # not ship; it finds this one first in the -B directory of the start files.
    file(CREATE_LINK ${ZEROES_LLD} ${ZEROES_DRIVER_FILES}/ld.lld SYMBOLIC)
    zeroes_check_link(ZEROES_LLD_LINKS lld_error COMPILE_OPTIONS ${ZEROES_STATIC_COMPILE_OPTIONS}
      LINK_OPTIONS ${ZEROES_STATIC_LINK_OPTIONS} -fuse-ld=lld)
    if(NOT ZEROES_LLD_LINKS)
      set(why "lld cannot link for this target (${lld_error})")
    elseif(NOT ZEROES_STARTUP_TOOLCHAIN)
      set(why "the C library is not glibc, or the C++ library neither libstdc++ nor libc++")
    elseif(NOT EXISTS ${ZEROES_SYMBOL_ORDER} OR NOT EXISTS ${ZEROES_STARTUP_SCRIPT})
      set(why "there is no layout for ${ZEROES_STARTUP_TOOLCHAIN} in ${ZEROES_STARTUP_LAYOUTS}\
 (startup/generate makes one)")
    endif()
  endif()
endif()

if(NOT why)
  # The script moves the global offset table among the sections made read-only
  # after relocation, which it is one of only with immediate binding.
  set(layout_options -fuse-ld=lld "LINKER:--symbol-ordering-file=${ZEROES_SYMBOL_ORDER}"
                     LINKER:--no-warn-symbol-ordering "LINKER:-T,${ZEROES_STARTUP_SCRIPT}"
                     LINKER:-z,relro LINKER:-z,now)
  zeroes_check_link(ZEROES_LLD_LAYS_OUT lld_error COMPILE_OPTIONS ${ZEROES_STATIC_COMPILE_OPTIONS}
    LINK_OPTIONS ${ZEROES_STATIC_LINK_OPTIONS} ${layout_options})
  if(NOT ZEROES_LLD_LAYS_OUT)
    set(why "lld cannot link with ${ZEROES_STARTUP_SCRIPT} (${lld_error})")
  endif()
endif()

if(why)
  message(STATUS "zeroes: linking with the default layout: ${why}")
else()
  set(ZEROES_ORDERS_STARTUP ON)
  target_link_options(zeroes_startup_layout INTERFACE ${layout_options}
    # The map, with raw symbol names as the order needs them, is what the
    # layout's checks and startup/generate read.
    LINKER:--no-demangle "LINKER:-Map=$<TARGET_PROPERTY:NAME>.map")
  set_property(TARGET zeroes_startup_layout APPEND PROPERTY INTERFACE_LINK_DEPENDS
    ${ZEROES_SYMBOL_ORDER} ${ZEROES_STARTUP_SCRIPT})
endif()
message(STATUS "zeroes: start-up laid out by lld ${ZEROES_ORDERS_STARTUP} ${ZEROES_STARTUP_TOOLCHAIN}")
