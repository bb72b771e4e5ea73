// The open-Book registry: a line list shared by every running instance, one
// line per open Book: its path, the owning process and the date, separated
// by ",,,,". It lets an instance find the one that has a Book open and hand
// the request over; the file lock is what refuses a second opener.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>

namespace qz::store {

class OpenRegistry {
  public:
    // `file` is "opfileOneAfile" in the settings folder.
    explicit OpenRegistry(std::filesystem::path file) : file_(std::move(file)) {}

    // Adds the line of a Book this process has opened.
    bool add(const std::filesystem::path& book, pid_t owner);
    // Removes every line of `owner` (it resets for another Book or ends).
    bool removeOwner(pid_t owner);
    // The live process that has `book` open (paths compared trimmed and
    // without regard to case); lines of dead processes are removed on the
    // way. At most 200 lines are looked at.
    std::optional<pid_t> findOwner(const std::filesystem::path& book);

  private:
    std::filesystem::path file_;
};

}  // namespace qz::store
