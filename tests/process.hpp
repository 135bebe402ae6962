// Starts programs as separate processes, with the standard streams a test
// chooses, and collects what they wrote and how they ended.
#pragma once

#include "programs.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zeroes_test {

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

// A temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

enum class In {
    SilentPipe,   // a pipe whose writer stays open and never writes
    PendingPipe,  // a pipe holding input that must be left unread
    Closed,
    Terminal,
    DevNull,
};

enum class Out {
    Pipe,
    File,
    Terminal,
    DevFull,
    Closed,
    BrokenPipe,  // a pipe whose reader is gone
    FullPipe,    // a non-blocking pipe already full, which nobody drains
};

enum class Err { Pipe, Closed };

// A system call of the child's that fails, made so by a seccomp filter that the
// fault helper (fault.cpp) installs before it starts the program. The helper
// runs on the build machine, in front of the emulator where there is one.
struct Fault {
    // Every write (and writev) to fd fails with error; 0 makes it return 0.
    static Fault write(int fd, int error) { return {true, fd, error}; }
    // Every close of fd fails with error; 0 makes it return 0 without closing.
    static Fault close(int fd, int error) { return {false, fd, error}; }
    // The first write to fd is carried out in part, its first bytes only; the
    // rest go through.
    static Fault shortWrite(int fd, std::size_t bytes)
    {
        Fault f{true, fd, 0};
        f.shortWriteBytes = static_cast<long>(bytes);
        f.failingCalls = 0;
        return f;
    }
    // After the short write, every call fails with error.
    Fault thenFailing(int err) const
    {
        Fault f = *this;
        f.error = err;
        f.failingCalls = -1;
        return f;
    }
    // Only the first n calls fail; the rest go through.
    Fault onlyFirst(long n) const
    {
        Fault f = *this;
        f.failingCalls = n;
        return f;
    }
    // A write of exactly this many bytes goes through.
    Fault passingWritesOf(std::size_t bytes) const
    {
        Fault f = *this;
        f.passesWriteOfSize = static_cast<long>(bytes);
        return f;
    }
    // The rule as the fault helper reads it.
    std::string rule() const;

    bool isWrite = true;  // write and writev; otherwise close
    int fd = 1;
    int error = 0;                // the errno the call fails with; 0 makes it return 0
    long passesWriteOfSize = -1;  // unset: no write goes through
    long failingCalls = -1;       // unset: every call fails
    long shortWriteBytes = -1;    // unset: no write is carried out in part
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
};

std::ostream& operator<<(std::ostream& os, const Result& r);

// Whether the faults of a run could not be set up on this machine (a kernel
// without seccomp); r.err then says why.
bool faultsRefused(const Result& r);

extern const std::string pendingInput;

struct Streams;

// A started process. Its destructor kills it if it was never waited for.
class Child {
public:
    explicit Child(Options o);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();
    // Collects the output until the process has ended and its streams are
    // closed, or kills it at the deadline.
    Result wait();

private:
    Options options_;
    std::unique_ptr<Streams> streams_;
    int pid_ = -1;
};

// Runs a program as o says and collects what it wrote and how it ended.
inline Result run(Options o)
{
    return Child(std::move(o)).wait();
}

}  // namespace zeroes_test
