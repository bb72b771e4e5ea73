// Books whose open password the user asked to have remembered ("保存密码").
// What is kept is the verifier the Book itself holds (never the password),
// one per line in hex, in a file only the user may read: a Book whose
// password has changed since is asked for again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace qz::store {

class RememberedPasswords {
  public:
    explicit RememberedPasswords(std::filesystem::path file) : file_(std::move(file)) {}
    bool knows(std::span<const std::uint8_t> field) const;
    bool remember(std::span<const std::uint8_t> field) const;

  private:
    std::filesystem::path file_;
};

}  // namespace qz::store
