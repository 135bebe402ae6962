// Prints the peak resident memory, in KiB, of one run of a program.
//
//   peak PROGRAM [ARG...]
//
// The kernel counts the spawning process's own peak into the child's, so this
// program is linked statically and kept tiny, and prints its own peak after the
// child's: a child's figure no larger than that is only an upper bound.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

extern char** environ;

// This process's peak resident memory in KiB, from /proc; 0 where that is not readable.
static long ownPeak()
{
    long kib = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
                break;
            }
        }
        std::fclose(status);
    }
    return kib;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: peak PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    const long own = ownPeak();
    pid_t pid = -1;
    int status = 0;
    rusage child{};
    if (posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ) != 0
        || wait4(pid, &status, 0, &child) != pid || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "peak: %s failed\n", argv[1]);
        return 1;
    }
    std::printf("%ld %ld\n", child.ru_maxrss, own);
    return 0;
}
