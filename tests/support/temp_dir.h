// A fresh folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace qz::test {

// Owns one uniquely named folder for a test's lifetime.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        // Two random_device numbers make a name clash between parallel tests unlikely.
        path_ = std::filesystem::temp_directory_path() /
                ("qztest-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted so that only one object removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    // trunc replaces any earlier content rather than appending.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes `bytes` to `p`, making its folders; returns `p`.
inline std::filesystem::path touch(const std::filesystem::path& p, const std::string& bytes = "x") {
    std::filesystem::create_directories(p.parent_path());
    writeFile(p, bytes);
    return p;
}

}  // namespace qz::test
