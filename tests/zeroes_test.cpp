// Runs the zeroes executable as a separate process, the way shells and other
// programs run it, with each test choosing the child's standard streams.

#include "debugger.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zeroes_test;

using programs::report;

#ifdef _WIN32
// Standard error is in text mode, which ends a line the platform's way.
const std::string lineEnd = "\r\n";
#else
const std::string lineEnd = "\n";
#endif

// How the program's C library words err: this machine's, or under a WASI
// runtime wasi-libc's, which words a few errors otherwise.
std::string errorText(int err)
{
#ifndef _WIN32
    if (!programs::runtime.empty() && err == EIO) {
        return "I/O error";
    }
    if (!programs::runtime.empty() && err == EDQUOT) {
        return "Quota exceeded";
    }
#endif
    return std::strerror(err);
}

std::string diagnostic(int err)
{
    return programs::writeError + ": " + errorText(err) + lineEnd;
}

// How a run must end: its exit status and exactly what it wrote.
struct Expected {
    int status;
    std::string out;
    std::string err;
};

// The whole report, nothing else, and success.
Expected success()
{
    return {0, report, ""};
}

// Status 1 and the one line naming err, after out, what reached standard output.
Expected failure(int err, const std::string& out = "")
{
    return {1, out, diagnostic(err)};
}

// Under a WASI runtime the system calls are the runtime's, and some cases end
// otherwise than natively through no fault of the program's: how, for each
// runtime (docs/platforms.md gives the same table). A case the table does not
// name ends as it does natively.
struct RuntimeOutcome {
    enum Kind {
        Ends,          // it ends as expected (and an injected fault changes the calls in changes)
        Hangs,         // it never ends: the deadline ends it
        CallsNothing,  // it ends as expected, and the runtime never makes the call the fault is for
        Cannot,        // it cannot be arranged under the runtime, for the reason why
    };
    const char* runtime;
    const char* test;  // SUITE/CASE
    Kind kind;
    Expected expected{};
    std::vector<long> changes{};  // where not as natively
    const char* why = nullptr;
};

RuntimeOutcome ends(const char* runtime, const char* test, Expected e,
                    std::vector<long> changes = {})
{
    return {runtime, test, RuntimeOutcome::Ends, std::move(e), std::move(changes)};
}

RuntimeOutcome hangs(const char* runtime, const char* test)
{
    return {runtime, test, RuntimeOutcome::Hangs};
}

RuntimeOutcome callsNothing(const char* runtime, const char* test, Expected e)
{
    return {runtime, test, RuntimeOutcome::CallsNothing, std::move(e)};
}

const char* const byWritev =
    "the runtime writes with writev, whose bytes the fault helper does not read, so it cannot "
    "let through a write of exactly the text";

RuntimeOutcome cannot(const char* runtime, const char* test)
{
    return {runtime, test, RuntimeOutcome::Cannot, {}, {}, byWritev};
}

const std::vector<RuntimeOutcome>& runtimeOutcomes()
{
    // Node.js opens /dev/null on a closed standard descriptor before the
    // program starts, ignores SIGPIPE, retries an interrupted write, takes an
    // interrupted close for a close, and answers ENOSYS for an error WASI has
    // no name for. wasmedge never closes the descriptor under the module's
    // standard output. Both write with writev, which the fault helper fails
    // whole, where natively a short write comes first.
    static const std::vector<RuntimeOutcome> table = {
        ends("node", "WriteFailure/StdoutClosed", {0, "", ""}),
        ends("node", "WriteFailure/StdoutAndStderrClosedExitsOneWithoutCrashing", {0, "", ""}),
        ends("node", "WriteFailure/ReaderGoneEndsBySigpipe", failure(EPIPE)),
        ends("node", "InjectedFault/WriteEdquot", failure(ENOSYS)),
        ends("node", "InjectedFault/CloseEdquot", failure(ENOSYS, report)),
        ends("node", "InjectedFault/WriteEintrOnce", success()),
        hangs("node", "InjectedFault/WriteEintrAlways"),
        ends("node", "InjectedFault/CloseEintr", success()),
        ends("node", "InjectedFault/ShortWriteThenEio", failure(EIO), {1}),
        cannot("node", "InjectedFault/ReportInOneWrite"),
        cannot("node", "InjectedFault/DiagnosticInOneWrite"),
        cannot("node", "InjectedFault/CloseDiagnosticInOneWrite"),
        callsNothing("wasmedge", "InjectedFault/CloseEio", success()),
        callsNothing("wasmedge", "InjectedFault/CloseEnospc", success()),
        callsNothing("wasmedge", "InjectedFault/CloseEdquot", success()),
        callsNothing("wasmedge", "InjectedFault/CloseEintr", success()),
        callsNothing("wasmedge", "InjectedFault/NothingWrittenAfterClose", success()),
        ends("wasmedge", "InjectedFault/ShortWriteThenEio", failure(EIO), {1}),
        cannot("wasmedge", "InjectedFault/ReportInOneWrite"),
        cannot("wasmedge", "InjectedFault/DiagnosticInOneWrite"),
        cannot("wasmedge", "InjectedFault/CloseDiagnosticInOneWrite"),
    };
    return table;
}

// What the table says of SUITE/CASE under this build's runtime, if anything.
const RuntimeOutcome* underRuntime(const std::string& test)
{
    for (const RuntimeOutcome& o : runtimeOutcomes()) {
        if (o.runtime == programs::runtime && o.test == test) {
            return &o;
        }
    }
    return nullptr;
}

// The run ended in time, as expected.
::testing::AssertionResult ended(const Result& r, const Expected& e)
{
    if (!r.timedOut && r.exited && r.status == e.status && r.out == e.out && r.err == e.err) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << r << "; expected exit status " << e.status << ", stdout \"" << e.out
           << "\", stderr \"" << e.err << "\"";
}

::testing::AssertionResult reported(const Result& r)
{
    return ended(r, success());
}

// As ended(), but as the runtime table says SUITE/CASE ends, where it does.
::testing::AssertionResult endedAs(const std::string& test, const Result& r, const Expected& e)
{
    const RuntimeOutcome* o = underRuntime(test);
    if (o != nullptr && o->kind == RuntimeOutcome::Hangs) {
        if (r.timedOut) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << r << "; expected the run to last until the deadline, under " << programs::runtime;
    }
    return ended(r, o != nullptr ? o->expected : e);
}

// Names each case of a table after its name field.
const auto byName = [](const auto& param) { return std::string(param.param.name); };

// What callers read: the report's bytes, nothing else, and success.

struct DestinationCase {
    const char* name;
    Out out;
    bool readBack = true;  // false where what is written cannot be read back
};

class Destination : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(Destination, GetsExactlyTheReport)
{
    Options o;
    o.out = GetParam().out;
#ifndef _WIN32
    if (o.out == Out::Terminal && !noTerminalHere().empty()) {
        GTEST_SKIP() << noTerminalHere();
    }
#endif
    EXPECT_TRUE(ended(run(o), {0, GetParam().readBack ? report : "", ""}));
}

const DestinationCase destinations[] = {
    {"Pipe", Out::Pipe},
    {"RegularFile", Out::File},
#ifndef _WIN32
    {"Terminal", Out::Terminal},
#endif
    {"DevNull", Out::DevNull, false},
};
INSTANTIATE_TEST_SUITE_P(Report, Destination, ::testing::ValuesIn(destinations), byName);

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
        if (emulated()) {
            GTEST_SKIP() << "the emulator always passes the program its path as argv[0]";
        }
        o.argv = std::vector<std::string>{};
    } else {
        std::vector<std::string> argv{o.exe};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        o.argv = argv;
    }
    EXPECT_TRUE(reported(run(o)));
}

const std::vector<ArgvCase> argumentLists = {
    {"None", {}},
    {"NoArgv0", {}, true},
    {"Thousands", std::vector<std::string>(5000, "0")},
    {"EmptyStrings", {"", "", ""}},
#ifdef _WIN32
    // A Windows command line holds at most 32,767 characters.
    {"VeryLong", {std::string(30000, 'x')}},
    {"NeedingQuotes", {"a b", "\"", "\\\"", "x\\", "\t"}},
#else
    {"VeryLong", {std::string(100000, 'x')}},
#endif
    {"NotUtf8", {"\xff\xfe", "\xc3\x28", "\x80zeroes"}},
    {"OptionLike", {"--help", "--version", "-h", "-v", "-", "--", "-n", "5", "--=x"}},
};
INSTANTIATE_TEST_SUITE_P(Report, Arguments, ::testing::ValuesIn(argumentLists), byName);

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
#ifndef _WIN32
    if (o.in == In::Terminal && !noTerminalHere().empty()) {
        GTEST_SKIP() << noTerminalHere();
    }
#endif
    o.deadline = 5s;
    const Result r = run(o);
    EXPECT_TRUE(reported(r));
    if (o.in == In::PendingPipe) {
        EXPECT_EQ(r.leftOnStdin, pendingInput);
    }
}

const StdinCase inputs[] = {
    {"SilentPipe", In::SilentPipe}, {"PendingPipe", In::PendingPipe}, {"Closed", In::Closed},
#ifndef _WIN32
    {"Terminal", In::Terminal},
#endif
    {"DevNull", In::DevNull},
};
INSTANTIATE_TEST_SUITE_P(Report, StandardInput, ::testing::ValuesIn(inputs), byName);

// The environment changes nothing, not even a locale that groups digits.

TEST(EnvironmentVariables, EmptyChangesNothing)
{
    Options o;
    o.env = std::vector<std::string>{};
    EXPECT_TRUE(reported(run(o)));
}

#ifndef _WIN32
TEST(EnvironmentVariables, DigitGroupingLocaleChangesNothing)
{
    const TempDir locales;
    ASSERT_TRUE(fs::exists(programs::localedef)) << "localedef not found (Debian package libc-bin)";
    Options build = hostProgram(programs::localedef, {"-i", "en_US", "-f", "UTF-8",
                                                      (locales.path() / "en_US.UTF-8").string()});
    build.deadline = 60s;
    const Result built = run(build);
    ASSERT_TRUE(built.exited && built.status == 0)
        << "localedef (Debian package locales): " << built;

    const std::vector<std::string> env{"LOCPATH=" + locales.path().string(), "LANG=en_US.UTF-8",
                                       "LC_ALL=en_US.UTF-8", "LC_NUMERIC=en_US.UTF-8"};
    // First make sure the locale really groups digits, or the test proves nothing.
    Options probe = hostProgram(programs::locale, {"-k", "thousands_sep"});
    probe.env = env;
    const Result grouping = run(probe);
    ASSERT_EQ(grouping.out, "thousands_sep=\",\"\n") << grouping;

    Options o;
    o.env = env;
    EXPECT_TRUE(reported(run(o)));
}
#endif

TEST(EnvironmentVariables, MissingLocaleChangesNothing)
{
    Options o;
    o.env = std::vector<std::string>{"LANG=xx_XX.nonexistent", "LC_ALL=xx_XX.nonexistent"};
    EXPECT_TRUE(reported(run(o)));
}

// A report that cannot be delivered is a failure, never a success: status 1
// and one line on standard error, within the deadline.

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
    o.deadline = 5s;
    EXPECT_TRUE(endedAs(std::string("WriteFailure/") + c.name, run(o), failure(c.err)));
}

const FailureCase failures[] = {
    {"DevFull", Out::DevFull, false, ENOSPC},  // under Wine, Z:\dev\full
#ifdef _WIN32
    {"StdoutNullHandle", Out::Closed, false, EBADF},
    {"StdoutInvalidHandle", Out::InvalidHandle, false, EBADF},
    {"ReadOnlyHandle", Out::ReadOnlyFile, false, EBADF},
    // The C runtime's name for ERROR_NO_DATA.
    {"ReaderGone", Out::BrokenPipe, false, EINVAL},
#else
    {"StdoutClosed", Out::Closed, false, EBADF},
    {"ReadOnlyFile", Out::ReadOnlyFile, false, EBADF},
    {"ReaderGoneSigpipeIgnored", Out::BrokenPipe, true, EPIPE},
    // A would-block write is not retried, which would wait forever.
    {"FullNonBlockingPipe", Out::FullPipe, false, EAGAIN},
#endif
};
INSTANTIATE_TEST_SUITE_P(Report, WriteFailure, ::testing::ValuesIn(failures), byName);

#ifndef _WIN32
TEST(WriteFailure, ReaderGoneEndsBySigpipe)
{
    Options o;
    o.out = Out::BrokenPipe;
    const Result r = run(o);
    const std::string test = "WriteFailure/ReaderGoneEndsBySigpipe";
    if (underRuntime(test) != nullptr) {
        EXPECT_TRUE(endedAs(test, r, {}));
        return;
    }
    EXPECT_FALSE(r.exited) << r;
    EXPECT_EQ(r.signal, SIGPIPE) << r;
    EXPECT_EQ(r.err, "");
}
#endif

TEST(WriteFailure, StdoutAndStderrClosedExitsOneWithoutCrashing)
{
    Options o;
    o.out = Out::Closed;
    o.err = Err::Closed;
    EXPECT_TRUE(
        endedAs("WriteFailure/StdoutAndStderrClosedExitsOneWithoutCrashing", run(o), {1, "", ""}));
}

#ifndef _WIN32
// Failures that ordinary files cannot produce, injected at the system call: a
// device that fails the write, a file system that reports the loss only at
// close, an interrupted or a short write. The report and the diagnostic each
// go out in one write, which the cases that let through only a write of the
// whole text show.

struct FaultCase {
    const char* name;
    std::vector<Fault> faults;
    // How many of the program's calls each fault changes; 0: it lets every one through.
    std::vector<long> changes;
    Expected expected;
};

// A write to standard error of anything but the whole diagnostic for err fails.
Fault diagnosticInOneWrite(int err)
{
    return Fault::write(2, EIO).passingWritesOf(diagnostic(err).size());
}

class InjectedFault : public ::testing::TestWithParam<FaultCase> {};

// Why SUITE/CASE cannot be arranged under this build's runtime, or nothing.
const char* cannotArrange(const std::string& test)
{
    const RuntimeOutcome* o = underRuntime(test);
    return o != nullptr && o->kind == RuntimeOutcome::Cannot ? o->why : nullptr;
}

// Runs the program with c's faults, under a fault helper that injects them or,
// with injectNothing, lets every call through; empty if there is no helper.
std::optional<Result> runWithFaults(const FaultCase& c, bool injectNothing)
{
    if (programs::fault.empty() || !fs::exists(programs::fault)) {
        return std::nullopt;
    }
    Options o;
    o.faults = c.faults;
    o.injectNothing = injectNothing;
    return run(o);
}

const char* const noHelper = "no fault helper: it needs libseccomp (Debian: libseccomp-dev)";

// The run ended as c expects, and each fault changed the calls it must
// (under a runtime, as the runtime table says, where it says).
::testing::AssertionResult endedAsFaulted(const FaultCase& c, const Result& r)
{
    const std::string test = std::string("InjectedFault/") + c.name;
    const RuntimeOutcome* o = underRuntime(test);
    const ::testing::AssertionResult end = endedAs(test, r, c.expected);
    if (o != nullptr
        && (o->kind == RuntimeOutcome::Hangs || o->kind == RuntimeOutcome::CallsNothing)) {
        return end;
    }
    const ::testing::AssertionResult applied =
        faultsApplied(r, o != nullptr && !o->changes.empty() ? o->changes : c.changes);
    if (end && applied) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << (end ? "" : end.message()) << (end || applied ? "" : "; ")
           << (applied ? "" : applied.message());
}

TEST_P(InjectedFault, EndsAsTheCallerMustSeeIt)
{
    if (const char* why = cannotArrange(std::string("InjectedFault/") + GetParam().name)) {
        GTEST_SKIP() << why;
    }
    const std::optional<Result> r = runWithFaults(GetParam(), false);
    if (!r) {
        GTEST_SKIP() << noHelper;
    }
    if (faultsRefused(*r)) {
        GTEST_SKIP() << r->err;
    }
    EXPECT_TRUE(endedAsFaulted(GetParam(), *r));
}

const std::vector<FaultCase> faultCases = {
    {"WriteEio", {Fault::write(1, EIO)}, {1}, failure(EIO)},
    {"WriteEnospc", {Fault::write(1, ENOSPC)}, {1}, failure(ENOSPC)},
    {"WriteEdquot", {Fault::write(1, EDQUOT)}, {1}, failure(EDQUOT)},
    // An interrupted write is a failure, not a success and not a loop.
    {"WriteEintrOnce", {Fault::write(1, EINTR).onlyFirst(1)}, {1}, failure(EINTR)},
    {"WriteEintrAlways", {Fault::write(1, EINTR)}, {1}, failure(EINTR)},
    // A short write is finished; an error after it is a failure.
    {"ShortWriteThenSuccess", {Fault::shortWrite(1, 4)}, {1}, success()},
    {"ShortWriteThenEio",
     {Fault::shortWrite(1, 4).thenFailing(EIO)},
     {2},
     failure(EIO, report.substr(0, 4))},
    // The failed close leaves descriptor 1 open, so anything written after it would show.
    {"CloseEio", {Fault::close(1, EIO)}, {1}, failure(EIO, report)},
    {"CloseEnospc", {Fault::close(1, ENOSPC)}, {1}, failure(ENOSPC, report)},
    {"CloseEdquot", {Fault::close(1, EDQUOT)}, {1}, failure(EDQUOT, report)},
    {"CloseEintr", {Fault::close(1, EINTR)}, {1}, failure(EINTR, report)},
    // A close that succeeds without closing: nothing may follow the report.
    {"NothingWrittenAfterClose", {Fault::close(1, 0)}, {1}, success()},
    {"ReportInOneWrite", {Fault::write(1, EIO).passingWritesOf(report.size())}, {0}, success()},
    {"DiagnosticInOneWrite",
     {Fault::write(1, ENOSPC), diagnosticInOneWrite(ENOSPC)},
     {1, 0},
     failure(ENOSPC)},
    {"CloseDiagnosticInOneWrite",
     {Fault::close(1, EDQUOT), diagnosticInOneWrite(EDQUOT)},
     {1, 0},
     failure(EDQUOT, report)},
};
INSTANTIATE_TEST_SUITE_P(Report, InjectedFault, ::testing::ValuesIn(faultCases), byName);

// The checks above see a fault that never happens: under a helper that lets
// every call through, still counting them, every case fails but those whose
// faults change none of the program's calls.
TEST(InjectedFault, ChecksFailWhenNothingIsInjected)
{
    for (const FaultCase& c : faultCases) {
        // Nothing tells a fault the runtime never meets from one not injected.
        const RuntimeOutcome* o = underRuntime(std::string("InjectedFault/") + c.name);
        if (o != nullptr
            && (o->kind == RuntimeOutcome::Cannot || o->kind == RuntimeOutcome::CallsNothing)) {
            continue;
        }
        const std::optional<Result> r = runWithFaults(c, true);
        if (!r) {
            GTEST_SKIP() << noHelper;
        }
        if (faultsRefused(*r)) {
            GTEST_SKIP() << r->err;
        }
        const bool changesNone =
            std::all_of(c.changes.begin(), c.changes.end(), [](long n) { return n == 0; });
        if (changesNone) {
            EXPECT_TRUE(endedAsFaulted(c, *r)) << c.name << ", with nothing injected";
        } else {
            EXPECT_FALSE(endedAsFaulted(c, *r)) << c.name << " passes with nothing injected";
        }
    }
}
#endif

// An unoptimised build of the same source runs under a debugger, which changes
// what the program sees as it runs. The tests find their places in the source
// by its text.

// The number of the first line of the program's source that contains text.
int sourceLine(const std::string& text)
{
    std::ifstream src(programs::source);
    std::string line;
    for (int n = 1; std::getline(src, line); ++n) {
        if (line.find(text) != std::string::npos) {
            return n;
        }
    }
    return 0;
}

// With the table fixed the output is a constant, so the debugger writes zeroes
// into the table once it is filled and counts the comparisons with zero.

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

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, CountsZeroesWrittenIntoTheTable)
{
    if (!programs::runtime.empty()) {
        GTEST_SKIP() << "no debugger here runs a WebAssembly module under " << programs::runtime;
    }
    if (!fs::exists(programs::gdb)) {
        GTEST_SKIP() << "no gdb here (Debian: gdb, or gdb-multiarch for another architecture)";
    }
    // The report is its words, then the count, 0 (tests/texts).
    const std::string words = report.substr(0, report.find_last_not_of('0') + 1);
    const int scanStart = sourceLine("for (");
    const int comparison = sourceLine("== 0)");
    const int reportLine = sourceLine("<< \"" + words + "\"");
    ASSERT_GT(scanStart, 0) << "no loop in " << programs::source;
    ASSERT_GT(comparison, scanStart) << "no comparison with zero in " << programs::source;
    ASSERT_GT(reportLine, comparison) << "no report in " << programs::source;

    std::string commands = "delete\n";
    for (const Cell& c : GetParam().zeroes) {
        commands += "set var grid[" + std::to_string(c.first) + "][" + std::to_string(c.second)
                    + "][" + std::to_string(c.third) + "] = 0\n";
    }
    commands += "set $comparisons = 0\nbreak main.cpp:" + std::to_string(comparison) + R"(
commands
silent
set $comparisons = $comparisons + 1
continue
end
)";
    commands += "break main.cpp:" + std::to_string(reportLine) + R"(
commands
silent
printf "zeroCount=%d\n", zeroCount
continue
end
continue
printf "comparisons=%d\n", $comparisons
)";
    const Debugged d =
        debug(programs::zeroesUnoptimised, "main.cpp:" + std::to_string(scanStart), commands);
    ASSERT_TRUE(d.debugger.exited && d.debugger.status == 0) << "gdb: " << d.debugger;

    const std::string count = std::to_string(GetParam().zeroes.size());
    EXPECT_NE(d.debugger.out.find("zeroCount=" + count + "\n"), std::string::npos)
        << d.debugger.out;
    EXPECT_NE(d.debugger.out.find("comparisons=24\n"), std::string::npos) << d.debugger.out;
    if (d.capturesProgramOutput) {
        EXPECT_TRUE(ended(d.program, {0, words + count, ""}));
    } else {
        // winedbg gives the program no standard output of ours (it has none,
        // so it ends in status 1); it must still run to its end.
        EXPECT_TRUE(d.program.exited) << d.program;
    }
}

const std::vector<ScanCase> tables = {
    {"NoZero", {}},
    {"FirstElement", {{0, 0, 0}}},
    {"LastElement", {{1, 2, 3}}},
    {"Scattered", {{0, 1, 2}, {1, 0, 0}, {1, 2, 1}, {0, 2, 3}}},
    {"Every", everyCell()},
};
INSTANTIATE_TEST_SUITE_P(Table, Scan, ::testing::ValuesIn(tables), byName);

#ifndef _WIN32
// The failure path needs no memory: once the write to a full device has failed,
// every allocation fails, as when memory has run out, the program asks for
// none, and the run still ends in status 1 with the one line, which names a
// reason only where there is one. Only the C library's strerror may ask (glibc
// 2.41's looks for a translation of the reason), and it must do without.

struct FailurePathCase {
    const char* name;
    const char* atFailure;  // debugger commands at the failure branch
    Expected expected;
};

class FailurePath : public ::testing::TestWithParam<FailurePathCase> {};

// The number after "name=" on the debugger's output, or -1 if it printed none.
int printed(const std::string& debuggerOut, const std::string& name)
{
    const auto at = debuggerOut.find(name + "=");
    return at == std::string::npos ? -1 : std::stoi(debuggerOut.substr(at + name.size() + 1));
}

TEST_P(FailurePath, HoldsWhenNoMemoryIsLeft)
{
    if (!programs::runtime.empty()) {
        GTEST_SKIP() << "no debugger here runs a WebAssembly module under " << programs::runtime;
    }
    if (!fs::exists(programs::gdb)) {
        GTEST_SKIP() << "no gdb here (Debian: gdb, or gdb-multiarch for another architecture)";
    }
    const int failureBranch = sourceLine("if (failed)");
    ASSERT_GT(failureBranch, 0) << "no failure branch in " << programs::source;

    std::string commands = std::string("delete\n") + GetParam().atFailure + "set $refused = 0\n";
    for (const char* allocator : {"malloc", "calloc", "realloc"}) {
        commands += std::string("break ") + allocator + R"(
commands
silent
if !$_any_caller_matches(".*strerror", 16)
set $refused = $refused + 1
end
return (void *) 0
continue
end
)";
    }
    commands += "continue\nprintf \"refused=%d\\n\", $refused\n";
    const Debugged d = debug(programs::zeroesUnoptimised,
                             "main.cpp:" + std::to_string(failureBranch), commands, Out::DevFull);
    ASSERT_TRUE(d.debugger.exited && d.debugger.status == 0) << "gdb: " << d.debugger;
    EXPECT_TRUE(ended(d.program, GetParam().expected)) << d.debugger.out;
    EXPECT_EQ(printed(d.debugger.out, "refused"), 0)
        << "allocations the program asked for on the failure path, refused; gdb: "
        << d.debugger.out;
}

const FailurePathCase failurePaths[] = {
    {"WriteFailed", "", failure(ENOSPC)},
    // With errno 0 the line names no reason, which strerror would give as "Success".
    {"NoSystemError",
     "set var *(int *) __errno_location() = 0\n",
     {1, "", programs::writeError + lineEnd}},
};
INSTANTIATE_TEST_SUITE_P(OnFullDevice, FailurePath, ::testing::ValuesIn(failurePaths), byName);
#endif

}  // namespace
