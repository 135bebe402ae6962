// What the fault helper (fault.cpp) and the tests that start it share.
#pragma once

#include <array>

namespace zeroes_test {

// The fault helper's exit status when it cannot install its filter here (a
// kernel without seccomp, an architecture it does not know); it says why on
// standard error.
constexpr int faultsRefusedStatus = 77;

// A rule of the fault helper's, written CALL:FD:ERRNO and then its options,
// each :NAME=VALUE (see faultOptions).
struct FaultRule {
    bool isWrite = true;  // write and writev; otherwise close
    int fd = 1;
    int error = 0;         // the errno the call fails with; 0 makes it return 0
    long passes = -1;      // a write of exactly this many bytes goes through; -1: none
    long times = -1;       // how many matching calls fail; -1: every one
    long shortBytes = -1;  // the bytes of the first write carried out; -1: none in part
};

// CALL, as a rule names it.
constexpr const char* faultCall(bool isWrite)
{
    return isWrite ? "write" : "close";
}

// A rule's options, in the order they are written; one left at -1 is not written.
struct FaultOption {
    const char* name;
    long FaultRule::*field;
    bool writeOnly;     // only a write rule takes it
    const char* value;  // what VALUE counts, for the helper's usage line
};

inline constexpr std::array faultOptions{
    FaultOption{"passes", &FaultRule::passes, true, "BYTES"},
    FaultOption{"times", &FaultRule::times, false, "N"},
    FaultOption{"short", &FaultRule::shortBytes, true, "BYTES"},
};

}  // namespace zeroes_test
