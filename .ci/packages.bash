# Sourced by .ci/run after it has read the table of builds: the Debian
# packages its gates need, into the array packages. Those the presets it
# runs build and test with come from cmake/builds (preset_packages, which
# .ci/run has asked cmake/builds.cmake for); the rest, what the gates
# themselves call, are below with what brings what:
#   readelf, the static C library        binutils libc6-dev
#   gzip (the build's compressor)        gzip (essential, so already in every root)
#   valgrind (memcheck, the benchmark)   valgrind
#   git (file lists, clones)             git
#   dpkg-deb lintian rpmbuild rpmlint    dpkg lintian rpm rpmlint
#   bsdtar (verify-release's unpacking)  libarchive-tools
#   bwrap (verify-release's sandbox)     bubblewrap
# and on this machine, for the gates that run only here:
#   clang-tidy clang-format              clang-tidy clang-format
#   faketime, disorderfs, fusermount     faketime disorderfs (which brings fuse)
#     (builds at another time, in another order)
#   debootstrap, unshare, chroot         debootstrap (util-linux and coreutils are essential)
#   the bills of materials' validator    Node.js 20.18 or later with npm (Debian 13's
#     (CycloneDX's library, from npm)    nodejs and npm; the machine's own where it has
#                                        one), installed by the validator's gate, the last
# shellcheck disable=SC2034 # read by .ci/run
packages=("${preset_packages[@]}" binutils libc6-dev gzip valgrind git dpkg lintian rpm rpmlint libarchive-tools bubblewrap)
if [ "$mode" = all ]; then
  packages+=(clang-tidy clang-format faketime disorderfs debootstrap)
fi
