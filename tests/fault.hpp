// What the fault helper (fault.cpp) and the tests that start it share.
#pragma once

namespace zeroes_test {

// The fault helper's exit status when it cannot install its filter here (a
// kernel without seccomp, an architecture it does not know); it says why on
// standard error.
constexpr int faultsRefusedStatus = 77;

}  // namespace zeroes_test
