// An in-memory file (memfd) the harnesses fill with each input, so that
// readers working on files are fuzzed without touching the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qz::fuzz {

class MemoryFile {
  public:
    MemoryFile() : fd_(memfd_create("qzfuzz", 0)) {
        if (fd_ < 0) std::abort();
    }
    ~MemoryFile() { ::close(fd_); }

    // Replaces the content and returns a path that opens it.
    std::filesystem::path fill(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        return "/proc/self/fd/" + std::to_string(fd_);
    }

  private:
    int fd_;
};

}  // namespace qz::fuzz
