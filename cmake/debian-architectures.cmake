# The architectures zeroes is built and packaged for, one row each:
#   Debian name, GNU triple of Debian's cross compiler, Debian multiarch name,
#   CMAKE_SYSTEM_PROCESSOR, RPM name, ELF machine as readelf names it, qemu-user
#   emulator, and the processor in words (for the presets' names).
# Read by cmake/Architecture.cmake (the target of a build), by
# cmake/toolchains/linux-cross.cmake (the toolchain of a cross build) and by
# cmake/toolchains/mingw-w64.cmake (amd64 and i386 for Windows), each defining
# zeroes_architecture() to take the row it needs, and by cmake/Builds.cmake,
# which makes a preset of each for every row of cmake/builds that names no one
# architecture.
zeroes_architecture(amd64    x86_64-linux-gnu        x86_64-linux-gnu        x86_64   x86_64   "Advanced Micro Devices X86-64" qemu-x86_64 "x86-64")
zeroes_architecture(arm64    aarch64-linux-gnu       aarch64-linux-gnu       aarch64  aarch64  AArch64       qemu-aarch64 "64-bit ARM")
zeroes_architecture(armhf    arm-linux-gnueabihf     arm-linux-gnueabihf     armv7    armv7hl  ARM           qemu-arm "32-bit ARM, hard float (ARMv7)")
zeroes_architecture(armel    arm-linux-gnueabi       arm-linux-gnueabi       armv5te  armv5tel ARM           qemu-arm "32-bit ARM, soft float (ARMv5TE)")
zeroes_architecture(i386     i686-linux-gnu          i386-linux-gnu          i686     i686     "Intel 80386" qemu-i386 "32-bit x86")
zeroes_architecture(mipsel   mipsel-linux-gnu        mipsel-linux-gnu        mipsel   mipsel   "MIPS R3000"  qemu-mipsel "32-bit little-endian MIPS")
zeroes_architecture(mips64el mips64el-linux-gnuabi64 mips64el-linux-gnuabi64 mips64el mips64el "MIPS R3000"  qemu-mips64el "64-bit little-endian MIPS")
zeroes_architecture(ppc64el  powerpc64le-linux-gnu   powerpc64le-linux-gnu   ppc64le  ppc64le  PowerPC64     qemu-ppc64le "64-bit little-endian POWER")
zeroes_architecture(riscv64  riscv64-linux-gnu       riscv64-linux-gnu       riscv64  riscv64  RISC-V        qemu-riscv64 "64-bit RISC-V")
zeroes_architecture(s390x    s390x-linux-gnu         s390x-linux-gnu         s390x    s390x    "IBM S/390"   qemu-s390x "64-bit IBM Z, big-endian")
