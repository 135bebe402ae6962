// Puts a program's file into one page-cache state before it is timed: dropped
// from the cache, so that the next exec loads it from disk, as after a reboot.
// How a file was written decides how the cache holds it (a linker writing
// through mmap leaves 4 KiB pages, cp and dpkg mostly 64 KiB folios), and that
// changes how many page faults a run of it takes; dropping it first gives
// every program the pages that exec's own reading leaves.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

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

// The pages of the file that the page cache holds, by mincore over a mapping
// of it; -1, saying why, if it cannot be read. A file that stays in the cache
// once dropped (on a tmpfs, or mapped by a running program) cannot be started
// cold.
inline long residentPages(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", path, std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : nullptr;
    const int mapErr = errno;
    ::close(fd);
    if (map == MAP_FAILED) {
        std::fprintf(stderr, "cannot map %s: %s\n", path, std::strerror(mapErr));
        return -1;
    }
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((size + page - 1) / page);
    const bool ok = size == 0 || ::mincore(map, size, in.data()) == 0;
    const int err = errno;
    if (size > 0) {
        ::munmap(map, size);
    }
    if (!ok) {
        std::fprintf(stderr, "cannot read what the cache holds of %s: %s\n", path,
                     std::strerror(err));
        return -1;
    }
    long resident = 0;
    for (const unsigned char c : in) {
        resident += c & 1;
    }
    return resident;
}

// Reads the whole file into the page cache; returns false, saying why, if it
// cannot. Once every page is there, a run maps with each fault all of the
// window around it, whatever the device would have read ahead of the faults.
inline bool readWhole(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::vector<char> buffer(std::size_t{1} << 16);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
    }
    const int err = errno;
    ::close(fd);
    if (n < 0) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, std::strerror(err));
    }
    return n == 0;
}
