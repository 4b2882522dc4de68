#pragma once

#include <string>
#include <vector>

// A fresh temporary directory, removed with everything in it at the end of
// the test. The game reads its assets from the working directory, so tests
// fill one of these with exactly the files a case needs.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Copies named files from the repository's assets folder.
    void copyAssets(const std::vector<const char*>& names) const;
    void copyAllAssets() const;
    void write(const std::string& name, const std::string& bytes) const;

    // Makes this the working directory until the ScratchDir ends.
    void enter();

private:
    std::string path_;
    std::string previousWorkingDir_;
};

// The repository's copy of an asset file.
std::string assetPath(const char* name);
