// The process runner for POSIX systems: posix_spawn, with pipes, files,
// terminals and the fault helper.

#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace zeroes_test {

namespace fs = std::filesystem;

namespace {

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
    [[nodiscard]] int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

[[noreturn]] void die(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::pair<Fd, Fd> makePipe()
{
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        die("pipe2");
    }
    return {Fd(fds[0]), Fd(fds[1])};
}

// A pseudo-terminal: the master end, and the path of its terminal end.
struct Pty {
    Fd master;
    std::string slavePath;
    Fd slave;  // held by the test so that the terminal stays up until it is read out
};

Pty makePty()
{
    Pty pty;
    pty.master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.master || ::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0) {
        die("posix_openpt");
    }
    pty.slavePath = ::ptsname(pty.master.get());
    pty.slave = Fd(::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.slave) {
        die("open " + pty.slavePath);
    }
    return pty;
}

// Reads what is available on fd into buf; returns false at end of data.
bool drain(int fd, std::string& buf)
{
    std::array<char, 4096> chunk{};
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n > 0) {
        buf.append(chunk.data(), static_cast<std::size_t>(n));
        return true;
    }
    // Still open if interrupted or with nothing there yet; otherwise EOF, or EIO
    // from a terminal whose other end is closed.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Makes a pipe's writing end non-blocking, for the child too, and fills the
// pipe up; counts the bytes it took.
void fillUp(int fd, std::size_t& count)
{
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        die("fcntl");
    }
    const std::string chunk(4096, 'f');
    for (std::size_t size = chunk.size(); size > 0; size /= 2) {
        ssize_t n = 0;
        while ((n = ::write(fd, chunk.data(), size)) > 0) {
            count += static_cast<std::size_t>(n);
        }
        if (errno != EAGAIN) {
            die("write");
        }
    }
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&fa_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    SpawnActions(SpawnActions&&) = delete;
    SpawnActions& operator=(SpawnActions&&) = delete;
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&fa_); }
    void dup(int from, int to) { ::posix_spawn_file_actions_adddup2(&fa_, from, to); }
    void close(int fd) { ::posix_spawn_file_actions_addclose(&fa_, fd); }
    void open(int fd, const std::string& path, int flags)
    {
        ::posix_spawn_file_actions_addopen(&fa_, fd, path.c_str(), flags, 0);
    }
    [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &fa_; }

private:
    posix_spawn_file_actions_t fa_{};
};

struct Command {
    std::string path;
    std::vector<std::string> argv;
};

// What starts the program o names: the program itself, or the emulator in front
// of a program of the target, and the fault helper, a program of the build
// machine, in front of both when the run injects faults. Each passes what
// follows it on the line to the program after it.
Command command(const Options& o, const fs::path& faultReport)
{
    const std::vector<std::string> args = o.argv.value_or(std::vector<std::string>{o.exe});
    std::vector<std::string> line;
    if (!o.faults.empty()) {
        line.insert(line.end(), {programs::fault, "--report", faultReport.string()});
        if (o.injectNothing) {
            line.emplace_back("--inject-nothing");
        }
        for (const Fault& f : o.faults) {
            line.push_back(f.rule());
        }
        line.emplace_back("--");
    }
    if (o.builtForTarget && emulated()) {
        line.insert(line.end(), programs::emulator.begin(), programs::emulator.end());
    }
    if (line.empty()) {
        return {o.exe, args};
    }
    line.push_back(o.exe);
    if (!args.empty()) {
        line.insert(line.end(), args.begin() + 1, args.end());
    }
    return {line.front(), line};
}

}  // namespace

// The child's standard streams, and the test's ends of them.
struct Streams {
    SpawnActions actions;
    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite, outFile, outReadOnly;
    Pty inPty, outPty;
    std::size_t filler = 0;  // bytes of a FullPipe that are the test's, not the child's

    explicit Streams(const Options& o)
    {
        setIn(o.in);
        setOut(o.out);
        if (o.err == Err::Pipe) {
            std::tie(errRead, errWrite) = makePipe();
            actions.dup(errWrite.get(), 2);
        } else {
            actions.close(2);
        }
    }

    void setIn(In in)
    {
        switch (in) {
        case In::SilentPipe:
        case In::PendingPipe:
            std::tie(inRead, inWrite) = makePipe();
            if (in == In::PendingPipe
                && ::write(inWrite.get(), pendingInput.data(), pendingInput.size())
                       != static_cast<ssize_t>(pendingInput.size())) {
                die("write");
            }
            actions.dup(inRead.get(), 0);
            break;
        case In::Closed: actions.close(0); break;
        case In::Terminal:
            inPty = makePty();
            actions.open(0, inPty.slavePath, O_RDONLY | O_NOCTTY);
            break;
        case In::DevNull: actions.open(0, "/dev/null", O_RDONLY); break;
        }
    }

    void setOut(Out out)
    {
        switch (out) {
        case Out::Pipe:
        case Out::BrokenPipe:
            std::tie(outRead, outWrite) = makePipe();
            actions.dup(outWrite.get(), 1);
            if (out == Out::BrokenPipe) {
                outRead.reset();
            }
            break;
        case Out::File:
        case Out::ReadOnlyFile: setOutFile(out == Out::ReadOnlyFile); break;
        case Out::Terminal:
            outPty = makePty();
            actions.open(1, outPty.slavePath, O_WRONLY | O_NOCTTY);
            break;
        case Out::FullPipe:
            std::tie(outRead, outWrite) = makePipe();
            fillUp(outWrite.get(), filler);
            actions.dup(outWrite.get(), 1);
            break;
        case Out::DevNull: actions.open(1, "/dev/null", O_WRONLY); break;
        case Out::DevFull: actions.open(1, "/dev/full", O_WRONLY); break;
        case Out::Closed: actions.close(1); break;
        case Out::InvalidHandle: throw std::invalid_argument("no invalid handles on POSIX");
        }
    }

    // An unnamed file the test reads back; the child gets it, or a descriptor
    // of it open for reading only.
    void setOutFile(bool readOnly)
    {
        std::string templ = (fs::temp_directory_path() / "zeroes-out.XXXXXX").string();
        outFile = Fd(::mkostemp(templ.data(), O_CLOEXEC));
        if (!outFile) {
            die("mkostemp");
        }
        if (readOnly) {
            outReadOnly = Fd(::open(templ.c_str(), O_RDONLY | O_CLOEXEC));
        }
        ::unlink(templ.c_str());
        actions.dup(readOnly ? outReadOnly.get() : outFile.get(), 1);
    }
};

struct Running {
    explicit Running(const Options& o) : streams(o) {}
    Streams streams;
    pid_t pid = -1;
    TempDir scratch;  // where the fault helper writes its report
};

Child::Child(Options o) : options_(std::move(o)), running_(std::make_unique<Running>(options_))
{
    // SIGPIPE stays ignored in the test itself; children get the default
    // disposition back unless a test asks for it ignored.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        die("signal");
    }
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (!options_.ignoreSigpipe) {
        sigaddset(&defaults, SIGPIPE);
    }
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    auto [path, args] = command(options_, running_->scratch.path() / "faults");
    std::vector<std::string> vars = options_.env.value_or(std::vector<std::string>{});
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        p.reserve(strings.size() + 1);
        for (auto& str : strings) {
            p.push_back(str.data());
        }
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(vars);

    Streams& s = running_->streams;
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), s.actions.get(), &attr, argv.data(),
                                 options_.env ? envp.data() : environ);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        die("posix_spawn " + path);
    }
    running_->pid = pid;
    s.outWrite.reset();
    s.errWrite.reset();
}

Child::~Child()
{
    if (const pid_t pid = running_->pid; pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

namespace {

// Reads what the child has written to the open pipes and the terminal, waiting
// a moment for it; clears outOpen or errOpen at the end of its pipe.
void readSome(Streams& s, bool& outOpen, bool& errOpen, Result& r)
{
    std::vector<pollfd> fds;
    for (const Fd* fd : {outOpen ? &s.outRead : nullptr, errOpen ? &s.errRead : nullptr,
                         s.outPty.master ? &s.outPty.master : nullptr}) {
        if (fd != nullptr) {
            fds.push_back({fd->get(), POLLIN, 0});
        }
    }
    ::poll(fds.data(), fds.size(), 10);
    for (const auto& p : fds) {
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        if (p.fd == s.outRead.get()) {
            outOpen = drain(p.fd, r.out);
        } else if (p.fd == s.errRead.get()) {
            errOpen = drain(p.fd, r.err);
        } else {
            drain(p.fd, r.out);
        }
    }
}

// Collects what the child writes to the pipes and the terminal until it has
// ended and the pipes are closed, or kills it at the deadline; returns its
// wait status.
int collect(Streams& s, const Options& o, pid_t pid, Result& r)
{
    const auto deadline = std::chrono::steady_clock::now() + o.deadline;
    // Nobody drains a FullPipe while the child runs.
    bool outOpen = s.outRead && o.out != Out::FullPipe;
    bool errOpen = static_cast<bool>(s.errRead);
    int wstatus = 0;
    bool reaped = false;
    while (!reaped || outOpen || errOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        readSome(s, outOpen, errOpen, r);
        reaped = reaped || ::waitpid(pid, &wstatus, WNOHANG) == pid;
    }
    if (!reaped) {
        ::waitpid(pid, &wstatus, 0);
    }
    return wstatus;
}

// What is left to read once the child has ended: the terminal's rest, the
// file, what the child added to a full pipe, and what it left of its input.
void readBack(Streams& s, const Options& o, Result& r)
{
    if (s.outPty.master) {
        // With every terminal end closed, the master reads out what is left, then fails.
        s.outPty.slave.reset();
        while (drain(s.outPty.master.get(), r.out)) {
        }
    }
    if (s.outFile) {
        std::array<char, 4096> chunk{};
        ssize_t n = 0;
        for (off_t at = 0; (n = ::pread(s.outFile.get(), chunk.data(), chunk.size(), at)) > 0;
             at += n) {
            r.out.append(chunk.data(), static_cast<std::size_t>(n));
        }
    }
    if (o.out == Out::FullPipe) {
        // What the pipe holds now, without waiting for a writer that may be left.
        std::string all;
        ::fcntl(s.outRead.get(), F_SETFL, O_NONBLOCK);
        std::array<char, 4096> chunk{};
        ssize_t n = 0;
        while ((n = ::read(s.outRead.get(), chunk.data(), chunk.size())) > 0) {
            all.append(chunk.data(), static_cast<std::size_t>(n));
        }
        r.out = all.substr(std::min(s.filler, all.size()));
    }
    if (o.in == In::PendingPipe) {
        s.inWrite.reset();
        while (drain(s.inRead.get(), r.leftOnStdin)) {
        }
    }
}

// A line of the fault helper's report, "RULE given=N changed=N through=N";
// false if it is not one.
bool faultCounts(const std::string& line, FaultCounts& c)
{
    std::istringstream fields(line);
    fields >> c.rule;
    const auto count = [&fields](const std::string& name, long& n) {
        std::string field;
        if (!(fields >> field) || field.rfind(name + "=", 0) != 0) {
            return false;
        }
        n = std::stol(field.substr(name.size() + 1));
        return true;
    };
    return count("given", c.given) && count("changed", c.changed) && count("through", c.through);
}

}  // namespace

std::string noTerminalHere()
{
    try {
        makePty();
    } catch (const std::runtime_error& e) {
        return std::string("no pseudo-terminal can be made here (") + e.what()
               + "): is there no devpts on /dev/pts, as in a chroot whose /dev is bound without "
                 "its mounts?";
    }
    return "";
}

Result Child::wait()
{
    Result r;
    const int wstatus = collect(running_->streams, options_, running_->pid, r);
    running_->pid = -1;
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    readBack(running_->streams, options_, r);
    std::ifstream report(running_->scratch.path() / "faults");
    for (std::string line; std::getline(report, line);) {
        if (FaultCounts c; faultCounts(line, c)) {
            r.faultCounts.push_back(c);
        }
    }
    return r;
}

}  // namespace zeroes_test
