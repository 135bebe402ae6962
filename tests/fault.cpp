// Starts a program with chosen system calls failing: installs a seccomp filter
// that makes each named call on the named descriptor fail with the given
// error, then executes the program. Every other call is left alone.
//
//   fault RULE... -- PROGRAM [ARG...]
//   RULE is CALL:FD:ERRNO[:only=BYTES][:times=N][:short=BYTES]
//
// CALL is write or close; ERRNO 0 makes the call return 0 without being
// carried out. A write rule covers writev too, so that no write gets past it.
//   only=BYTES  a write of exactly BYTES bytes goes through (to later rules);
//   times=N     only the first N matching calls fail, the rest go through;
//   short=BYTES the first matching write is carried out in part, its first
//               BYTES bytes, and the failures begin with the next call.
// The last two need a count the filter cannot keep, so the filter hands those
// calls to this helper, which stays behind as the program's parent, answers
// them, and ends as the program ended.
//
// Under an emulator, this helper is built for and runs on the build machine,
// in front of the emulator, whose system calls on the descriptors are the
// program's own. It exits with faultsRefusedStatus, saying why, where a filter
// cannot be installed.

#include "fault.hpp"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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
    long onlySize = -1;    // a write of exactly this many bytes goes through
    long times = -1;       // how many matching calls fail; -1: every one
    long shortBytes = -1;  // the first matching write carries out only this many bytes
    long seen = 0;         // matching calls the helper has answered

    // Whether the filter hands the rule's calls to the helper.
    bool counted() const { return times >= 0 || shortBytes >= 0; }
};

// A filter program whose jumps name their targets by label. The targets are
// resolved once, when the program is complete, as in the kernel's own seccomp
// samples, so that no jump offset is counted by hand.
class Program {
public:
    using Label = std::size_t;
    static constexpr Label next = ~Label{0};  // the instruction after the jump

    Label label()
    {
        labels_.push_back(unplaced);
        return labels_.size() - 1;
    }
    void place(Label l) { labels_[l] = code_.size(); }
    void load(std::uint32_t offset) { code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
    void ret(std::uint32_t action) { code_.push_back(BPF_STMT(BPF_RET | BPF_K, action)); }
    // Goes to ifEqual when the loaded word equals k, to ifNot otherwise.
    void branch(std::uint32_t k, Label ifEqual, Label ifNot)
    {
        jumps_.push_back({code_.size(), ifEqual, ifNot});
        code_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k, 0, 0));
    }
    // The instructions with every jump's offsets filled in; false if a label
    // was never placed or lies behind its jump or out of a jump's reach.
    bool resolve(std::vector<sock_filter>& out) const
    {
        out = code_;
        for (const Jump& j : jumps_) {
            if (!offset(j.at, j.ifEqual, out[j.at].jt) || !offset(j.at, j.ifNot, out[j.at].jf)) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr std::size_t unplaced = ~std::size_t{0};
    struct Jump {
        std::size_t at;
        Label ifEqual, ifNot;
    };

    bool offset(std::size_t at, Label l, std::uint8_t& out) const
    {
        const std::size_t target = l == next ? at + 1 : labels_[l];
        if (target == unplaced || target <= at || target - at - 1 > 0xff) {
            return false;
        }
        out = static_cast<std::uint8_t>(target - at - 1);
        return true;
    }

    std::vector<sock_filter> code_;
    std::vector<std::size_t> labels_;
    std::vector<Jump> jumps_;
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

std::vector<int> callsOf(const Rule& rule)
{
    if (rule.write) {
        return {SYS_write, SYS_writev};
    }
    return {SYS_close};
}

// The filter: each call a rule matches returns its error, or goes to the
// helper when the rule keeps a count; everything else is allowed.
bool compile(const std::vector<Rule>& rules, std::vector<sock_filter>& out)
{
    Program p;
    const Program::Label allow = p.label();
    // System calls of another architecture's numbering are left alone.
    p.load(offsetof(seccomp_data, arch));
    p.branch(arch, Program::next, allow);
    for (const Rule& rule : rules) {
        const std::uint32_t action = rule.counted()
                                         ? SECCOMP_RET_USER_NOTIF
                                         : SECCOMP_RET_ERRNO | (rule.error & SECCOMP_RET_DATA);
        for (const int call : callsOf(rule)) {
            const Program::Label nextRule = p.label();
            p.load(offsetof(seccomp_data, nr));
            p.branch(static_cast<std::uint32_t>(call), Program::next, nextRule);
            p.load(argLow(0));
            p.branch(rule.fd, Program::next, nextRule);
            p.load(argHigh(0));
            p.branch(0, Program::next, nextRule);
            if (call == SYS_write && rule.onlySize >= 0) {
                const Program::Label act = p.label();
                p.load(argLow(2));
                p.branch(static_cast<std::uint32_t>(rule.onlySize), Program::next, act);
                p.load(argHigh(2));
                p.branch(0, nextRule, act);
                p.place(act);
            }
            p.ret(action);
            p.place(nextRule);
        }
    }
    p.place(allow);
    p.ret(SECCOMP_RET_ALLOW);
    return p.resolve(out);
}

bool parse(const char* text, Rule& rule)
{
    char name[16] = {};
    unsigned fd = 0;
    unsigned error = 0;
    int used = 0;
    if (std::sscanf(text, "%15[a-z]:%u:%u%n", name, &fd, &error, &used) != 3) {
        return false;
    }
    if (std::strcmp(name, "write") != 0 && std::strcmp(name, "close") != 0) {
        return false;
    }
    rule.write = name[0] == 'w';
    rule.fd = fd;
    rule.error = error;
    for (const char* option = text + used; *option != '\0';) {
        char key[16] = {};
        long value = 0;
        int length = 0;
        if (std::sscanf(option, ":%15[a-z]=%ld%n", key, &value, &length) != 2 || value < 0) {
            return false;
        }
        if (std::strcmp(key, "only") == 0 && rule.write) {
            rule.onlySize = value;
        } else if (std::strcmp(key, "times") == 0) {
            rule.times = value;
        } else if (std::strcmp(key, "short") == 0 && rule.write) {
            rule.shortBytes = value;
        } else {
            return false;
        }
        option += length;
    }
    return true;
}

// The first rule that matches a call the filter handed over, as the filter matched it.
Rule* matching(std::vector<Rule>& rules, const seccomp_data& call)
{
    for (Rule& rule : rules) {
        const std::vector<int> calls = callsOf(rule);
        if (std::find(calls.begin(), calls.end(), call.nr) == calls.end()
            || call.args[0] != rule.fd) {
            continue;
        }
        if (call.nr == SYS_write && rule.onlySize >= 0
            && call.args[2] == static_cast<std::uint64_t>(rule.onlySize)) {
            continue;
        }
        return &rule;
    }
    return nullptr;
}

// Carries out a write of the program's in part: its first bytes, on the
// program's own descriptor. Returns the count written, or -errno.
long writeInPart(int pidfd, const seccomp_notif& req, std::size_t bytes)
{
    std::vector<char> data(std::min<std::size_t>(bytes, req.data.args[2]));
    iovec local{data.data(), data.size()};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the program's memory
    iovec remote{reinterpret_cast<void*>(req.data.args[1]), data.size()};
    if (::process_vm_readv(static_cast<pid_t>(req.pid), &local, 1, &remote, 1, 0)
        != static_cast<ssize_t>(data.size())) {
        return -EFAULT;
    }
    const int fd =
        static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, static_cast<int>(req.data.args[0]), 0));
    if (fd < 0) {
        return -errno;
    }
    const ssize_t n = ::write(fd, data.data(), data.size());
    const long result = n < 0 ? -errno : static_cast<long>(n);
    ::close(fd);
    return result;
}

// Decides a call the filter handed over: the rule's first write in part, then
// its failures, then the rest through.
void answer(std::vector<Rule>& rules, int pidfd, int listener, const seccomp_notif& req,
            seccomp_notif_resp& resp)
{
    Rule* rule = matching(rules, req.data);
    if (rule == nullptr) {
        resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        return;
    }
    long call = rule->seen++;
    if (rule->shortBytes >= 0) {
        if (call == 0 && req.data.nr == SYS_write) {
            const long n = writeInPart(pidfd, req, static_cast<std::size_t>(rule->shortBytes));
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &req.id) == 0) {
                resp.val = n < 0 ? -1 : n;
                resp.error = n < 0 ? static_cast<int>(n) : 0;
            }
            return;
        }
        --call;
    }
    if (rule->times < 0 || call < rule->times) {
        resp.error = -static_cast<int>(rule->error);
    } else {
        resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    }
}

// Answers the calls the filter hands over until the program has ended; returns its wait status.
int supervise(pid_t child, int listener, std::vector<Rule>& rules)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    for (bool running = pidfd >= 0; running;) {
        pollfd fds[] = {{listener, POLLIN, 0}, {pidfd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            running = errno == EINTR;
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            seccomp_notif req{};
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) == 0) {
                seccomp_notif_resp resp{};
                resp.id = req.id;
                answer(rules, pidfd, listener, req, resp);
                ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);  // fails if the call is gone
            }
        }
        running = (fds[1].revents & POLLIN) == 0 && (fds[0].revents & POLLNVAL) == 0;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Ends the helper as the program ended: with its exit status, or by its signal.
[[noreturn]] void endAs(int status)
{
    if (WIFSIGNALED(status)) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(WTERMSIG(status), SIG_DFL);
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
        std::raise(WTERMSIG(status));
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

bool sendFd(int socket, int fd)
{
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
    msghdr msg{};
    msg.msg_iov = &data;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof fd);
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    return ::sendmsg(socket, &msg, 0) == 1;
}

int receiveFd(int socket)
{
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &data;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC) != 1) {
        return -1;
    }
    const cmsghdr* c = CMSG_FIRSTHDR(&msg);
    if (c == nullptr || c->cmsg_type != SCM_RIGHTS) {
        return -1;
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    return fd;
}

// Installs the filter in this process; with a listener, returns its descriptor.
int install(const sock_fprog& filter, bool listener)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return -1;
    }
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                      listener ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0, &filter));
}

[[noreturn]] void refuse(const char* why)
{
    std::fprintf(stderr, "fault: cannot install a seccomp filter here: %s\n", why);
    std::exit(zeroes_test::faultsRefusedStatus);
}

[[noreturn]] void execute(char** argv)
{
    ::execv(argv[0], argv);
    std::fprintf(stderr, "fault: cannot execute %s: %s\n", argv[0], std::strerror(errno));
    std::exit(127);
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
        std::fputs("usage: fault CALL:FD:ERRNO[:only=BYTES][:times=N][:short=BYTES]... "
                   "-- PROGRAM [ARG...]\n",
                   stderr);
        return 2;
    }
    char** program = argv + i + 1;
    if (arch == 0) {
        refuse("the fault helper does not know this architecture");
    }
    std::vector<sock_filter> code;
    if (!compile(rules, code) || code.size() > BPF_MAXINSNS) {
        std::fputs("fault: too many rules for one filter\n", stderr);
        return 2;
    }
    const sock_fprog filter{static_cast<unsigned short>(code.size()), code.data()};

    if (std::none_of(rules.begin(), rules.end(), [](const Rule& r) { return r.counted(); })) {
        if (install(filter, false) != 0) {
            refuse(std::strerror(errno));
        }
        execute(program);
    }

    // The program installs the filter and passes its listener up; the helper answers.
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        std::perror("fault: socketpair");
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fault: fork");
        return 2;
    }
    if (child == 0) {
        ::close(sockets[0]);
        // Ends with the helper, so that a deadline's kill reaches it too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int listener = install(filter, true);
        if (listener < 0) {
            refuse(std::strerror(errno));
        }
        if (!sendFd(sockets[1], listener)) {
            std::perror("fault: sendmsg");
            std::exit(2);
        }
        ::close(listener);
        execute(program);
    }
    ::close(sockets[1]);
    const int listener = receiveFd(sockets[0]);
    ::close(sockets[0]);
    int status = 0;
    if (listener < 0) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        status = supervise(child, listener, rules);
    }
    endAs(status);
}
