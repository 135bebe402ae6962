// Runs a program one instruction at a time and prints the address of each
// instruction it executes, the first time it does, in the format of
// valgrind's lackey ("I  addr,1").
// It runs natively, so it sees the code a run really takes, where valgrind's
// synthetic machine (no vDSO, its own CPU identification) leads elsewhere.
//
//   step_trace PROGRAM [ARG...]      (standard input and output on /dev/null)

#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

namespace {

bool programCounter(pid_t pid, std::uint64_t& pc)
{
#if defined(__x86_64__)
    user_regs_struct regs{};
#elif defined(__aarch64__)
    user_pt_regs regs{};
#else
#error "step_trace knows the registers of x86-64 and 64-bit ARM only"
#endif
    iovec io{&regs, sizeof regs};
    if (::ptrace(PTRACE_GETREGSET, pid, NT_PRSTATUS, &io) != 0) {
        return false;
    }
#if defined(__x86_64__)
    pc = regs.rip;
#else
    pc = regs.pc;
#endif
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: step_trace PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    // The child stops with SIGTRAP once the new program is loaded.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        std::fprintf(stderr, "step_trace: cannot start %s\n", argv[1]);
        return 1;
    }
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t pc = 0;
    while (WIFSTOPPED(status) && programCounter(pid, pc)) {
        if (seen.insert(pc).second) {
            std::printf("I  %llx,1\n", static_cast<unsigned long long>(pc));
        }
        const auto sig =
            static_cast<std::intptr_t>(WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status));
        if (::ptrace(PTRACE_SINGLESTEP, pid, nullptr, reinterpret_cast<void*>(sig)) != 0
            || ::waitpid(pid, &status, 0) != pid) {
            break;
        }
    }
    if (WIFSTOPPED(status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
