#include "debugger.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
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

}  // namespace zeroes_test
