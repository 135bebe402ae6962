// Times whole processes side by side: every round runs each command once, in
// an order drawn afresh each round, so that noise on a shared machine falls on
// all of them alike and no command always follows the same one. Every program
// is dropped from the page cache first, so that all of them are timed in the
// state exec's own loading leaves. Prints, per command, the median wall time
// in microseconds and its ratio to the first command's.
//
//   measure [--cold] ROUNDS LABEL [NAME=VALUE...] PROGRAM [ARG...] [-- LABEL ...]...
//
// Each NAME=VALUE before a command's program is added to its environment.
// With --cold every run starts cold: its program is dropped from the page
// cache right before it, and must then hold no page there (status 3 if one of
// them stays there from the start); the line of each command also gives the
// median of its runs' major faults and of the KiB they read from storage
// (ru_majflt, and ru_inblock's 512-byte blocks).

#include "page_cache.hpp"
#include "spawn.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string label;
    std::vector<std::string> env;  // the additions, NAME=VALUE
    std::vector<std::string> args;
    std::vector<double> micros;
    std::vector<double> majorFaults;
    std::vector<double> kibRead;
};

// The command's environment: this process's, with its additions in front.
std::vector<char*> environment(Command& c)
{
    std::vector<char*> env;
    for (auto& e : c.env) {
        env.push_back(e.data());
    }
    for (char** e = environ; *e != nullptr; ++e) {
        env.push_back(*e);
    }
    env.push_back(nullptr);
    return env;
}

// Runs c once with standard input and output on /dev/null, cold if asked;
// returns false if it failed.
bool runOnce(Command& c, const NullSpawner& spawner, bool cold)
{
    if (cold) {
        const char* program = c.args.front().c_str();
        if (!dropFromPageCache(program)) {
            return false;
        }
        const long resident = residentPages(program);
        if (resident != 0) {
            if (resident > 0) {
                std::fprintf(stderr, "measure: %s keeps %ld pages in the page cache once dropped\n",
                             program, resident);
            }
            return false;
        }
    }
    std::vector<char*> argv;
    for (auto& a : c.args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> env = environment(c);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawner.spawn(argv.data(), env.data());
    if (pid < 0) {
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return false;
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    c.micros.push_back(took.count());
    c.majorFaults.push_back(static_cast<double>(usage.ru_majflt));
    c.kibRead.push_back(static_cast<double>(usage.ru_inblock) / 2);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ROUNDS, or 0 if it is not a number from 1 to INT_MAX.
int roundsOf(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    const bool number = end != text && *end == '\0' && errno == 0;
    return number && n > 0 && n <= INT_MAX ? static_cast<int>(n) : 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The commands of the command line, "LABEL [NAME=VALUE...] PROGRAM [ARG...]"
// each, between "--"; empty, saying why, if it is not of that form.
std::vector<Command> parse(int argc, char** argv)
{
    std::vector<Command> commands;
    bool startsCommand = true;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            startsCommand = true;
        } else if (startsCommand) {
            commands.push_back({arg, {}, {}, {}, {}, {}});
            startsCommand = false;
        } else if (commands.back().args.empty() && arg.find('=') != std::string::npos) {
            commands.back().env.push_back(arg);
        } else {
            commands.back().args.push_back(arg);
        }
    }
    for (const Command& c : commands) {
        if (c.args.empty()) {
            std::fprintf(stderr, "measure: %s needs a program\n", c.label.c_str());
            return {};
        }
    }
    return commands;
}

// Runs every command once a round, in an order drawn afresh each round, after
// a tenth as many rounds of warm-up that are not kept.
bool measure(std::vector<Command>& commands, int rounds, bool cold)
{
    const NullSpawner spawner;
    const int warmup = std::max(rounds / 10, 1);
    std::vector<std::size_t> order(commands.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(std::random_device{}());
    bool ok = true;
    for (int round = 0; ok && round < warmup + rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t k = 0; ok && k < order.size(); ++k) {
            Command& c = commands[order[k]];
            ok = runOnce(c, spawner, cold);
            if (!ok) {
                std::fprintf(stderr, "measure: %s failed\n", c.label.c_str());
            } else if (round < warmup) {
                c.micros.pop_back();
                c.majorFaults.pop_back();
                c.kibRead.pop_back();
            }
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool cold = argc > 1 && std::strcmp(argv[1], "--cold") == 0;
    if (cold) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: measure [--cold] ROUNDS LABEL [NAME=VALUE...] PROGRAM [ARG...] "
                     "[-- LABEL ...]...\n");
        return 2;
    }
    const int rounds = roundsOf(argv[1]);
    std::vector<Command> commands = parse(argc, argv);
    if (rounds < 1 || commands.empty()) {
        std::fprintf(stderr, "measure: nothing to measure\n");
        return 2;
    }
    for (const Command& c : commands) {
        if (!dropFromPageCache(c.args.front().c_str())) {
            return 1;
        }
        // A file the cache keeps (on a tmpfs, say) cannot start cold: status 3.
        const long resident = cold ? residentPages(c.args.front().c_str()) : 0;
        if (resident != 0) {
            if (resident > 0) {
                std::fprintf(stderr, "measure: %s stays in the page cache once dropped\n",
                             c.args.front().c_str());
            }
            return resident > 0 ? 3 : 1;
        }
    }
    if (!measure(commands, rounds, cold)) {
        return 1;
    }
    const double reference = median(commands.front().micros);
    for (const Command& c : commands) {
        const double m = median(c.micros);
        if (cold) {
            std::printf("%s %.1f %.3f %.0f %.0f\n", c.label.c_str(), m, m / reference,
                        median(c.majorFaults), median(c.kibRead));
        } else {
            std::printf("%s %.1f %.2f\n", c.label.c_str(), m, m / reference);
        }
    }
    return 0;
}
