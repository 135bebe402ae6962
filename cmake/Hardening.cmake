# zeroes_hardening: protections that cost nothing at start-up. None on WASI:
# a WebAssembly module keeps its return addresses on a stack its code cannot
# address, runs no code from data and has no loader to harden, and wasi-libc
# has neither the stack protector's runtime nor fortified functions.
include_guard(GLOBAL)
include(SupportedFlags)

add_library(zeroes_hardening INTERFACE)
if(NOT MSVC AND NOT WASI)
  zeroes_supported_compile_options(zeroes_hardening -fstack-clash-protection)
  # The stack protector's checks call into a library that some targets link
  # only when the driver is told (MinGW's libssp), so link with it too.
  zeroes_supported_compile_options(zeroes_hardening -fstack-protector-strong)
  if(ZEROES_HAS_FLAG__fstack_protector_strong)
    target_link_options(zeroes_hardening INTERFACE -fstack-protector-strong)
  endif()
  # The C library's own objects carry no IBT/SHSTK or BTI marking on Debian 12, so
  # in a static link the kernel enforces neither; the program's own code still
  # gets the return-address and indirect-branch checks the flags compile in. On
  # Debian 13 they carry BTI marking, and a static link for 64-bit ARM is run
  # with BTI enforced.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    zeroes_supported_compile_options(zeroes_hardening -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$"
         AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 22)
    # Clang before 22 marks no exception landing pad as a branch target, and
    # GCC 14's unwinder enters them by an indirect branch: with BTI enforced,
    # the first exception caught would end the program with SIGILL. So no BTI,
    # and the program is not marked for it; the return address is still signed.
    zeroes_supported_compile_options(zeroes_hardening -mbranch-protection=pac-ret)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    zeroes_supported_compile_options(zeroes_hardening -mbranch-protection=standard)
  endif()
  # Only where optimising: the C library's checks need it, and the -U keeps a
  # compiler that defines the macro itself from reporting a redefinition.
  target_compile_options(zeroes_hardening INTERFACE
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  if(WIN32)
    # What binutils already does for PE executables, said once: no code runs
    # from data, and the image and its stack move, at high entropy.
    zeroes_supported_link_options(zeroes_hardening
      LINKER:--nxcompat LINKER:--dynamicbase LINKER:--high-entropy-va)
  else()
    # separate-code: read-only data in a segment that cannot run, which GNU ld
    # for 64-bit ARM does not do by default.
    zeroes_supported_link_options(zeroes_hardening
      LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack LINKER:-z,separate-code)
  endif()
endif()
