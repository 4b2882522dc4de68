/*
 * Runs a program in a forked child and watches it from the parent until both its output pipes
 * close. The child redirects its streams, applies the environment, limits and user asked for, and
 * then replaces itself with the program. The parent's loop gathers output, counts saved frames,
 * and sends SIGTERM or SIGKILL when a frame count or time limit is reached. Only after the loop is
 * the child waited for, which yields its exit status and peak memory.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The command a cross build's programs run under (its emulator, as a list
// of words), empty when they run natively.
const std::vector<std::string> kEmulator{PLIMBO_PROGRAM_EMULATOR};

// rlim_t is 32 bits on 32-bit x86, where a 4 GiB ceiling does not fit; a
// 32-bit process cannot map more than 4 GiB anyway, so a ceiling beyond the
// largest finite limit becomes that limit instead of wrapping to nothing.
rlim_t addressSpaceLimit(unsigned long long bytes)
{
    // RLIM_INFINITY itself means no limit, so the largest real ceiling is one below it.
    constexpr rlim_t largestFinite = RLIM_INFINITY - 1;
    return bytes < largestFinite ? static_cast<rlim_t>(bytes) : largestFinite;
}

void appendAvailable(int fd, std::string& into, bool& open)
{
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else {
        // Zero means that every write end is closed; a read error ends the stream in the same way.
        open = false;
    }
}

constexpr long kLimitBeforeSignalMs = 60000;
constexpr long kLimitAfterSignalMs = 10000;

// The highest frame number among the frames the dummy video driver has
// saved ("SDL_window<id>-<frame>.bmp"), which are removed once counted.
int takeSavedFrames(const std::string& dir, int highestSoFar)
{
    namespace fs = std::filesystem;
    // With an error code, a directory that cannot be opened yields no entries instead of throwing.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        const std::size_t dash = name.rfind('-');
        if (name.rfind("SDL_window", 0) != 0 || dash == std::string::npos || name.size() < dash + 5 ||
            name.substr(name.size() - 4) != ".bmp") {
            continue;
        }
        // atoi stops at the dot, so SDL_window1-12.bmp gives 12. Taking the highest number keeps
        // the count right although earlier files are already gone.
        highestSoFar = std::max(highestSoFar, std::atoi(name.substr(dash + 1).c_str()));
        fs::remove(entry.path(), error);
    }
    return highestSoFar;
}

}  // namespace

ProgramResult runProgram(const ProgramRun& run)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // The standard streams now hold their own copies of the write ends, so the pipe
        // descriptors are not passed on to the program.
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        for (const auto& [name, value] : run.environment) {
            if (value == nullptr) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value, 1);
            }
        }
        // Set after the caller's environment, so that those settings cannot switch it off.
        if (run.terminateAfterFrames > 0) {
            setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
        }
        if (run.addressSpaceLimitBytes > 0) {
            const rlim_t bytes = addressSpaceLimit(run.addressSpaceLimitBytes);
            // Soft and hard limit are both set, so an unprivileged program cannot raise the
            // ceiling again.
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        const uid_t nobody = 65534;
        // The group has to change first: once the user is no longer root, setgid would be refused.
        if (run.unprivileged && geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) {
            // _exit skips the exit handlers and stream buffers copied from the parent. The
            // statuses 125, 126 and 127 tell a failed change of user, directory or program apart.
            _exit(125);
        }
        if (chdir(run.workingDir.c_str()) != 0) {
            _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& word : kEmulator) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        // Under an emulator the program becomes its argument; otherwise it is argv[0] itself.
        // execv does not search PATH, so the first word must be a path.
        argv.push_back(const_cast<char*>(run.executable.c_str()));
        for (const std::string& argument : run.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must give up its write ends, or the pipes would never report their end and the
    // loop below would not finish.
    close(out[1]);
    close(err[1]);

    ProgramResult result;
    bool outOpen = true;
    bool errOpen = true;
    const auto start = Clock::now();
    bool terminated = false;
    bool killed = false;
    long terminatedAtMs = 0;
    while (outOpen || errOpen) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        // Waits at most 10 ms, so frames and time limits are checked even while the program is
        // silent.
        poll(fds, 2, 10);
        // A closed pipe may report only POLLHUP; the read then returns zero and marks the stream
        // as ended.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            appendAvailable(out[0], result.standardOutput, outOpen);
        }
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            appendAvailable(err[0], result.standardError, errOpen);
        }
        const auto elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (run.terminateAfterFrames > 0) {
            result.framesShown = takeSavedFrames(run.workingDir, result.framesShown);
            if (result.framesShown > 0 && result.firstFrameMs < 0) {
                result.firstFrameMs = static_cast<long>(elapsedMs);
            }
        }
        if (run.terminateAfterFrames > 0 && !terminated && result.framesShown >= run.terminateAfterFrames) {
            // Its output is still open, so it has not ended by itself.
            result.stillRunningAtTerminate = true;
            kill(pid, SIGTERM);
            terminated = true;
            terminatedAtMs = elapsedMs;
        }
        // After a signal at 2500 ms the limit is 12500 ms, whatever was left of the first 60 s.
        const long limitMs = terminated ? terminatedAtMs + kLimitAfterSignalMs : kLimitBeforeSignalMs;
        if (!killed && elapsedMs >= limitMs) {
            // The loop still goes on after this, to collect what remains in the pipes until they
            // close.
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    result.endedMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    close(out[0]);
    close(err[0]);
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and also reports its resource use, whose ru_maxrss Linux gives in KB.
    wait4(pid, &status, 0, &usage);
    result.peakMemoryKb = usage.ru_maxrss;
    // Death by a signal leaves exitStatus at -1, as does any run that had to be killed here.
    if (WIFEXITED(status) && !killed) {
        result.exitStatus = WEXITSTATUS(status);
    }
    return result;
}
