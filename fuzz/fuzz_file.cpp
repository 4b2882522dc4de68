/*
 * Rewrites one memfd in place for each input, so a single path serves every call.
 */
#include "fuzz_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

FuzzFile::FuzzFile(const char* name)
{
    fd_ = memfd_create(name, 0);
    if (fd_ < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

FuzzFile::~FuzzFile() { close(fd_); }

const char* FuzzFile::holding(const std::uint8_t* data, std::size_t size) const
{
    // Emptied first, or a shorter input would keep the tail of a longer one before it.
    if (ftruncate(fd_, 0) != 0) {
        std::perror(path_.c_str());
        std::abort();
    }
    for (std::size_t written = 0; written < size;) {
        // May write only part, so the loop resumes at the offset reached.
        const ssize_t n = pwrite(fd_, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0) {
            std::perror(path_.c_str());
            std::abort();
        }
        written += static_cast<std::size_t>(n);
    }
    return path_.c_str();
}
