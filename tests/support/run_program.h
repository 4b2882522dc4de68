#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProgramResult {
    int exitStatus = -1;         // -1 when the program did not exit by itself
    bool stillRunningAtTerminate = false;
    std::string standardOutput;
    std::string standardError;
};

struct ProgramRun {
    std::string executable;
    std::string workingDir;
    std::vector<std::pair<std::string, const char*>> environment;  // null value: unset
    // When > 0 the program gets SIGTERM after this long, as a player closing
    // the window would; it is killed if it has not ended 10 s later.
    int terminateAfterMs = 0;
    std::vector<std::string> arguments;
};

// Runs the built program as a separate process and collects what it wrote.
ProgramResult runProgram(const ProgramRun& run);
