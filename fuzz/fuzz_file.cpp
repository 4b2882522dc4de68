#include "fuzz_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

FuzzFile::FuzzFile(const char* name)
{
    // /dev/shm keeps a million writes off the disk where it exists.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : (base ? base : "/tmp");
    pattern += "/plimbo-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    dir_ = pattern;
    path_ = dir_ + "/" + name;
}

FuzzFile::~FuzzFile()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

const char* FuzzFile::holding(const std::uint8_t* data, std::size_t size) const
{
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror(path_.c_str());
        std::abort();
    }
    return path_.c_str();
}
