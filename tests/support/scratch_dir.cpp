/*
 * Creates a randomly named directory under the system's temporary path, fills it on request and
 * deletes it at the end. The constructor either sets path_ or throws, so the other methods can
 * rely on it. What enter() saves tells the destructor whether there is a working directory to
 * restore.
 */
#include "support/scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

std::string assetPath(const char* name) { return std::string(PLIMBO_TEST_ASSET_DIR) + "/" + name; }

// Only the standard library, so the tests that run on Windows have it too.
// Like mkdtemp: a fresh name, and only its owner may look inside.
ScratchDir::ScratchDir()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("plimbo-test-" + std::to_string(random()));
        // False means the name is already taken, which costs one of the 100 attempts; other
        // failures throw.
        if (fs::create_directory(candidate)) {
            fs::permissions(candidate, fs::perms::owner_all);
            path_ = candidate.string();
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("cannot create a scratch directory");
    }
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    if (!previousWorkingDir_.empty()) {
        // Leaves the directory first, since Windows refuses to remove a current one.
        fs::current_path(previousWorkingDir_, ignored);
    }
    fs::remove_all(path_, ignored);
}

void ScratchDir::copyAssets(const std::vector<const char*>& names) const
{
    for (const char* name : names) {
        fs::copy_file(assetPath(name), file(name), fs::copy_options::overwrite_existing);
    }
}

void ScratchDir::copyAllAssets() const { copyAssets({"soda_plimbor.png", "jungle.png", "monkey.wav"}); }

void ScratchDir::write(const std::string& name, const std::string& bytes) const
{
    // Binary mode keeps Windows from writing "\n" as "\r\n".
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
}

void ScratchDir::enter()
{
    previousWorkingDir_ = fs::current_path().string();
    fs::current_path(path_);
}
