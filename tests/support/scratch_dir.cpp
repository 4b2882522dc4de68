#include "support/scratch_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string assetPath(const char* name) { return std::string(PLIMBO_TEST_ASSET_DIR) + "/" + name; }

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "plimbo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch directory");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    if (!previousWorkingDir_.empty()) {
        (void)chdir(previousWorkingDir_.c_str());
    }
    std::error_code ignored;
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
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
}

void ScratchDir::enter()
{
    previousWorkingDir_ = fs::current_path().string();
    fs::current_path(path_);
}
