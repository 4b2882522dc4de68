// The built program, run as a separate process in a scratch working dir.
#include <gtest/gtest.h>

#include "app/startup_cases.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

// Each case is staged in a scratch directory, the built program is run there to its end, and only
// its exit status and two output streams are judged. The failure cases come from the list shared
// with the in-process tests, while the normal runs have their own list below. Both kinds use the
// headless environment, and a failure case adds its own entries to that.
class ProgramStartupFailure : public testing::TestWithParam<StartupFailureCase> {};

TEST_P(ProgramStartupFailure, WritesItsOneReportLineAndExitsWithStatusOne)
{
    const StartupFailureCase& c = GetParam();
    ScratchDir dir;
    dir.copyAssets(c.assets);
    for (const auto& [name, bytes] : c.files) {
        dir.write(name, bytes);
    }
    ProgramRun run{PLIMBO_EXECUTABLE, dir.path(), headlessEnvironment(), 0, {}};
    // A value here can be null, as for SDL_RENDER_DRIVER in NoRendererMeetsTheFlags, so entries
    // must not be treated as plain strings.
    run.environment.insert(run.environment.end(), c.environment.begin(), c.environment.end());

    const ProgramResult result = runProgram(run);

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, "");
    const std::string& line = result.standardError;
    if (c.sdlTextFollows) {
        // At least one character must stand between prefix and newline: "[ERROR] SDL: " has 13, so
        // the line needs 15 or more. Stopping here also matters for empty output, where find()
        // gives npos and size() - 1 wraps to the same value, so the one-line check would pass.
        ASSERT_GT(line.size(), c.report.size() + 1) << "no error text after the prefix: " << line;
        EXPECT_EQ(line.substr(0, c.report.size()), c.report);
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "not exactly one line: " << line;
    } else {
        EXPECT_EQ(line, c.report + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramStartupFailure, testing::ValuesIn(startupFailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct NormalRunCase {
    const char* name;
    std::vector<const char*> assets;
    std::vector<std::string> arguments;
    int framesBeforeClose = 3;
};
// Lets a failing test print the case's name.
std::ostream& operator<<(std::ostream& out, const NormalRunCase& c) { return out << c.name; }

class ProgramNormalRun : public testing::TestWithParam<NormalRunCase> {};

TEST_P(ProgramNormalRun, RunsSilentlyUntilClosedThenExitsWithStatusZero)
{
    const NormalRunCase& c = GetParam();
    ScratchDir dir;
    dir.copyAssets(c.assets);
    ProgramRun run{PLIMBO_EXECUTABLE, dir.path(), headlessEnvironment(), c.framesBeforeClose, c.arguments};

    const ProgramResult result = runProgram(run);

    // Exit status 0 alone would also fit a game that quit by itself, so this is checked
    // separately.
    EXPECT_TRUE(result.stillRunningAtTerminate)
        << "the game ended, or showed no frames, before it was closed: " << result.framesShown << " frames";
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
}

// Cases that leave out the last field run for 3 frames. SoundMissing must be as silent as the
// others, and "x y" puts a space inside a single argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramNormalRun,
    testing::Values(
        NormalRunCase{"AllAssets", {"soda_plimbor.png", "jungle.png", "monkey.wav"}, {}},
        NormalRunCase{"SoundMissing", {"soda_plimbor.png", "jungle.png"}, {}},
        // A few hundred frames, so that a leak in the frames shows at exit
        // under the sanitizers.
        NormalRunCase{"FourHundredFrames", {"soda_plimbor.png", "jungle.png", "monkey.wav"}, {}, 400},
        NormalRunCase{"ArgumentsIgnored",
                      {"soda_plimbor.png", "jungle.png", "monkey.wav"},
                      {"--help", "-f", "jungle.png", "--", "x y"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
