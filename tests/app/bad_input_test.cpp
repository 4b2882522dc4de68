// Damaged, missing and hostile asset files, and pictures at the size cap,
// each run as the built program in a scratch working directory: the right
// report line (or, for the sound and a picture the cap lets through, a
// silent normal run), no crash, and bounded time and memory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string readAsset(const char* name)
{
    std::ifstream in(assetPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A well-formed PNG header claiming a picture of width x height RGBA pixels,
// followed by almost no image data.
std::string pngClaiming(std::uint32_t width, std::uint32_t height)
{
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string tinyDeflate("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", tinyDeflate) +
           pngChunk("IEND", "");
}

std::uint32_t adler32(const std::string& bytes)
{
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char byte : bytes) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

std::string littleEndian16(std::size_t value) { return {char(value & 0xFF), char(value >> 8)}; }

// A complete, valid black greyscale PNG of width x height pixels, its data
// in stored (uncompressed) deflate blocks: only the size cap can refuse it.
std::string pngPicture(std::uint32_t width, std::uint32_t height)
{
    std::string scanlines;
    for (std::uint32_t row = 0; row < height; ++row) {
        scanlines += std::string(1 + width, '\0');  // filter type 0, then the row
    }
    constexpr std::size_t kStoredBlockMax = 65535;
    std::string zlib("\x78\x01", 2);
    for (std::size_t start = 0; start < scanlines.size(); start += kStoredBlockMax) {
        const std::size_t length = std::min(kStoredBlockMax, scanlines.size() - start);
        const bool last = start + length == scanlines.size();
        zlib += char(last ? 1 : 0) + littleEndian16(length) + littleEndian16(length ^ 0xFFFF) +
                scanlines.substr(start, length);
    }
    zlib += bigEndian(adler32(scanlines));
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", "");
}

std::string withCorruptIhdrCrc(std::string png)
{
    png[8 + 4 + 4 + 13] ^= 0x5A;  // first byte of the IHDR chunk's CRC
    return png;
}

std::string garbage(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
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

class BadAsset : public testing::TestWithParam<BadAssetCase> {};

TEST_P(BadAsset, EndsWithItsReportLineOrRunsSilentlyWithinBounds)
{
    const BadAssetCase& c = GetParam();
    ScratchDir dir;
    dir.copyAllAssets();
    // The unprivileged run needs to reach the directory and the program.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(PLIMBO_EXECUTABLE, dir.file("plimbo"));
    fs::remove(dir.file(c.file));
    switch (c.damage) {
    case Damage::Contents:
        dir.write(c.file, c.contents());
        break;
    case Damage::Directory:
        fs::create_directory(dir.file(c.file));
        break;
    case Damage::Unreadable:
        dir.write(c.file, c.contents());
        fs::permissions(dir.file(c.file), fs::perms::none);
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
    run.terminateAfterMs = c.reportLine == nullptr ? 1500 : 0;

    const ProgramResult result = runProgram(run);

    EXPECT_EQ(result.standardOutput, "");
    EXPECT_LT(result.peakMemoryKb, kMemoryBoundKb);
    if (c.reportLine == nullptr) {
        EXPECT_TRUE(result.stillRunningAtTerminate);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardError, "");
        return;
    }
    EXPECT_EQ(result.exitStatus, 1) << "crashed, hung or reported success";
    // The PNG decoder may say something of its own first; the game's line
    // is the last one.
    const std::string& err = result.standardError;
    const std::string expectedEnd = std::string(c.reportLine) + "\n";
    ASSERT_GE(err.size(), expectedEnd.size()) << err;
    EXPECT_EQ(err.substr(err.size() - expectedEnd.size()), expectedEnd) << err;
    const std::size_t lineStart = err.size() - expectedEnd.size();
    EXPECT_TRUE(lineStart == 0 || err[lineStart - 1] == '\n') << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadAsset, testing::ValuesIn(badAssetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
