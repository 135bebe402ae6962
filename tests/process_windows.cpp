// The process runner for Windows: CreateProcessW with inheritable handles for
// the child's standard streams (pipes, files, NUL, a read-only handle, an
// invalid or a NULL handle), and a thread for each pipe it reads.

#include "process.hpp"

#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zeroes_test {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& what)
{
    throw std::runtime_error(what + ": error " + std::to_string(::GetLastError()));
}

std::wstring wide(const std::string& s)
{
    // MultiByteToWideChar treats a length of zero as an error, so empty text never reaches it.
    if (s.empty()) {
        return {};
    }
    // The first call only measures and the second converts. The length is passed explicitly, so no
    // terminator is counted and w has exactly n characters.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// A path of the build machine as Wine sees it: its root is drive Z:.
std::wstring native(const std::string& path)
{
    std::wstring w = wide(path);
    // Only a path that starts with a slash is changed: /tmp/a becomes Z:\tmp\a. Anything else, a
    // Windows path included, is returned as it was.
    if (!w.empty() && w.front() == L'/') {
        for (wchar_t& c : w) {
            c = c == L'/' ? L'\\' : c;
        }
        w.insert(0, L"Z:");
    }
    return w;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& arg)
{
    // An empty argument must still be quoted, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring q = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        // Backslashes are held back until the next character shows whether they need doubling. For
        // a\"b one is pending at the quote, so three are written before it and the parser reads
        // back one backslash and a literal quote.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        q.push_back(c);
    }
    q.append(2 * backslashes, L'\\');
    q.push_back(L'"');
    return q;
}

// Owns one handle.
class Handle {
public:
    Handle() = default;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE where other calls use NULL. Folding both
    // into null lets one test for emptiness serve, and means this class cannot carry the invalid
    // handle on purpose.
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        // The handle held before moves into other and is closed when other is destroyed, which for
        // a temporary is at the end of the statement.
        std::swap(h_, other.h_);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    [[nodiscard]] HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset()
    {
        if (h_ != nullptr) {
            ::CloseHandle(h_);
        }
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// A pipe, one end of it inheritable by the child.
struct Pipe {
    Handle read, write;
};

// Both ends are created inheritable, then the flag is taken off the one the child must not get. A
// child that inherited the writing end of its own input would never see that input end.
Pipe makePipe(bool childReads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (::CreatePipe(&r, &w, &inherit, 0) == 0) {
        die("CreatePipe");
    }
    // The test's own end stays with the test.
    ::SetHandleInformation(childReads ? w : r, HANDLE_FLAG_INHERIT, 0);
    return {Handle(r), Handle(w)};
}

// The handle is inheritable so that it can be given to the child. Sharing includes deletion
// because a file opened with delete-on-close can be opened a second time only if that is allowed.
Handle openFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle h(::CreateFileW(path.c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           disposition, flags, nullptr));
    if (!h) {
        die("CreateFileW");
    }
    return h;
}

std::string readAll(HANDLE h)
{
    std::string text;
    std::array<char, 4096> chunk{};
    DWORD n = 0;
    // A pipe ends with a failing ReadFile once its last writer is closed, a file with a successful
    // read of zero bytes; both stop the loop.
    while (::ReadFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr) != 0
           && n > 0) {
        text.append(chunk.data(), n);
    }
    return text;
}

// Reads a handle to its end on a thread of its own.
class Reader {
public:
    explicit Reader(HANDLE h) : thread_([this, h] { text_ = readAll(h); }) {}
    std::string finish()
    {
        // Joining first makes text_ complete and readable without a lock. It must happen before
        // the Reader is destroyed, since destroying a joinable std::thread ends the program.
        thread_.join();
        return text_;
    }

private:
    // Declared before thread_ so that it is constructed before the thread starts to write to it.
    std::string text_;
    std::thread thread_;
};

}  // namespace

// The child's standard streams as handles to give it, the test's ends of them,
// and the process once started.
struct Running {
    explicit Running(const Options& o);
    void setIn(In how);
    void setOut(Out how);

    // These are borrowed: the pipes and files below own the handles and must outlive the start of
    // the child. Null stands for a closed stream.
    HANDLE in = nullptr, out = nullptr, err = nullptr;  // what the child is given
    Pipe inPipe, outPipe, errPipe;
    Handle outFile, inFile;
    Handle outReadBack;  // for a read-only standard output, the test's own handle to the file
    Handle process;
};

Running::Running(const Options& o)
{
    setIn(o.in);
    setOut(o.out);
    if (o.err == Err::Pipe) {
        errPipe = makePipe(false);
        err = errPipe.write.get();
    }
}

void Running::setIn(In how)
{
    switch (how) {
    case In::SilentPipe:
    case In::PendingPipe:
        inPipe = makePipe(true);
        // Nobody reads the pipe yet, so the text has to fit in its buffer or this write would
        // block.
        if (how == In::PendingPipe) {
            DWORD n = 0;
            if (::WriteFile(inPipe.write.get(), pendingInput.data(),
                            static_cast<DWORD>(pendingInput.size()), &n, nullptr)
                == 0) {
                die("WriteFile");
            }
        }
        in = inPipe.read.get();
        break;
    case In::Closed: in = nullptr; break;
    case In::DevNull:
        inFile = openFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
        in = inFile.get();
        break;
    case In::Terminal: throw std::invalid_argument("no terminals on Windows");
    }
}

void Running::setOut(Out how)
{
    switch (how) {
    case Out::Pipe:
    case Out::BrokenPipe:
        outPipe = makePipe(false);
        out = outPipe.write.get();
        // The reader is closed before the child starts, so already its first write finds the pipe
        // broken.
        if (how == Out::BrokenPipe) {
            outPipe.read.reset();
        }
        break;
    case Out::File:
    case Out::ReadOnlyFile: {
        const fs::path path =
            fs::temp_directory_path() / ("zeroes-out." + std::to_string(std::random_device()()));
        // CREATE_NEW fails if the name is taken instead of reusing a file. Delete-on-close removes
        // the file when its last handle is closed, so no cleanup step follows.
        outFile = openFile(path.wstring(), GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
        if (how == Out::ReadOnlyFile) {
            // The child gets a second handle to the file, for reading only.
            outReadBack = std::move(outFile);
            outFile = openFile(path.wstring(), GENERIC_READ, OPEN_EXISTING);
        }
        out = outFile.get();
        break;
    }
    case Out::DevNull:
    case Out::DevFull:
        outFile =
            openFile(how == Out::DevNull ? L"NUL" : L"Z:\\dev\\full", GENERIC_WRITE, OPEN_EXISTING);
        out = outFile.get();
        break;
    case Out::Closed: out = nullptr; break;
    case Out::InvalidHandle: out = INVALID_HANDLE_VALUE; break;
    case Out::Terminal:
    case Out::FullPipe: throw std::invalid_argument("no such standard output on Windows");
    }
}

Child::Child(Options o) : options_(std::move(o)), running_(std::make_unique<Running>(options_))
{
    Running& s = *running_;
    const std::vector<std::string> args =
        options_.argv.value_or(std::vector<std::string>{options_.exe});
    std::wstring line;
    // Windows takes one command line, not an array: the arguments zeroes and "a b" become zeroes
    // "a b". The program to start is passed separately, so argv[0] may differ from it.
    for (const std::string& a : args) {
        line += (line.empty() ? L"" : L" ") + quoted(wide(a));
    }
    std::wstring environment;
    // Each variable ends in a null and one more ends the block, so A=1 is followed by two. An
    // empty list has no variable to supply the first null, hence the extra one below.
    if (options_.env) {
        for (const std::string& var : *options_.env) {
            environment += wide(var) + L'\0';
        }
        environment += L'\0';
        if (options_.env->empty()) {
            environment += L'\0';
        }
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With this flag the three handles are taken as they are, null and invalid ones included.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = s.in;
    startup.hStdOutput = s.out;
    startup.hStdError = s.err;
    PROCESS_INFORMATION info{};
    const std::wstring exe = native(options_.exe);
    // Handle inheritance must be on for the child to get its streams. The line is passed as a
    // writable buffer because CreateProcessW may modify it, and the Unicode flag matches the wide
    // environment block.
    if (::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS,
                         options_.env ? environment.data() : nullptr, nullptr, &startup, &info)
        == 0) {
        die("CreateProcessW " + options_.exe);
    }
    ::CloseHandle(info.hThread);
    s.process = Handle(info.hProcess);
    // The child holds its own copies now; the test's must close for the
    // readers to see the end.
    s.outPipe.write.reset();
    s.errPipe.write.reset();
}

Child::~Child()
{
    // wait() clears this handle, so only a child that was never waited for is killed here.
    if (running_->process) {
        ::TerminateProcess(running_->process.get(), 1);
        ::WaitForSingleObject(running_->process.get(), INFINITE);
    }
}

Result Child::wait()
{
    Running& s = *running_;
    Result r;
    // The readers start before the wait for the process: a child that writes more than a pipe
    // holds would otherwise block until the deadline. A broken pipe has no reading end here and
    // gets no reader.
    std::unique_ptr<Reader> out =
        s.outPipe.read ? std::make_unique<Reader>(s.outPipe.read.get()) : nullptr;
    std::unique_ptr<Reader> err =
        s.errPipe.read ? std::make_unique<Reader>(s.errPipe.read.get()) : nullptr;
    const auto millis = static_cast<DWORD>(options_.deadline.count());
    if (::WaitForSingleObject(s.process.get(), millis) == WAIT_TIMEOUT) {
        r.timedOut = true;
        ::TerminateProcess(s.process.get(), 1);
        ::WaitForSingleObject(s.process.get(), INFINITE);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(s.process.get(), &code);
    // The process has ended, so the handle is dropped to keep the destructor from terminating it
    // again.
    s.process.reset();
    // There are no signals to report here, so a child killed at the deadline also counts as
    // exited, with status 1; timedOut tells the two apart.
    r.exited = true;
    r.status = static_cast<int>(code);
    if (out) {
        // This returns once every copy of the pipe's writing end is closed.
        r.out = out->finish();
    }
    if (err) {
        r.err = err->finish();
    }
    if (options_.out == Out::File || options_.out == Out::ReadOnlyFile) {
        // An inherited handle shares its file position with the test's, so after the child's
        // writes it stands at their end and must be rewound before reading.
        HANDLE file = s.outReadBack ? s.outReadBack.get() : s.outFile.get();
        ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        r.out = readAll(file);
    }
    if (options_.in == In::PendingPipe) {
        // The test's writing end has to close first, or reading would wait forever once the
        // leftover input is used up.
        s.inPipe.write.reset();
        r.leftOnStdin = readAll(s.inPipe.read.get());
    }
    return r;
}

}  // namespace zeroes_test
