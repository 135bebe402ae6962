// Starts programs as separate processes, with the standard streams a test
// chooses, and collects what they wrote and how they ended.
#pragma once

#include "fault.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zeroes_test {

// A temporary directory, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&&) = delete;
    TempDir& operator=(TempDir&&) = delete;
    ~TempDir();
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The child's standard streams. Some exist on one platform only; a test of
// the other platform never names them.
enum class In {
    SilentPipe,   // a pipe whose writer stays open and never writes
    PendingPipe,  // a pipe holding input that must be left unread
    Closed,       // no descriptor 0; on Windows a NULL handle
    Terminal,     // POSIX only
    DevNull,      // /dev/null, or NUL
};

enum class Out {
    Pipe,
    File,
    ReadOnlyFile,   // a file opened for reading only
    Terminal,       // POSIX only
    DevNull,        // /dev/null, or NUL
    DevFull,        // /dev/full; under Wine Z:\dev\full
    Closed,         // no descriptor 1; on Windows a NULL handle
    InvalidHandle,  // Windows only: INVALID_HANDLE_VALUE
    BrokenPipe,     // a pipe whose reader is gone
    FullPipe,       // POSIX only: a non-blocking pipe already full, which nobody drains
};

enum class Err { Pipe, Closed };

// A system call of the child's that fails, made so by a seccomp filter that the
// fault helper (fault.cpp) installs before it starts the program. The helper
// runs on the build machine, in front of the emulator where there is one.
struct Fault : FaultRule {
    // Every write (and writev) to fd fails with error; 0 makes it return 0.
    static Fault write(int fd, int error) { return {{true, fd, error}}; }
    // Every close of fd fails with error; 0 makes it return 0 without closing.
    static Fault close(int fd, int error) { return {{false, fd, error}}; }
    // The first write to fd is carried out in part, its first bytes only; the
    // rest go through.
    static Fault shortWrite(int fd, std::size_t bytes)
    {
        Fault f = write(fd, 0);
        f.shortBytes = static_cast<long>(bytes);
        f.times = 0;
        return f;
    }
    // After the short write, every call fails with error.
    [[nodiscard]] Fault thenFailing(int err) const
    {
        Fault f = *this;
        f.error = err;
        f.times = -1;
        return f;
    }
    // Only the first n calls fail; the rest go through.
    [[nodiscard]] Fault onlyFirst(long n) const
    {
        Fault f = *this;
        f.times = n;
        return f;
    }
    // A write of exactly this many bytes goes through.
    [[nodiscard]] Fault passingWritesOf(std::size_t bytes) const
    {
        Fault f = *this;
        f.passes = static_cast<long>(bytes);
        return f;
    }
    // The rule as the fault helper reads it.
    [[nodiscard]] std::string rule() const;
};

// What the fault helper did with one fault's calls: how many of the child's
// calls it was given, how many of those it changed (failed, carried out in
// part, or answered 0 without carrying out) and how many it let through.
struct FaultCounts {
    std::string rule;
    long given = 0;
    long changed = 0;
    long through = 0;
};

struct Options {
    std::string exe = programs::zeroes;
    // Built for the target machine, so started under the emulator where the
    // build configured one; programs of the build machine itself set this false.
    bool builtForTarget = true;
    std::optional<std::vector<std::string>> argv;  // default: just the program's path
    std::optional<std::vector<std::string>> env;   // default: the test's own environment
    In in = In::SilentPipe;
    Out out = Out::Pipe;
    Err err = Err::Pipe;
    bool ignoreSigpipe = false;
    std::vector<Fault> faults;
    // The fault helper lets every call through, counting them still: faults
    // that never happen.
    bool injectNothing = false;
    std::chrono::milliseconds deadline = std::chrono::seconds(10);
};

// Options for a program of the build machine (a debugger, the locale tools).
Options hostProgram(const std::string& exe, std::vector<std::string> args);

// Whether programs built for the target run under an emulator.
inline bool emulated()
{
    return !programs::emulator.empty();
}

struct Result {
    bool exited = false;
    int status = -1;  // exit status, when exited
    int signal = 0;   // terminating signal, when not exited
    bool timedOut = false;
    std::string out;
    std::string err;
    std::string leftOnStdin;  // what the child left unread of a PendingPipe
    // For each of Options::faults, what the fault helper did with the child's
    // calls, as it reports; empty if it reported nothing.
    std::vector<FaultCounts> faultCounts;
};

std::ostream& operator<<(std::ostream& os, const Result& r);

#ifndef _WIN32
// Why no pseudo-terminal can be made here (a chroot whose /dev has no devpts
// mounted on /dev/pts), for a case that needs one to skip with; empty where
// one can.
std::string noTerminalHere();
#endif

// Whether the faults of a run could not be set up on this machine (a kernel
// without seccomp); r.err then says why.
bool faultsRefused(const Result& r);

// Whether the fault helper gave each fault of the run at least one of the
// child's calls and changed as many of them as changed says, a count for each
// fault; one that must change none must have let every one through.
::testing::AssertionResult faultsApplied(const Result& r, const std::vector<long>& changed);

extern const std::string pendingInput;

// The platform's own state of a started process and its streams.
struct Running;

// A started process. Its destructor kills it if it was never waited for.
class Child {
public:
    explicit Child(Options o);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&&) = delete;
    Child& operator=(Child&&) = delete;
    ~Child();
    // Collects the output until the process has ended and its streams are
    // closed, or kills it at the deadline.
    Result wait();

private:
    Options options_;
    std::unique_ptr<Running> running_;
};

// Runs a program as o says and collects what it wrote and how it ended.
inline Result run(Options o)
{
    return Child(std::move(o)).wait();
}

}  // namespace zeroes_test
