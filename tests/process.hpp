// Starts programs as separate processes, with the standard streams a test
// chooses, and collects what they wrote and how they ended.
#pragma once

#include "programs.hpp"

#include <chrono>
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
};

enum class Err { Pipe, Closed };

// A system call of the child's that fails, made so by a seccomp filter that the
// fault helper installs before it starts the program.
struct Fault {
    const char* call;  // "write" (write and writev) or "close"
    int fd;
    int error;              // the errno the call fails with; 0 fakes success
    long exceptCount = -1;  // for write: a write of exactly this many bytes goes through
};

struct Options {
    std::string exe = programs::zeroes;
    // Built for the target machine, so started under the emulator where the
    // build configured one; programs of the build machine itself set this false.
    bool target = true;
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

// Whether the faults of a run could not be set up on this machine (under an
// emulator, or on a kernel without seccomp); r.err then says why.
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

struct Debugged {
    Result debugger;         // what the debugger printed, and how it ended
    std::string programOut;  // what the program wrote to its standard output
};

// Runs program under the debugger until it stops at stopAt (a breakpoint
// location), then gives the debugger commands. Under an emulator the program
// runs in the emulator's debugging stub and the debugger attaches to it.
Debugged debug(const std::string& program, const std::string& stopAt, const std::string& commands);

}  // namespace zeroes_test
