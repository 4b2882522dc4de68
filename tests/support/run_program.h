#pragma once

#include <string>
#include <vector>

#include "support/headless.h"

struct ProgramResult {
    int exitStatus = -1;         // -1 when the program did not exit by itself
    bool stillRunningAtTerminate = false;
    int framesShown = 0;         // counted only for a run with terminateAfterFrames
    long firstFrameMs = -1;      // when the first frame was seen, from the start
    long endedMs = 0;            // when the program's output closed, from the start
    long peakMemoryKb = 0;       // the largest resident set the program reached
    std::string standardOutput;
    std::string standardError;
};

struct ProgramRun {
    std::string executable;
    std::string workingDir;
    EnvironmentSettings environment;
    // When > 0 the program gets SIGTERM, as a player closing the window
    // would, once it has shown this many frames: then the frame loop runs,
    // and SDL has long put its own handler on the signal. SDL's dummy video
    // driver saves each frame it shows into the working directory when
    // SDL_VIDEO_DUMMY_SAVE_FRAMES is set; runProgram sets it, counts the
    // frames and removes them as they come. A program that has neither
    // ended nor got that far within 60 s is killed (a hang), as is one that
    // has not ended 10 s after the signal.
    int terminateAfterFrames = 0;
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
