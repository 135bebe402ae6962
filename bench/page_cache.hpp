// Puts a program's file into one page-cache state before it is timed: dropped
// from the cache, so that the next exec loads it from disk, as after a reboot.
// How a file was written decides how the cache holds it (a linker writing
// through mmap leaves 4 KiB pages, cp and dpkg mostly 64 KiB folios), and that
// changes how many page faults a run of it takes; dropping it first gives
// every program the pages that exec's own reading leaves.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Returns false, saying why, if the file cannot be dropped.
inline bool dropFromPageCache(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    // Written-back pages only can be dropped. posix_fadvise returns its error
    // rather than setting errno.
    const int err = ::fdatasync(fd) == 0 ? ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) : errno;
    if (err != 0) {
        std::fprintf(stderr, "cannot drop %s from the page cache: %s\n", path, std::strerror(err));
    }
    ::close(fd);
    return err == 0;
}
