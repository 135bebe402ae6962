// Starts programs with standard input and output on /dev/null, as bench/measure
// times them and bench/peak counts their faults. The file actions are built
// once and serve every start.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

class NullSpawner {
public:
    NullSpawner()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    }
    ~NullSpawner() { posix_spawn_file_actions_destroy(&actions_); }
    NullSpawner(const NullSpawner&) = delete;
    NullSpawner& operator=(const NullSpawner&) = delete;
    NullSpawner(NullSpawner&&) = delete;
    NullSpawner& operator=(NullSpawner&&) = delete;

    // Starts argv[0] with argv and env, both ending in a null pointer; returns
    // its process id, or -1 if it could not be started.
    [[nodiscard]] pid_t spawn(char* const* argv, char* const* env) const
    {
        pid_t pid = -1;
        return posix_spawn(&pid, argv[0], &actions_, nullptr, argv, env) == 0 ? pid : -1;
    }

private:
    posix_spawn_file_actions_t actions_{};
};
