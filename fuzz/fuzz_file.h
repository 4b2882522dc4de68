#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The game's loaders take a file name, as the game gives them its assets;
// each fuzz input is written to this one file first, so that it goes the
// whole way a file of the game does: read, checked, decoded. The file lives
// in memory only and has no name in any folder (its path is the process's
// /proc/self/fd entry), so nothing is left behind however the run ends:
// libFuzzer leaves on a finding through _Exit, which runs no clean-up.
class FuzzFile {
public:
    explicit FuzzFile(const char* name);
    ~FuzzFile();
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    // Replaces the file's contents with the input and returns its path.
    const char* holding(const std::uint8_t* data, std::size_t size) const;

private:
    int fd_ = -1;
    std::string path_;
};
