// Runs the zeroes executable as a separate process, the way shells and other
// programs run it, with each test choosing the child's standard streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string report = "zeroes = 0";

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
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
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

// A temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "zeroes-test.XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            die("mkdtemp");
        }
        path_ = templ;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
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

struct Options {
    std::string exe = ZEROES_EXE;
    std::optional<std::vector<std::string>> argv;  // default: just the program's path
    std::optional<std::vector<std::string>> env;   // default: the test's own environment
    In in = In::SilentPipe;
    Out out = Out::Pipe;
    Err err = Err::Pipe;
    bool ignoreSigpipe = false;
    std::chrono::milliseconds deadline = 10s;
};

struct Result {
    bool exited = false;
    int status = -1;  // exit status, when exited
    int signal = 0;   // terminating signal, when not exited
    bool timedOut = false;
    std::string out;
    std::string err;
    std::string leftOnStdin;  // what the child left unread of a PendingPipe
};

std::ostream& operator<<(std::ostream& os, const Result& r)
{
    os << (r.timedOut ? "timed out, " : "");
    if (r.exited) {
        os << "exit status " << r.status;
    } else {
        os << "killed by signal " << r.signal;
    }
    return os << ", stdout \"" << r.out << "\", stderr \"" << r.err << "\"";
}

const std::string pendingInput = "input the program must not read\n";

// Reads what is available on fd into buf; returns false at end of data.
bool drain(int fd, std::string& buf)
{
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
        buf.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    return false;  // EOF, or EIO from a terminal whose other end is closed
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&fa_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&fa_); }
    void dup(int from, int to) { ::posix_spawn_file_actions_adddup2(&fa_, from, to); }
    void close(int fd) { ::posix_spawn_file_actions_addclose(&fa_, fd); }
    void open(int fd, const std::string& path, int flags)
    {
        ::posix_spawn_file_actions_addopen(&fa_, fd, path.c_str(), flags, 0);
    }
    const posix_spawn_file_actions_t* get() const { return &fa_; }

private:
    posix_spawn_file_actions_t fa_{};
};

// The child's standard streams, and the test's ends of them.
struct Streams {
    SpawnActions actions;
    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite, outFile;
    Pty inPty, outPty;

    explicit Streams(const Options& o)
    {
        switch (o.in) {
        case In::SilentPipe:
        case In::PendingPipe:
            std::tie(inRead, inWrite) = makePipe();
            if (o.in == In::PendingPipe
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

        switch (o.out) {
        case Out::Pipe:
        case Out::BrokenPipe:
            std::tie(outRead, outWrite) = makePipe();
            actions.dup(outWrite.get(), 1);
            if (o.out == Out::BrokenPipe) {
                outRead.reset();
            }
            break;
        case Out::File: {
            std::string templ = (fs::temp_directory_path() / "zeroes-out.XXXXXX").string();
            outFile = Fd(::mkostemp(templ.data(), O_CLOEXEC));
            if (!outFile) {
                die("mkostemp");
            }
            ::unlink(templ.c_str());
            actions.dup(outFile.get(), 1);
            break;
        }
        case Out::Terminal:
            outPty = makePty();
            actions.open(1, outPty.slavePath, O_WRONLY | O_NOCTTY);
            break;
        case Out::DevFull: actions.open(1, "/dev/full", O_WRONLY); break;
        case Out::Closed: actions.close(1); break;
        }

        switch (o.err) {
        case Err::Pipe:
            std::tie(errRead, errWrite) = makePipe();
            actions.dup(errWrite.get(), 2);
            break;
        case Err::Closed: actions.close(2); break;
        }
    }
};

pid_t spawn(const Options& o, const Streams& streams)
{
    // SIGPIPE stays ignored in the test itself; children get the default
    // disposition back unless a test asks for it ignored.
    std::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (!o.ignoreSigpipe) {
        sigaddset(&defaults, SIGPIPE);
    }
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = o.argv.value_or(std::vector<std::string>{o.exe});
    std::vector<std::string> vars = o.env.value_or(std::vector<std::string>{});
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (auto& str : strings) {
            p.push_back(str.data());
        }
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(vars);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, o.exe.c_str(), streams.actions.get(), &attr, argv.data(),
                                 o.env ? envp.data() : environ);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        die("posix_spawn " + o.exe);
    }
    return pid;
}

// Runs the program as o says and collects what it wrote and how it ended.
Result run(const Options& o)
{
    Streams streams(o);
    const pid_t pid = spawn(o, streams);
    streams.outWrite.reset();
    streams.errWrite.reset();
    Fd& outRead = streams.outRead;
    Fd& errRead = streams.errRead;
    Pty& outPty = streams.outPty;

    Result r;
    const auto deadline = std::chrono::steady_clock::now() + o.deadline;
    bool outOpen = static_cast<bool>(outRead);
    bool errOpen = static_cast<bool>(errRead);
    int wstatus = 0;
    bool reaped = false;
    while (!reaped || outOpen || errOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        std::vector<pollfd> fds;
        if (outOpen) {
            fds.push_back({outRead.get(), POLLIN, 0});
        }
        if (errOpen) {
            fds.push_back({errRead.get(), POLLIN, 0});
        }
        if (outPty.master) {
            fds.push_back({outPty.master.get(), POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), 10);
        for (const auto& p : fds) {
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            if (p.fd == outRead.get()) {
                outOpen = drain(p.fd, r.out);
            } else if (p.fd == errRead.get()) {
                errOpen = drain(p.fd, r.err);
            } else {
                drain(p.fd, r.out);
            }
        }
        if (!reaped) {
            reaped = ::waitpid(pid, &wstatus, WNOHANG) == pid;
        }
    }
    if (!reaped) {
        ::waitpid(pid, &wstatus, 0);
    }
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;

    if (outPty.master) {
        // With every terminal end closed, the master reads out what is left, then fails.
        outPty.slave.reset();
        while (drain(outPty.master.get(), r.out)) {
        }
    }
    if (streams.outFile) {
        char chunk[4096];
        ssize_t n = 0;
        for (off_t at = 0; (n = ::pread(streams.outFile.get(), chunk, sizeof chunk, at)) > 0;
             at += n) {
            r.out.append(chunk, static_cast<std::size_t>(n));
        }
    }
    if (o.in == In::PendingPipe) {
        streams.inWrite.reset();
        while (drain(streams.inRead.get(), r.leftOnStdin)) {
        }
    }
    return r;
}

::testing::AssertionResult reported(const Result& r)
{
    if (!r.timedOut && r.exited && r.status == 0 && r.out == report && r.err.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << r;
}

// Names each case of a table after its name field.
const auto byName = [](const auto& param) { return std::string(param.param.name); };

// What callers read: the ten bytes, nothing else, and success.

struct DestinationCase {
    const char* name;
    Out out;
};

class Destination : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(Destination, GetsExactlyTheReport)
{
    Options o;
    o.out = GetParam().out;
    EXPECT_TRUE(reported(run(o)));
}

INSTANTIATE_TEST_SUITE_P(Report, Destination,
                         ::testing::Values(DestinationCase{"Pipe", Out::Pipe},
                                           DestinationCase{"RegularFile", Out::File},
                                           DestinationCase{"Terminal", Out::Terminal}),
                         byName);

// Arguments are ignored, whatever their number and content.

struct ArgvCase {
    const char* name;
    std::vector<std::string> args;  // after argv[0]
    bool noArgv0 = false;
};

class Arguments : public ::testing::TestWithParam<ArgvCase> {};

TEST_P(Arguments, ChangeNothing)
{
    const ArgvCase& c = GetParam();
    Options o;
    if (c.noArgv0) {
        o.argv = std::vector<std::string>{};
    } else {
        std::vector<std::string> argv{o.exe};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        o.argv = argv;
    }
    EXPECT_TRUE(reported(run(o)));
}

INSTANTIATE_TEST_SUITE_P(
    Report, Arguments,
    ::testing::Values(ArgvCase{"None", {}}, ArgvCase{"NoArgv0", {}, true},
                      ArgvCase{"Thousands", std::vector<std::string>(5000, "0")},
                      ArgvCase{"EmptyStrings", {"", "", ""}},
                      ArgvCase{"VeryLong", {std::string(100000, 'x')}},
                      ArgvCase{"NotUtf8", {"\xff\xfe", "\xc3\x28", "\x80zeroes"}},
                      ArgvCase{"OptionLike",
                               {"--help", "--version", "-h", "-v", "-", "--", "-n", "5", "--=x"}}),
    byName);

// Standard input is never read: each of these would block, or lose input, if it were.

struct StdinCase {
    const char* name;
    In in;
};

class StandardInput : public ::testing::TestWithParam<StdinCase> {};

TEST_P(StandardInput, IsNeverRead)
{
    Options o;
    o.in = GetParam().in;
    o.deadline = 5s;
    const Result r = run(o);
    EXPECT_TRUE(reported(r));
    if (o.in == In::PendingPipe) {
        EXPECT_EQ(r.leftOnStdin, pendingInput);
    }
}

INSTANTIATE_TEST_SUITE_P(Report, StandardInput,
                         ::testing::Values(StdinCase{"SilentPipe", In::SilentPipe},
                                           StdinCase{"PendingPipe", In::PendingPipe},
                                           StdinCase{"Closed", In::Closed},
                                           StdinCase{"Terminal", In::Terminal},
                                           StdinCase{"DevNull", In::DevNull}),
                         byName);

// The environment changes nothing, not even a locale that groups digits.

TEST(EnvironmentVariables, EmptyChangesNothing)
{
    Options o;
    o.env = std::vector<std::string>{};
    EXPECT_TRUE(reported(run(o)));
}

TEST(EnvironmentVariables, DigitGroupingLocaleChangesNothing)
{
    const TempDir locales;
    const fs::path localedef = ZEROES_LOCALEDEF;
    ASSERT_TRUE(fs::exists(localedef)) << "localedef not found (Debian package libc-bin)";
    Options build;
    build.exe = localedef.string();
    build.argv = std::vector<std::string>{
        build.exe, "-i", "en_US", "-f", "UTF-8", (locales.path() / "en_US.UTF-8").string()};
    build.deadline = 60s;
    const Result built = run(build);
    ASSERT_TRUE(built.exited && built.status == 0)
        << "localedef (Debian package locales): " << built;

    const std::vector<std::string> env{"LOCPATH=" + locales.path().string(), "LANG=en_US.UTF-8",
                                       "LC_ALL=en_US.UTF-8", "LC_NUMERIC=en_US.UTF-8"};
    // First make sure the locale really groups digits, or the test proves nothing.
    Options probe;
    probe.exe = ZEROES_LOCALE;
    probe.argv = std::vector<std::string>{probe.exe, "-k", "thousands_sep"};
    probe.env = env;
    const Result grouping = run(probe);
    ASSERT_EQ(grouping.out, "thousands_sep=\",\"\n") << grouping;

    Options o;
    o.env = env;
    EXPECT_TRUE(reported(run(o)));
}

TEST(EnvironmentVariables, MissingLocaleChangesNothing)
{
    Options o;
    o.env = std::vector<std::string>{"LANG=xx_XX.nonexistent", "LC_ALL=xx_XX.nonexistent"};
    EXPECT_TRUE(reported(run(o)));
}

// A report that cannot be delivered is a failure, never a success.

std::string diagnostic(int err)
{
    return std::string("zeroes: write error: ") + std::strerror(err) + "\n";
}

struct FailureCase {
    const char* name;
    Out out;
    bool ignoreSigpipe;
    int err;  // the errno the diagnostic names
};

class WriteFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriteFailure, ExitsOneWithOneLineDiagnostic)
{
    const FailureCase& c = GetParam();
    Options o;
    o.out = c.out;
    o.ignoreSigpipe = c.ignoreSigpipe;
    const Result r = run(o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.exited) << r;
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, diagnostic(c.err));
}

INSTANTIATE_TEST_SUITE_P(Report, WriteFailure,
                         ::testing::Values(FailureCase{"DevFull", Out::DevFull, false, ENOSPC},
                                           FailureCase{"StdoutClosed", Out::Closed, false, EBADF},
                                           FailureCase{"ReaderGoneSigpipeIgnored", Out::BrokenPipe,
                                                       true, EPIPE}),
                         byName);

TEST(WriteFailure, ReaderGoneEndsBySigpipe)
{
    Options o;
    o.out = Out::BrokenPipe;
    const Result r = run(o);
    EXPECT_FALSE(r.exited) << r;
    EXPECT_EQ(r.signal, SIGPIPE) << r;
    EXPECT_EQ(r.err, "");
}

TEST(WriteFailure, StdoutAndStderrClosedExitsOneWithoutCrashing)
{
    Options o;
    o.out = Out::Closed;
    o.err = Err::Closed;
    const Result r = run(o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.exited) << r;
    EXPECT_EQ(r.status, 1) << r;
}

// The scan really counts. With the table fixed the output is a constant, so an
// unoptimised build of the same source runs under a debugger, which writes
// zeroes into the table once it is filled and counts the comparisons with zero.

struct Cell {
    int first, second, third;
};

struct ScanCase {
    const char* name;
    std::vector<Cell> zeroes;
};

std::vector<Cell> everyCell()
{
    std::vector<Cell> all;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 4; ++k) {
                all.push_back({i, j, k});
            }
        }
    }
    return all;
}

// The number of the first line of the program's source that contains text.
int sourceLine(const std::string& text)
{
    std::ifstream src(ZEROES_SOURCE);
    std::string line;
    for (int n = 1; std::getline(src, line); ++n) {
        if (line.find(text) != std::string::npos) {
            return n;
        }
    }
    return 0;
}

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, CountsZeroesWrittenIntoTheTable)
{
    const fs::path gdb = ZEROES_GDB;
    ASSERT_TRUE(fs::exists(gdb)) << "gdb not found (Debian package gdb)";
    const int scanStart = sourceLine("for (");
    const int comparison = sourceLine("== 0)");
    ASSERT_GT(scanStart, 0) << "no loop in " << ZEROES_SOURCE;
    ASSERT_GT(comparison, scanStart) << "no comparison with zero in " << ZEROES_SOURCE;

    const TempDir dir;
    const fs::path output = dir.path() / "stdout";
    const fs::path script = dir.path() / "commands.gdb";
    {
        std::ofstream s(script);
        s << "set pagination off\nset confirm off\n"
          << "break main.cpp:" << scanStart << "\n"
          << "run > " << output.string() << "\n"
          << "delete\n";
        for (const Cell& c : GetParam().zeroes) {
            s << "set var grid[" << c.first << "][" << c.second << "][" << c.third << "] = 0\n";
        }
        s << "set $comparisons = 0\n"
          << "break main.cpp:" << comparison << "\n"
          << "commands\nsilent\nset $comparisons = $comparisons + 1\ncontinue\nend\n"
          << "continue\n"
          << "printf \"comparisons=%d\\n\", $comparisons\n"
          << "printf \"status=%d\\n\", $_exitcode\n";
    }
    Options o;
    o.exe = gdb.string();
    const std::string program = ZEROES_UNOPTIMISED_EXE;
    o.argv = std::vector<std::string>{o.exe, "-batch", "-nx", "-x", script.string(), program};
    o.in = In::DevNull;
    o.deadline = 60s;
    const Result r = run(o);
    ASSERT_TRUE(r.exited && r.status == 0) << "gdb: " << r;

    std::ifstream out(output);
    const std::string printed{std::istreambuf_iterator<char>(out),
                              std::istreambuf_iterator<char>()};
    EXPECT_EQ(printed, "zeroes = " + std::to_string(GetParam().zeroes.size()));
    EXPECT_NE(r.out.find("comparisons=24\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("status=0\n"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Scan,
    ::testing::Values(ScanCase{"NoZero", {}}, ScanCase{"FirstElement", {{0, 0, 0}}},
                      ScanCase{"LastElement", {{1, 2, 3}}},
                      ScanCase{"Scattered", {{0, 1, 2}, {1, 0, 0}, {1, 2, 1}, {0, 2, 3}}},
                      ScanCase{"Every", everyCell()}),
    byName);

}  // namespace
