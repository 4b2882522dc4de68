// Start-up of the built program on hostile files: every file of the given
// folders (the fuzzers' corpora, the stored findings and the hostile
// samples) placed as each of the game's three assets, and the largest
// files the caps let through. For each run: the time until the program had
// either ended with its line or shown its first frame, and its peak
// resident memory. Prints the worst of each, and the normal run to compare.
// Usage: plimbo_hostile_startup FOLDER...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "largest_picture.h"
#include "support/made_files.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct Measure {
    std::string what;
    long startupMs = 0;
    long peakKb = 0;
    bool reported = false;  // ended with a report line
};

Measure startWith(const std::string& what, const char* asset, const std::string& bytes)
{
    ScratchDir dir;
    dir.copyAllAssets();
    if (asset != nullptr) {
        dir.write(asset, bytes);
    }
    ProgramRun run;
    run.executable = PLIMBO_EXECUTABLE;
    run.workingDir = dir.path();
    run.environment = headlessEnvironment();
    run.terminateAfterFrames = 1;
    const ProgramResult result = runProgram(run);
    Measure m{what + (asset != nullptr ? std::string(" as ") + asset : std::string()), 0, result.peakMemoryKb,
              result.exitStatus == 1};
    m.startupMs = result.firstFrameMs >= 0 ? result.firstFrameMs : result.endedMs;
    if (result.exitStatus != 0 && result.exitStatus != 1) {
        std::printf("!! %s: exit status %d, stderr %s\n", m.what.c_str(), result.exitStatus,
                    result.standardError.c_str());
    }
    return m;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A valid picture padded to the file size cap.
std::string pictureAtTheFileCap()
{
    const std::string png = pngPicture(800, 600, 8, 2, true);
    const std::size_t iendAt = png.size() - 12;
    constexpr std::size_t cap = 16 * 1024 * 1024;
    return png.substr(0, iendAt) + pngChunk("paDd", std::string(cap - png.size() - 12, 'p')) + png.substr(iendAt);
}

constexpr std::size_t kPictureCap = 16 * 1024 * 1024;

// A picture whose one IDAT is deflated zeros: all but its scanlines' bytes
// follow its last row, and the decoder inflates them all.
std::string withDeflatedZeros(std::uint32_t side, std::size_t zeros)
{
    return kPngSignature + pngChunk("IHDR", pngHeader(side, side, 8, 6)) + pngChunk("IDAT", deflatedZeros(zeros)) +
           pngChunk("IEND", "");
}

// A 1 x 1 picture with compressed chunks of 7.9 MB inflated each, as many
// as given or as fit in the file size cap.
std::string withCompressedChunks(std::size_t count, bool profileFirst)
{
    const std::string text = ztxtChunk(7'900'000);
    const std::string png = pngPicture(1, 1);
    std::string chunks = profileFirst ? iccpChunk(7'900'000) : std::string();
    while ((count == 0 || chunks.size() < count * text.size()) && png.size() + chunks.size() + text.size() <= kPictureCap) {
        chunks += text;
    }
    return png.substr(0, png.size() - 12) + chunks + png.substr(png.size() - 12);
}

constexpr std::size_t kSoundCap = 1024 * 1024;

// 8-bit mono samples at the lowest rate taken, made 16-bit stereo at
// 44,100 Hz by the mixer: 22 times the bytes.
std::string pcmSoundAtTheFileCap()
{
    const std::string format = riffChunk("fmt ", waveFormat(8000, 1, 8));
    return riffWave(format + riffChunk("data", garbage(kSoundCap - 12 - format.size() - 8)));
}

// The sound the mixer grows most on loading: 4-bit IMA ADPCM, mono, at the
// lowest rate taken, 44 times the bytes. Blocks of 256 bytes: a 4-byte
// header (first sample, step index, zero) and 505 samples in all.
std::string adpcmSoundAtTheFileCap()
{
    const std::string format = riffChunk("fmt ", littleEndian16(0x11) + littleEndian16(1) + littleEndian32(8000) +
                                                     littleEndian32(4055) + littleEndian16(256) + littleEndian16(4) +
                                                     littleEndian16(2) + littleEndian16(505));
    const std::size_t blocks = (kSoundCap - 12 - format.size() - 8) / 256;
    std::string samples;
    for (std::size_t i = 0; i < blocks; ++i) {
        samples += std::string(4, '\0') + garbage(252);
    }
    return riffWave(format + riffChunk("data", samples));
}

void printWorst(const std::vector<Measure>& runs)
{
    const auto slowest = std::max_element(runs.begin(), runs.end(),
                                          [](const Measure& a, const Measure& b) { return a.startupMs < b.startupMs; });
    const auto largest = std::max_element(runs.begin(), runs.end(),
                                          [](const Measure& a, const Measure& b) { return a.peakKb < b.peakKb; });
    std::printf("  worst start-up time: %ld ms (%s)\n", slowest->startupMs, slowest->what.c_str());
    std::printf("  worst peak memory:   %.1f MB (%s)\n", largest->peakKb / 1024.0, largest->what.c_str());
}

}  // namespace

int main(int argc, char* argv[])
{
    const char* const assets[] = {"soda_plimbor.png", "jungle.png", "monkey.wav"};
    const Measure normal = startWith("the game's own assets", nullptr, "");
    std::printf("normal run: first frame after %ld ms, peak memory %.1f MB\n", normal.startupMs,
                normal.peakKb / 1024.0);

    std::vector<Measure> runs;
    std::size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        if (!fs::is_directory(argv[i])) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argv[i])) {
            if (!entry.is_regular_file() || entry.path().filename().string().rfind("README", 0) == 0) {
                continue;
            }
            ++files;
            const std::string bytes = readFile(entry.path());
            for (const char* asset : assets) {
                runs.push_back(startWith(entry.path().string(), asset, bytes));
            }
        }
    }
    const std::size_t refused = static_cast<std::size_t>(
        std::count_if(runs.begin(), runs.end(), [](const Measure& m) { return m.reported; }));
    std::printf("corpora: %zu files, %zu runs (%zu ended with their line, the rest ran)\n", files, runs.size(),
                refused);
    if (!runs.empty()) {
        printWorst(runs);
    }

    std::vector<Measure> largest = {
        startWith("a valid 8192 x 8192 RGBA PNG", "jungle.png", largestPicture()),
        startWith("a valid PNG of exactly 16 MiB", "jungle.png", pictureAtTheFileCap()),
        startWith("an 8-bit mono 8000 Hz WAV of 1 MiB", "monkey.wav", pcmSoundAtTheFileCap()),
        startWith("a 4-bit IMA ADPCM mono 8000 Hz WAV of 1 MiB", "monkey.wav", adpcmSoundAtTheFileCap()),
        startWith("a 1 x 1 PNG with 1 MB of deflated zeros in its IDAT", "jungle.png",
                  withDeflatedZeros(1, std::size_t{1000} * 1000 * 1000)),
        startWith("a 1 x 1 PNG with 16 MiB of deflated zeros in its IDAT", "jungle.png",
                  withDeflatedZeros(1, (kPictureCap - 1000) * 1032)),
        startWith("a 1 x 1 PNG with 50 zTXt of 7.9 MB inflated", "jungle.png", withCompressedChunks(50, false)),
        startWith("a 1 x 1 PNG with 100 zTXt of 7.9 MB inflated", "jungle.png", withCompressedChunks(100, false)),
        startWith("a 16 MiB PNG of an iCCP and zTXt of 7.9 MB inflated each", "jungle.png",
                  withCompressedChunks(0, true)),
        startWith("a 512 x 512 RGBA PNG, deflated zeros up to its IDAT cap", "jungle.png",
                  withDeflatedZeros(512, std::size_t{1100} * 1000 * 1032)),
    };
    std::printf("the largest files the caps let through, and decompression bombs:\n");
    for (const Measure& m : largest) {
        std::printf("  %s: %ld ms, %.1f MB\n", m.what.c_str(), m.startupMs, m.peakKb / 1024.0);
    }
    return 0;
}
