// Runs a program under gdb: natively, in the debugging stub of the emulator
// (qemu-aarch64 -g), or, on Windows under Wine, in winedbg's gdb server.

#include "debugger.hpp"

#ifdef _WIN32
#include <winsock2.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zeroes_test {

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the program's exit looks like on the debugger's output: the last line
// of the script prints it.
constexpr const char* exitTag = "zeroes-debug: ";

// A signal that would end the program ends it, rather than stopping it for the debugger.
constexpr const char* prologue = R"(set pagination off
set confirm off
handle SIGABRT SIGSEGV SIGBUS SIGILL SIGFPE SIGPIPE nostop noprint pass
)";

constexpr const char* epilogue = R"(
if !$_isvoid($_exitcode)
  printf "zeroes-debug: exit %d\n", $_exitcode
else
  if !$_isvoid($_exitsignal)
    printf "zeroes-debug: signal %d\n", $_exitsignal
  else
    printf "zeroes-debug: running\n"
  end
end
)";

void readExit(const std::string& debuggerOut, Result& program)
{
    const auto at = debuggerOut.rfind(exitTag);
    if (at == std::string::npos) {
        return;
    }
    std::string how;
    int value = -1;
    std::istringstream(debuggerOut.substr(at + std::char_traits<char>::length(exitTag))) >> how
        >> value;
    program.exited = how == "exit";
    program.status = program.exited ? value : -1;
    program.signal = how == "signal" ? value : 0;
}

}  // namespace

#ifdef _WIN32

namespace {

// A TCP port nobody listens on now.
std::string freePort()
{
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof addr;
    const bool bound = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), size) == 0
                       && ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &size) == 0;
    ::closesocket(sock);
    if (!bound) {
        throw std::runtime_error("debug: no free TCP port");
    }
    return std::to_string(ntohs(addr.sin_port));
}

}  // namespace

// Under Wine: winedbg runs the program as a gdb server, and gdb-multiarch, a
// program of the build machine, started through its shell, attaches to it.
// The program's standard streams are winedbg's to give, so the program's
// output is not collected.
Debugged debug(const std::string& program, const std::string& stopAt, const std::string& commands,
               Out out)
{
    if (out != Out::File) {
        throw std::invalid_argument("debug: under winedbg the program's output is its own");
    }
    // On drive Z:, the build machine's root, where its shell finds the files too.
    const TempDir dir("Z:\\tmp");
    const std::string unixDir = "/tmp/" + dir.path().filename().string();
    // By address, as freePort binds it: a minimal system may have no
    // /etc/hosts, and then no name for it.
    const std::string port = freePort();
    std::ofstream(dir.path() / "commands.gdb")
        << prologue << "target remote 127.0.0.1:" << port << "\nbreak " << stopAt << "\ncontinue\n"
        << commands << epilogue;

    std::string windowsPath = "Z:" + program;
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    Options o = hostProgram(R"(C:\windows\system32\winedbg.exe)",
                            {"--gdb", "--no-start", "--port", port, windowsPath});
    o.in = In::DevNull;
    o.deadline = std::chrono::seconds(60);
    Child stub(std::move(o));

    // The debugger attaches once the stub listens (state 0A in /proc/net/tcp).
    std::ostringstream hex;
    hex << std::uppercase << std::hex << std::setw(4) << std::setfill('0') << std::stoul(port);
    // Wine cannot wait for a program of the build machine, so its shell says
    // when gdb has ended by the status file it renames into place.
    const std::string shell = "until grep -q ':" + hex.str()
                              + " 00000000:0000 0A' /proc/net/tcp; do sleep 0.05; done; "
                              + programs::gdb + " -batch -nx -x " + unixDir + "/commands.gdb "
                              + program + " >" + unixDir + "/gdb.out 2>&1; echo $? >" + unixDir
                              + "/gdb.new; mv " + unixDir + "/gdb.new " + unixDir + "/gdb.status";
    Options sh = hostProgram("Z:\\bin\\sh", {"-c", shell});
    sh.in = In::DevNull;
    sh.out = Out::DevNull;
    Child gdb(std::move(sh));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir.path() / "gdb.status") && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    Debugged d;
    d.capturesProgramOutput = false;
    d.debugger.timedOut = !fs::exists(dir.path() / "gdb.status");
    d.debugger.out = contents(dir.path() / "gdb.out");
    std::istringstream status(contents(dir.path() / "gdb.status"));
    d.debugger.exited = static_cast<bool>(status >> d.debugger.status);
    stub.wait();
    readExit(d.debugger.out, d.program);
    return d;
}

#else

Debugged debug(const std::string& program, const std::string& stopAt, const std::string& commands,
               Out out)
{
    if (out != Out::File && out != Out::DevFull) {
        throw std::invalid_argument("debug: the program's standard output is a File or DevFull");
    }
    const TempDir dir;
    const fs::path outFile = out == Out::DevFull ? fs::path("/dev/full") : dir.path() / "stdout";
    const fs::path errFile = dir.path() / "stderr";
    const fs::path socket = dir.path() / "gdb.socket";
    const fs::path script = dir.path() / "commands.gdb";
    std::unique_ptr<Child> stub;
    std::string start;
    if (emulated()) {
        Options o = hostProgram(programs::emulator.front(), {});
        o.argv->insert(o.argv->end(), programs::emulator.begin() + 1, programs::emulator.end());
        o.argv->insert(o.argv->end(), {"-g", socket.string(), program});
        o.in = In::DevNull;
        o.out = out;
        o.deadline = std::chrono::seconds(60);
        stub = std::make_unique<Child>(std::move(o));
        // The debugger can attach once the stub listens.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(socket) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        start = "target remote " + socket.string() + "\nbreak " + stopAt + "\ncontinue\n";
    } else {
        start = "break " + stopAt + "\nrun > " + outFile.string() + " 2> " + errFile.string()
                + " < /dev/null\n";
    }
    std::ofstream(script) << prologue << start << commands << epilogue;

    Options o = hostProgram(programs::gdb, {"-batch", "-nx", "-x", script.string(), program});
    o.in = In::DevNull;
    o.deadline = std::chrono::seconds(60);
    Debugged d;
    d.debugger = run(std::move(o));
    if (stub) {
        if (d.debugger.exited) {
            d.program = stub->wait();
        }
    } else {
        readExit(d.debugger.out, d.program);
        if (out == Out::File) {
            d.program.out = contents(outFile);
        }
        d.program.err = contents(errFile);
    }
    return d;
}

#endif

}  // namespace zeroes_test
