// Runs a program under gdb, for the tests that change what it does as it runs.
#pragma once

#include "process.hpp"

#include <string>

namespace zeroes_test {

struct Debugged {
    Result debugger;                    // what gdb printed, and how it ended
    Result program;                     // how the program ended, and what it wrote
    bool capturesProgramOutput = true;  // false where the debugger keeps the program's streams
};

// Runs program under the debugger, with its standard output on out (a File or
// DevFull) and its standard error collected, until it stops at stopAt (a
// breakpoint location); there the debugger is given commands, which should let
// the program run to its end. Under an emulator the program runs in the
// emulator's debugging stub and the debugger attaches to it; on Windows it runs
// in winedbg's, which keeps its standard streams (out must be File there).
Debugged debug(const std::string& program, const std::string& stopAt, const std::string& commands,
               Out out = Out::File);

}  // namespace zeroes_test
