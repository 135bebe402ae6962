// Runs a program one instruction at a time and prints the address of each
// instruction it executes, the first time it does, in the format of
// valgrind's lackey ("I  addr,1"); then each run of bytes of its writable
// segments that differs at its exit from what it was at its start, as a store
// (" S addr,size").
// It runs natively, so it sees the code a run really takes and the data it
// really writes, where valgrind's synthetic machine (no vDSO, its own CPU
// identification) leads elsewhere.
//
//   step_trace PROGRAM [ARG...]      (standard input and output on /dev/null)

#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The address ranges of the program's writable segments, from its program headers.
std::vector<std::pair<std::uint64_t, std::uint64_t>> writableSegments(const char* path)
{
    std::ifstream elf(path, std::ios::binary);
    Elf64_Ehdr header{};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    if (!elf.read(reinterpret_cast<char*>(&header), sizeof header)
        || header.e_ident[EI_CLASS] != ELFCLASS64) {
        return ranges;
    }
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr ph{};
        elf.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof ph));
        if (elf.read(reinterpret_cast<char*>(&ph), sizeof ph) && ph.p_type == PT_LOAD
            && (ph.p_flags & PF_W) != 0) {
            ranges.emplace_back(ph.p_vaddr, ph.p_vaddr + ph.p_memsz);
        }
    }
    return ranges;
}

std::string readMemory(pid_t pid, std::uint64_t from, std::uint64_t to)
{
    std::string bytes(to - from, '\0');
    iovec local{bytes.data(), bytes.size()};
    iovec remote{reinterpret_cast<void*>(from), bytes.size()};
    const ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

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

// Prints, as stores, each run of bytes of the segments that differs from what
// it was before.
void printWrites(pid_t pid, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& segments,
                 const std::vector<std::string>& before)
{
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string after = readMemory(pid, segments[i].first, segments[i].second);
        const std::size_t size = std::min(after.size(), before[i].size());
        for (std::size_t at = 0; at < size;) {
            if (after[at] == before[i][at]) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < size && after[end] != before[i][end]) {
                ++end;
            }
            std::printf(" S %llx,%zu\n", static_cast<unsigned long long>(segments[i].first) + at,
                        end - at);
            at = end;
        }
    }
}

// Starts the program traced, with standard input and output on /dev/null;
// returns its pid once it has stopped at its first instruction, or -1.
pid_t startTraced(char** argv, int& status)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // The child stops with SIGTRAP once the new program is loaded.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        return -1;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
    return pid;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: step_trace PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    int status = 0;
    const pid_t pid = startTraced(argv + 1, status);
    if (pid < 0) {
        std::fprintf(stderr, "step_trace: cannot start %s\n", argv[1]);
        return 1;
    }
    const auto segments = writableSegments(argv[1]);
    std::vector<std::string> before;
    before.reserve(segments.size());
    for (const auto& [from, to] : segments) {
        before.push_back(readMemory(pid, from, to));
    }
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t pc = 0;
    while (WIFSTOPPED(status) && programCounter(pid, pc)) {
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            // At its exit, before its memory goes: what start-up and main wrote.
            printWrites(pid, segments, before);
            ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            ::waitpid(pid, &status, 0);
            break;
        }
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
