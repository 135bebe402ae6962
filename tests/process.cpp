// What the process runners of every platform share.

#include "process.hpp"
#include "fault.hpp"

#include <ostream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zeroes_test {

namespace fs = std::filesystem;

const std::string pendingInput = "input the program must not read\n";

// A taken name makes create_directory return false, so another random name is tried. Other
// failures land in the error code and are retried too, which is why a missing or unwritable base
// is reported only after 100 attempts.
TempDir::TempDir(const fs::path& base)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = base / ("zeroes-test." + std::to_string(random()));
        std::error_code exists;
        if (fs::create_directory(path_, exists)) {
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory in " + base.string());
}

TempDir::~TempDir()
{
    // The overload with an error code keeps the destructor from throwing; what cannot be removed
    // stays behind.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string Fault::rule() const
{
    std::string r =
        std::string(faultCall(isWrite)) + ":" + std::to_string(fd) + ":" + std::to_string(error);
    for (const FaultOption& o : faultOptions) {
        // Zero is a real value and is written, only negative ones are left out: shortWrite(1, 5)
        // gives "write:1:0:times=0:short=5", and thenFailing(5) on it gives "write:1:5:short=5".
        if (this->*o.field >= 0) {
            r += std::string(":") + o.name + "=" + std::to_string(this->*o.field);
        }
    }
    return r;
}

Options hostProgram(const std::string& exe, std::vector<std::string> args)
{
    Options o;
    o.exe = exe;
    o.builtForTarget = false;
    // The program's path becomes argv[0], so callers pass only the arguments after it.
    args.insert(args.begin(), exe);
    o.argv = std::move(args);
    return o;
}

std::ostream& operator<<(std::ostream& os, const Result& r)
{
    os << (r.timedOut ? "timed out, " : "");
    if (r.exited) {
        os << "exit status " << r.status;
    } else {
        os << "killed by signal " << r.signal;
    }
    return os << ", stdout \"" << r.out << "\", stderr \"" << r.err << "\"";
}

bool faultsRefused(const Result& r)
{
    // The status alone could be the tested program's own, so standard error must also begin with
    // the helper's prefix.
    return r.exited && r.status == faultsRefusedStatus && r.err.rfind("fault: ", 0) == 0;
}

::testing::AssertionResult faultsApplied(const Result& r, const std::vector<long>& changed)
{
    // Counts and expectations are paired by position, so a missing or partial report fails here
    // before any indexing.
    if (r.faultCounts.size() != changed.size()) {
        return ::testing::AssertionFailure() << "the fault helper reported " << r.faultCounts.size()
                                             << " of " << changed.size() << " faults";
    }
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const FaultCounts& c = r.faultCounts[i];
        // With 1 expected, given=3 changed=1 passes; with 0 expected, given=3 also needs
        // through=3.
        if (c.given >= 1 && c.changed == changed[i] && (changed[i] != 0 || c.through == c.given)) {
            continue;
        }
        return ::testing::AssertionFailure()
               << "fault " << i + 1 << " (" << c.rule << ") was given " << c.given
               << " of the program's calls, changed " << c.changed << " and let through "
               << c.through << "; expected at least one given and "
               << (changed[i] == 0 ? "none changed, every one let through"
                                   : std::to_string(changed[i]) + " changed");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zeroes_test
