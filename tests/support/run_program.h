#pragma once

#include <string>
#include <vector>

#include "support/headless.h"

struct ProgramResult {
    int exitStatus = -1;         // -1 when the program did not exit by itself
    bool stillRunningAtTerminate = false;
    long peakMemoryKb = 0;       // the largest resident set the program reached
    std::string standardOutput;
    std::string standardError;
};

struct ProgramRun {
    std::string executable;
    std::string workingDir;
    EnvironmentSettings environment;
    // When > 0 the program gets SIGTERM after this long, as a player closing
    // the window would; it is killed if it has not ended 10 s later.
    int terminateAfterMs = 0;
    std::vector<std::string> arguments;
    // Run as the unprivileged user "nobody" when started as root, so that
    // file permissions apply as they do for a player.
    bool unprivileged = false;
    // A ceiling on the program's address space, so that a runaway
    // allocation fails instead of filling the machine. Where it exceeds the
    // largest finite limit (4 GiB on 32-bit x86), that limit is set.
    unsigned long long addressSpaceLimitBytes = 0;
};

// Runs the built program as a separate process and collects what it wrote.
// In a cross build it runs under the build's emulator, as CTest runs the
// test programs.
ProgramResult runProgram(const ProgramRun& run);
