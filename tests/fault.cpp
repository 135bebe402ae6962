// Starts a program with chosen system calls failing: installs a seccomp filter
// that makes each named call on the named descriptor fail with the given error
// (0 makes it succeed without being carried out), then executes the program.
// Every other call is left alone.
//
//   fault CALL:FD:ERRNO[:COUNT]... -- PROGRAM [ARG...]
//
// CALL is write or close. With COUNT, a write fails only when its byte count is
// not COUNT. A write rule fails every writev to the descriptor too, so that no
// write gets past it.
// Exits 77, saying why, where filters cannot be installed (an emulator, a kernel
// without seccomp, an architecture this file does not know).

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int refused = 77;

#if defined(__x86_64__)
constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t arch = 0;
#endif

struct Rule {
    bool write = false;  // write and writev; otherwise close
    std::uint32_t fd = 0;
    std::uint32_t error = 0;
    bool exceptCount = false;
    std::uint32_t count = 0;
};

// Offsets of the low and high halves of a system call argument in seccomp_data.
constexpr std::uint32_t argLow(std::uint32_t i)
{
    const auto at = static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * i);
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? at : at + 4;
}

constexpr std::uint32_t argHigh(std::uint32_t i)
{
    return argLow(i) ^ 4;
}

sock_filter statement(std::uint16_t code, std::uint32_t k)
{
    return BPF_STMT(code, k);
}

sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t ifTrue, std::uint8_t ifFalse)
{
    return BPF_JUMP(code, k, ifTrue, ifFalse);
}

// Appends the test of one call of a rule: falls through to the next rule's
// code when the call is not matched, returns the error when it is.
// With checkCount, a call whose third argument is the rule's count passes on.
void compile(std::vector<sock_filter>& prog, int call, const Rule& rule, bool checkCount)
{
    const std::uint32_t fail = SECCOMP_RET_ERRNO | (rule.error & SECCOMP_RET_DATA);
    // A test that fails jumps over what is left of this rule's code.
    const std::uint8_t countTests = checkCount ? 4 : 0;
    prog.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    prog.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0,
                        static_cast<std::uint8_t>(5 + countTests)));
    prog.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argLow(0)));
    prog.push_back(
        jump(BPF_JMP | BPF_JEQ | BPF_K, rule.fd, 0, static_cast<std::uint8_t>(3 + countTests)));
    prog.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argHigh(0)));
    prog.push_back(
        jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, static_cast<std::uint8_t>(1 + countTests)));
    if (checkCount) {
        // A write of exactly the allowed count passes on to the next rule.
        prog.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argLow(2)));
        prog.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, rule.count, 0, 2));
        prog.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argHigh(2)));
        prog.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
    }
    prog.push_back(statement(BPF_RET | BPF_K, fail));
}

bool parse(const char* text, Rule& rule)
{
    char name[16] = {};
    unsigned fd = 0;
    unsigned error = 0;
    unsigned count = 0;
    const int n = std::sscanf(text, "%15[a-z]:%u:%u:%u", name, &fd, &error, &count);
    if (n < 3) {
        return false;
    }
    if (std::strcmp(name, "write") != 0 && std::strcmp(name, "close") != 0) {
        return false;
    }
    rule.write = name[0] == 'w';
    rule.fd = fd;
    rule.error = error;
    rule.exceptCount = n == 4;
    rule.count = count;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Rule> rules;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        Rule rule;
        if (!parse(argv[i], rule)) {
            std::fprintf(stderr, "fault: bad rule %s\n", argv[i]);
            return 2;
        }
        rules.push_back(rule);
    }
    if (i + 1 >= argc) {
        std::fputs("usage: fault CALL:FD:ERRNO[:COUNT]... -- PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    if (arch == 0) {
        std::fputs("fault: seccomp filters are not set up for this architecture\n", stderr);
        return refused;
    }

    std::vector<sock_filter> prog;
    // System calls of another architecture's numbering are left alone.
    prog.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    prog.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0));
    prog.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    for (const Rule& rule : rules) {
        if (rule.write) {
            compile(prog, SYS_write, rule, rule.exceptCount);
            compile(prog, SYS_writev, rule, false);
        } else {
            compile(prog, SYS_close, rule, false);
        }
    }
    prog.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));

    const sock_fprog filter{static_cast<unsigned short>(prog.size()), prog.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        std::fprintf(stderr, "fault: cannot install a seccomp filter here: %s\n",
                     std::strerror(errno));
        return refused;
    }
    ::execv(argv[i + 1], argv + i + 1);
    std::fprintf(stderr, "fault: cannot execute %s: %s\n", argv[i + 1], std::strerror(errno));
    return 127;
}
