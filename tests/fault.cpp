// Starts a program with chosen system calls failing: installs a seccomp filter
// (built with libseccomp) that hands each named call on the named descriptor to
// this helper, which stays behind as the program's parent, answers those calls
// as the rules say, lets every other call through, and ends as the program
// ended.
//
//   fault [--report FILE] [--inject-nothing] RULE... -- PROGRAM [ARG...]
//   RULE is CALL:FD:ERRNO[:passes=BYTES][:times=N][:short=BYTES]
// (the options as fault.hpp's faultOptions lists them, for the tests too).
//
// CALL is write or close; ERRNO 0 makes the call return 0 without being
// carried out. A write rule covers writev too, so that no write gets past it.
//   passes=BYTES a write of exactly BYTES bytes goes through (to later rules);
//   times=N     only the first N matching calls fail, the rest go through;
//   short=BYTES the first matching write is carried out in part, its first
//               BYTES bytes, and the failures begin with the next call.
// With --report, FILE gets a line for each rule,
//   RULE given=N changed=N through=N
// how many of the program's calls the rule was given, how many of those it
// changed (failed, carried out in part, or answered 0 without carrying out)
// and how many it let through (to later rules, or to the kernel), so that a
// caller can tell a fault that was applied from one that never was. If FILE
// cannot be written whole, the helper says so and exits 2.
// --inject-nothing lets every call through and still counts them (none
// changed): faults that never happen, for the check that the tests notice.
//
// Under an emulator this helper is built for and runs on the build machine, in
// front of the emulator, whose system calls on the descriptors are the
// program's own; the filter covers every architecture this machine's kernel
// runs programs of (i386 ones on x86-64), so that it holds for a program of the
// target run natively too. It exits with faultsRefusedStatus, saying why, where
// a filter cannot be installed.

#include "fault.hpp"

#include <poll.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zeroes_test::faultCall;
using zeroes_test::FaultOption;
using zeroes_test::faultOptions;

struct Rule : zeroes_test::FaultRule {
    std::string text;  // as given, for the report
    long given = 0;    // calls the rule was given
    long changed = 0;  // of those, calls it failed, carried out in part or answered 0
    long through = 0;  // of those, calls it let through
};

const std::vector<const char*>& callsOf(const Rule& rule)
{
    static const std::vector<const char*> writes{"write", "writev"};
    static const std::vector<const char*> closes{"close"};
    return rule.isWrite ? writes : closes;
}

// The number after the separator that text starts with, which it moves past;
// false unless there is one there, from 0 to max.
bool number(const char*& text, char separator, long max, long& value)
{
    if (*text != separator) {
        return false;
    }
    const char* digits = text + 1;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(digits, &end, 10);
    if (end == digits || errno != 0 || value < 0 || value > max) {
        return false;
    }
    text = end;
    return true;
}

bool parse(const char* text, Rule& rule)
{
    const char* at = std::strchr(text, ':');
    if (at == nullptr) {
        return false;
    }
    const std::string_view name(text, static_cast<std::size_t>(at - text));
    rule.isWrite = name == faultCall(true);
    long fd = 0;
    long error = 0;
    if ((!rule.isWrite && name != faultCall(false)) || !number(at, ':', INT_MAX, fd)
        || !number(at, ':', INT_MAX, error)) {
        return false;
    }
    rule.text = text;
    rule.fd = static_cast<int>(fd);
    rule.error = static_cast<int>(error);
    while (*at != '\0') {
        const char* equals = std::strchr(at, '=');
        if (*at != ':' || equals == nullptr) {
            return false;
        }
        const std::string_view key(at + 1, static_cast<std::size_t>(equals - at - 1));
        const auto* known =
            std::find_if(faultOptions.begin(), faultOptions.end(), [&](const FaultOption& o) {
                return key == o.name && (rule.isWrite || !o.writeOnly);
            });
        at = equals;
        if (known == faultOptions.end() || !number(at, '=', LONG_MAX, rule.*known->field)) {
            return false;
        }
    }
    return true;
}

// The filter: each call a rule names, on its descriptor, goes to the helper;
// everything else is allowed. Null, with errno, where it cannot be made.
scmp_filter_ctx filterFor(const std::vector<Rule>& rules)
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (ctx == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
#if defined(__x86_64__)
    // An x86-64 kernel runs i386 programs natively. (EEXIST: already there.)
    if (const int rc = seccomp_arch_add(ctx, SCMP_ARCH_X86); rc != 0 && rc != -EEXIST) {
        seccomp_release(ctx);
        errno = -rc;
        return nullptr;
    }
#endif
    for (const Rule& rule : rules) {
        const scmp_arg_cmp onTheRulesFd{0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(rule.fd), 0};
        for (const char* call : callsOf(rule)) {
            const int rc = seccomp_rule_add_array(
                ctx, SCMP_ACT_NOTIFY, seccomp_syscall_resolve_name(call), 1, &onTheRulesFd);
            if (rc != 0 && rc != -EEXIST) {
                seccomp_release(ctx);
                errno = -rc;
                return nullptr;
            }
        }
    }
    return ctx;
}

// The name of a call the filter handed over, in its own architecture's numbering.
std::string callName(const seccomp_notif& req)
{
    // libseccomp's copy, which it leaves to free().
    const std::unique_ptr<char, decltype(&std::free)> name(
        seccomp_syscall_resolve_num_arch(req.data.arch, req.data.nr), &std::free);
    return name != nullptr ? name.get() : "";
}

// Carries out a write of the program's in part: its first bytes, on the
// program's own descriptor. Returns the count written, or -errno.
long writeInPart(int pidfd, const seccomp_notif& req, std::uint64_t bytes)
{
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, req.data.args[2]));
    std::vector<char> data(size);
    iovec local{data.data(), data.size()};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(req.data.args[1])), size};
    if (::process_vm_readv(static_cast<pid_t>(req.pid), &local, 1, &remote, 1, 0)
        != static_cast<ssize_t>(size)) {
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

// The rule that decides a call: the first that names it and its descriptor,
// but for a write of a size a rule lets through, which goes on to the next.
Rule* ruleFor(std::vector<Rule>& rules, const seccomp_notif& req, const std::string& call)
{
    for (Rule& rule : rules) {
        const auto& calls = callsOf(rule);
        if (std::find(calls.begin(), calls.end(), call) == calls.end()
            || req.data.args[0] != static_cast<std::uint64_t>(rule.fd)) {
            continue;
        }
        ++rule.given;
        if (call == "write" && rule.passes >= 0
            && req.data.args[2] == static_cast<std::uint64_t>(rule.passes)) {
            ++rule.through;
            continue;
        }
        return &rule;
    }
    return nullptr;
}

// Decides a call the filter handed over: the rule's first write in part, then
// its failures, then the rest through; with injectNothing, every call through.
void answer(std::vector<Rule>& rules, bool injectNothing, int pidfd, int listener,
            const seccomp_notif& req, seccomp_notif_resp& resp)
{
    const std::string call = callName(req);
    Rule* rule = ruleFor(rules, req, call);
    resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    if (rule == nullptr) {
        return;
    }
    if (injectNothing) {
        ++rule->through;
        return;
    }
    long n = rule->changed;
    if (rule->shortBytes >= 0) {
        if (n == 0 && call == "write") {
            const long written =
                writeInPart(pidfd, req, static_cast<std::uint64_t>(rule->shortBytes));
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &req.id) == 0) {
                ++rule->changed;
                resp.flags = 0;
                resp.val = written < 0 ? -1 : written;
                resp.error = written < 0 ? static_cast<int>(written) : 0;
            }
            return;
        }
        --n;
    }
    if (rule->times < 0 || n < rule->times) {
        ++rule->changed;
        resp.flags = 0;
        resp.val = 0;
        resp.error = -rule->error;
    } else {
        ++rule->through;
    }
}

// Answers the calls the filter hands over until the program has ended; returns
// its wait status. (The listener is this process's only tie to the filter, so
// it speaks to it with the kernel's own requests.)
int supervise(pid_t child, int listener, std::vector<Rule>& rules, bool injectNothing)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    for (bool running = pidfd >= 0; running;) {
        std::array<pollfd, 2> fds{{{listener, POLLIN, 0}, {pidfd, POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            running = errno == EINTR;
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            seccomp_notif req{};
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) == 0) {
                seccomp_notif_resp resp{};
                resp.id = req.id;
                answer(rules, injectNothing, pidfd, listener, req, resp);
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
        sigset_t all;
        sigfillset(&all);
        if (std::signal(WTERMSIG(status), SIG_DFL) == SIG_ERR
            || ::sigprocmask(SIG_UNBLOCK, &all, nullptr) != 0
            || std::raise(WTERMSIG(status)) != 0) {
            std::perror("fault: ending by the program's signal");
        }
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

bool sendFd(int socket, int fd)
{
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof fd)> control{};
    msghdr msg{};
    msg.msg_iov = &data;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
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
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr msg{};
    msg.msg_iov = &data;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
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

[[noreturn]] void refuse(const char* why)
{
    std::fprintf(stderr, "fault: cannot install a seccomp filter here: %s\n", why);
    std::exit(zeroes_test::faultsRefusedStatus);
}

// In the child: installs the filter, passes its listener up, becomes the program.
[[noreturn]] void startProgram(const std::vector<Rule>& rules, int socket, char** program)
{
    // Ends with the helper, so that a deadline's kill reaches it too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    scmp_filter_ctx ctx = filterFor(rules);
    if (ctx == nullptr) {
        refuse(std::strerror(errno));
    }
    if (const int rc = seccomp_load(ctx); rc != 0) {
        refuse(std::strerror(-rc));
    }
    const int listener = seccomp_notify_fd(ctx);
    if (listener < 0 || !sendFd(socket, listener)) {
        std::perror("fault: sending the filter's listener");
        std::exit(2);
    }
    ::close(listener);
    seccomp_release(ctx);
    ::execv(program[0], program);
    std::fprintf(stderr, "fault: cannot execute %s: %s\n", program[0], std::strerror(errno));
    std::exit(127);
}

// Writes the report; false if it could not be written whole.
bool writeReport(const char* path, const std::vector<Rule>& rules)
{
    std::ofstream report(path);
    for (const Rule& rule : rules) {
        report << rule.text << " given=" << rule.given << " changed=" << rule.changed
               << " through=" << rule.through << '\n';
    }
    report.close();
    return !report.fail();
}

}  // namespace

int main(int argc, char** argv)
{
    int i = 1;
    const char* reportPath = nullptr;
    bool injectNothing = false;
    for (bool options = true; options && i < argc;) {
        if (i + 1 < argc && std::strcmp(argv[i], "--report") == 0) {
            reportPath = argv[i + 1];
            i += 2;
        } else if (std::strcmp(argv[i], "--inject-nothing") == 0) {
            injectNothing = true;
            ++i;
        } else {
            options = false;
        }
    }
    std::vector<Rule> rules;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        Rule rule;
        if (!parse(argv[i], rule)) {
            std::fprintf(stderr, "fault: bad rule %s\n", argv[i]);
            return 2;
        }
        rules.push_back(rule);
    }
    if (i + 1 >= argc) {
        std::fputs("usage: fault [--report FILE] [--inject-nothing] CALL:FD:ERRNO", stderr);
        for (const FaultOption& o : faultOptions) {
            std::fprintf(stderr, "[:%s=%s]", o.name, o.value);
        }
        std::fputs("... -- PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    std::array<int, 2> sockets{};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets.data()) != 0) {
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
        startProgram(rules, sockets[1], argv + i + 1);
    }
    ::close(sockets[1]);
    const int listener = receiveFd(sockets[0]);
    ::close(sockets[0]);
    int status = 0;
    if (listener < 0) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        status = supervise(child, listener, rules, injectNothing);
        if (reportPath != nullptr && !writeReport(reportPath, rules)) {
            std::fprintf(stderr, "fault: cannot write the report %s: %s\n", reportPath,
                         std::strerror(errno));
            return 2;
        }
    }
    endAs(status);
}
