// Prints the peak resident memory in KiB and the minor page faults of a run
// of a program, with standard input and output on /dev/null.
//
//   peak PROGRAM [ARG...]
//
// The peak is the program's own: the kernel's high-water mark of resident
// memory, read from /proc when the process stops at its exit under ptrace,
// after everything has been touched and before anything is released, the
// median over runs. (The ru_maxrss of a reaped child is no use here: it counts
// in the peak of the process that spawned it.) The faults are the median over
// runs of the child's ru_minflt, started as bench/measure starts it, after the
// program has been dropped from the page cache as bench/measure drops it; the
// peak is read with the whole file in the cache. Both are repeatable.

#include "page_cache.hpp"
#include "spawn.hpp"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void useDevNull()
{
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
}

// VmHWM of the process at its exit, in KiB; -1 if it cannot be read.
long peakAtExit(char** argv)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        useDevNull();
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        return -1;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    long kib = -1;
    int sig = 0;  // the SIGTRAP of the exec is the tracer's, not the program's
    for (;;) {
        if (::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(std::intptr_t{sig})) != 0) {
            ::kill(pid, SIGKILL);
        }
        if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
            break;
        }
        sig = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(proc, line)) {
                std::istringstream fields(line);
                std::string name;
                long value = 0;
                if (fields >> name >> value && name == "VmHWM:") {
                    kib = value;
                    break;
                }
            }
        } else if (WSTOPSIG(status) != SIGTRAP) {
            sig = WSTOPSIG(status);
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kib : -1;
}

// The median of the child's minor faults over runs; -1 if a run fails.
long minorFaults(char** argv, int runs)
{
    const NullSpawner spawner;
    std::vector<long> faults;
    for (int i = 0; i < runs; ++i) {
        const pid_t pid = spawner.spawn(argv, environ);
        int status = 0;
        rusage usage{};
        if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0) {
            return -1;
        }
        faults.push_back(usage.ru_minflt);
    }
    std::nth_element(faults.begin(), faults.begin() + runs / 2, faults.end());
    return faults[static_cast<std::size_t>(runs / 2)];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: peak PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    if (!dropFromPageCache(argv[1])) {
        return 1;
    }
    // The faults first, in the state that exec's own loading leaves the page
    // cache in. Then the peak, with the whole file in the cache: what a run
    // maps is then every window and page it touches, whole, and not also what
    // the device happened to read ahead around its faults (on a disk that
    // reads ahead 128 KiB, the floor's scattered windows are left partly
    // unread, and its peak 24 to 32 KiB lower than with 8 MiB; zeroes', whose
    // windows lie together, is the same).
    const long faults = minorFaults(argv + 1, 51);
    const bool whole = faults >= 0 && readWhole(argv[1]);
    std::vector<long> peaks;
    for (int i = 0; i < 11 && whole; ++i) {
        peaks.push_back(peakAtExit(argv + 1));
    }
    std::sort(peaks.begin(), peaks.end());
    const long kib = peaks.empty() || peaks.front() < 0 ? -1 : peaks[peaks.size() / 2];
    if (kib < 0 || faults < 0) {
        std::fprintf(stderr, "peak: %s failed\n", argv[1]);
        return 1;
    }
    std::printf("%ld %ld\n", kib, faults);
    return 0;
}
