// Damaged, missing and hostile asset files, and pictures at the size cap,
// each run as the built program in a scratch working directory: the right
// report line (or, for the sound and a picture the cap lets through, a
// silent normal run), no crash, and bounded time and memory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/broken_zlib.h"
#include "support/made_files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string withCorruptIhdrCrc(std::string png)
{
    png[8 + 4 + 4 + 13] ^= 0x5A;  // first byte of the IHDR chunk's CRC
    return png;
}

enum class Damage { Contents, Directory, Unreadable };

struct BadAssetCase {
    const char* name;
    const char* file;                      // the asset replaced
    Damage damage;
    std::function<std::string()> contents;  // for Contents and Unreadable
    const char* reportLine;                // null: a silent normal run
};
std::ostream& operator<<(std::ostream& out, const BadAssetCase& c) { return out << c.name; }

// A valid 1 x 1 grey picture carrying the given chunks before its IEND.
std::string onePixelWith(const std::string& chunks)
{
    const std::string png = pngPicture(1, 1);
    return png.substr(0, png.size() - 12) + chunks + png.substr(png.size() - 12);
}

// Compressed chunks of 7.9 MB each inflated (as much as the PNG decoder
// inflates of one), as many as fit in the given bytes.
std::string compressedChunksFilling(std::size_t bytes, const std::string& (*pick)(std::size_t))
{
    std::string chunks;
    for (std::size_t i = 0; chunks.size() + pick(i).size() <= bytes; ++i) {
        chunks += pick(i);
    }
    return chunks;
}

const std::string& textBomb(std::size_t)
{
    static const std::string chunk = ztxtChunk(7'900'000);
    return chunk;
}

const std::string& textOrProfileBomb(std::size_t i)
{
    static const std::string chunks[] = {itxtChunk(7'900'000), ztxtChunk(7'900'000)};
    static const std::string profile = iccpChunk(7'900'000);
    return i == 0 ? profile : chunks[i % 2];
}

// A 1 x 1 picture whose one IDAT is the given deflated zeros: all but one
// of them after its only row.
std::string onePixelWithDeflatedZeros(std::size_t zeros)
{
    return kPngSignature + pngChunk("IHDR", pngHeader(1, 1)) + pngChunk("IDAT", deflatedZeros(zeros)) +
           pngChunk("IEND", "");
}

std::vector<BadAssetCase> badAssetCases()
{
    const auto figure = [] { return readAsset("soda_plimbor.png"); };
    const auto sound = [] { return readAsset("monkey.wav"); };
    const char* monkey = "wheres that damn monkey";
    const char* jungle = "wheres that damn jungle";
    return {
        {"FigureEmpty", "soda_plimbor.png", Damage::Contents, [] { return std::string(); }, monkey},
        {"FigureTruncated", "soda_plimbor.png", Damage::Contents,
         [=] { const std::string png = figure(); return png.substr(0, png.size() / 2); }, monkey},
        {"FigureCorruptChecksum", "soda_plimbor.png", Damage::Contents,
         [=] { return withCorruptIhdrCrc(figure()); }, monkey},
        {"FigureIsText", "soda_plimbor.png", Damage::Contents,
         [] { return std::string("a monkey, drawn in words\n"); }, monkey},
        {"FigureIsADirectory", "soda_plimbor.png", Damage::Directory, nullptr, monkey},
        {"FigureUnreadable", "soda_plimbor.png", Damage::Unreadable, figure, monkey},
        {"FigureClaimsHugeDimensions", "soda_plimbor.png", Damage::Contents,
         [] { return pngClaiming(20000, 20000); }, monkey},
        {"FigureClaimsEnormousDimensions", "soda_plimbor.png", Damage::Contents,
         [] { return pngClaiming(0x7FFFFFFF, 0x7FFFFFFF); }, monkey},
        // Real pictures at the size cap and one pixel beyond it, on either side.
        {"FigureAtTheSizeCapWide", "soda_plimbor.png", Damage::Contents, [] { return pngPicture(8192, 1); },
         nullptr},
        {"FigureOnePixelOverTheSizeCapWide", "soda_plimbor.png", Damage::Contents,
         [] { return pngPicture(8193, 1); }, monkey},
        {"BackgroundEmpty", "jungle.png", Damage::Contents, [] { return std::string(); }, jungle},
        {"BackgroundIsADirectory", "jungle.png", Damage::Directory, nullptr, jungle},
        {"BackgroundClaimsHugeDimensions", "jungle.png", Damage::Contents,
         [] { return pngClaiming(30000, 20000); }, jungle},
        {"BackgroundAtTheSizeCapTall", "jungle.png", Damage::Contents, [] { return pngPicture(1, 8192); },
         nullptr},
        {"BackgroundOnePixelOverTheSizeCapTall", "jungle.png", Damage::Contents,
         [] { return pngPicture(1, 8193); }, jungle},
        // Well-formed pictures whose inflating would cost seconds and gigabytes:
        // deflated zeros after the last row, and compressed text and profiles.
        {"FigureWithAMegabyteOfDeflatedZerosAfterItsRow", "soda_plimbor.png", Damage::Contents,
         [] { return onePixelWithDeflatedZeros(std::size_t{1000} * 1000 * 1000); }, monkey},
        {"BackgroundWith16MiBOfDeflatedZerosAfterItsRow", "jungle.png", Damage::Contents,
         [] { return onePixelWithDeflatedZeros(std::size_t{16} * 1024 * 1024 * 1030); }, jungle},
        {"BackgroundWithDeflatedZerosAfterItsRowsWithinTheIdatCap", "jungle.png", Damage::Contents,
         [] {
             return kPngSignature + pngChunk("IHDR", pngHeader(512, 512, 8, 6)) +
                    pngChunk("IDAT", deflatedZeros(std::size_t{1100} * 1000 * 1032)) + pngChunk("IEND", "");
         },
         jungle},
        {"FigureWith50CompressedTextBombs", "soda_plimbor.png", Damage::Contents,
         [] { return onePixelWith(compressedChunksFilling(50 * textBomb(0).size(), textBomb)); }, nullptr},
        {"BackgroundWith100CompressedTextBombs", "jungle.png", Damage::Contents,
         [] { return onePixelWith(compressedChunksFilling(100 * textBomb(0).size(), textBomb)); }, nullptr},
        {"BackgroundWithTextAndProfileBombsUpTo16MiB", "jungle.png", Damage::Contents,
         [] { return onePixelWith(compressedChunksFilling(std::size_t{16} * 1024 * 1024 - 100, textOrProfileBomb)); },
         nullptr},
        {"SoundEmpty", "monkey.wav", Damage::Contents, [] { return std::string(); }, nullptr},
        {"SoundGarbage", "monkey.wav", Damage::Contents, [] { return garbage(5000); }, nullptr},
        {"SoundTruncated", "monkey.wav", Damage::Contents,
         [=] { return sound().substr(0, 300); }, nullptr},
        {"SoundIsADirectory", "monkey.wav", Damage::Directory, nullptr, nullptr},
    };
}

// Enough for the game on the dummy drivers many times over, far below what
// a decoder trusting a hostile header would reserve.
constexpr long kMemoryBoundKb = 256 * 1024;

// Runs the built program in a scratch directory holding the game's assets,
// with one of them replaced as the damage says.
ProgramResult runWithDamagedAsset(const char* file, Damage damage, const std::string& contents,
                                  bool expectNormalRun)
{
    ScratchDir dir;
    dir.copyAllAssets();
    // The unprivileged run needs to reach the directory and the program, and
    // to write the frames that tell the frame loop runs.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    fs::copy_file(PLIMBO_EXECUTABLE, dir.file("plimbo"));
    fs::remove(dir.file(file));
    switch (damage) {
    case Damage::Contents:
        dir.write(file, contents);
        break;
    case Damage::Directory:
        fs::create_directory(dir.file(file));
        break;
    case Damage::Unreadable:
        dir.write(file, contents);
        fs::permissions(dir.file(file), fs::perms::none);
        break;
    }

    ProgramRun run;
    run.executable = dir.file("plimbo");
    run.workingDir = dir.path();
    run.environment = headlessEnvironment();
    run.unprivileged = true;
#ifndef PLIMBO_SANITIZED  // AddressSanitizer reserves terabytes of address space
    run.addressSpaceLimitBytes = 4ull << 30;
#endif
    run.terminateAfterFrames = expectNormalRun ? 3 : 0;
    return runProgram(run);
}

// The report line (null: a silent normal run until closed), no crash, no
// output, and a bounded peak of memory.
void expectEnding(const ProgramResult& result, const char* reportLine)
{
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_LT(result.peakMemoryKb, kMemoryBoundKb);
    if (reportLine == nullptr) {
        EXPECT_TRUE(result.stillRunningAtTerminate)
            << "ended or showed no frame before it was closed: " << result.framesShown << " frames";
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardError, "");
        return;
    }
    EXPECT_EQ(result.exitStatus, 1) << "crashed, hung or reported success";
    // The PNG decoder may say something of its own first; the game's line
    // is the last one.
    const std::string& err = result.standardError;
    const std::string expectedEnd = std::string(reportLine) + "\n";
    ASSERT_GE(err.size(), expectedEnd.size()) << err;
    EXPECT_EQ(err.substr(err.size() - expectedEnd.size()), expectedEnd) << err;
    const std::size_t lineStart = err.size() - expectedEnd.size();
    EXPECT_TRUE(lineStart == 0 || err[lineStart - 1] == '\n') << err;
}

class BadAsset : public testing::TestWithParam<BadAssetCase> {};

TEST_P(BadAsset, EndsWithItsReportLineOrRunsSilentlyWithinBounds)
{
    const BadAssetCase& c = GetParam();
    const std::string contents = c.contents ? c.contents() : std::string();
    expectEnding(runWithDamagedAsset(c.file, c.damage, contents, c.reportLine == nullptr), c.reportLine);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadAsset, testing::ValuesIn(badAssetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The hand-written zlib streams as the background's data: one that breaks
// a rule of zlib or deflate ends with the background's line, one as an
// encoder writes it runs.
class ZlibStreamAsBackground : public testing::TestWithParam<ZlibCase> {};

TEST_P(ZlibStreamAsBackground, EndsWithTheBackgroundsLineOrRunsSilentlyWithinBounds)
{
    const ZlibCase& c = GetParam();
    const bool loads = c.checkTakes && c.libpngTakes;
    expectEnding(runWithDamagedAsset("jungle.png", Damage::Contents, pictureWithData(c.stream), loads),
                 loads ? nullptr : "wheres that damn jungle");
}

INSTANTIATE_TEST_SUITE_P(Files, ZlibStreamAsBackground, testing::ValuesIn(handWrittenZlibStreams()),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that crashed, hung or flooded the memory of the game's loading path
// (tests/app/files/hostile: the samples of each class; fuzz/regressions: whatever
// the fuzzers find), each placed as each of the game's three files. As a
// picture each is refused with its line; as the sound, the game runs
// silently.
struct HostileCase {
    std::string path;
    const char* file;        // the asset it stands in for
    const char* reportLine;  // null for the sound
    std::string name;
};
std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

std::vector<HostileCase> hostileCases()
{
    struct Slot {
        const char* file;
        const char* reportLine;
        const char* name;
    };
    const Slot slots[] = {{"soda_plimbor.png", "wheres that damn monkey", "AsFigure"},
                          {"jungle.png", "wheres that damn jungle", "AsBackground"},
                          {"monkey.wav", nullptr, "AsSound"}};
    std::vector<fs::path> files;
    for (const char* dir : {PLIMBO_HOSTILE_SAMPLES_DIR, PLIMBO_FUZZ_FINDINGS_DIR}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file() && entry.path().filename().string().rfind("README", 0) != 0) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<HostileCase> cases;
    for (const fs::path& file : files) {
        std::string stem = file.stem().string();
        std::replace_if(stem.begin(), stem.end(), [](unsigned char ch) { return std::isalnum(ch) == 0; }, '_');
        for (const Slot& slot : slots) {
            cases.push_back({file.string(), slot.file, slot.reportLine, stem + "_" + slot.name});
        }
    }
    return cases;
}

class HostileFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, EndsWithItsReportLineOrRunsSilentlyWithinBounds)
{
    const HostileCase& c = GetParam();
    std::ifstream in(c.path, std::ios::binary);
    const std::string contents(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(contents.empty()) << c.path;
    expectEnding(runWithDamagedAsset(c.file, Damage::Contents, contents, c.reportLine == nullptr), c.reportLine);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
