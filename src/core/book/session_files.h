// The per-session folder that holds a Book's data while it is open: five
// append-only files (Pages, links, music, attachments, summaries) and,
// during a save, the index backup.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace qz::store {

enum class SessionFileKind { Pages, Links, Music, Attachments, Summaries };
inline constexpr std::size_t kSessionFileKinds = 5;

// The session name for a moment: day, seconds, hours, minutes and
// milliseconds, each without leading zeros and without separators.
std::string sessionNameAt(std::chrono::system_clock::time_point when);

class SessionFiles {
  public:
    SessionFiles() = default;
    SessionFiles(std::filesystem::path folder, std::string name)
        : folder_(std::move(folder)), name_(std::move(name)) {}

    // Makes a new session below `workRoot`: a folder named after the
    // current time (followed by 2, 3, ... when taken) that did not exist
    // before, with the five empty files.
    static Result<SessionFiles> create(
        const std::filesystem::path& workRoot,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    const std::string& name() const { return name_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path file(SessionFileKind kind) const;
    // "bf" + name + ".tmp": the index backup written during a save.
    std::filesystem::path indexBackup() const;

    // Truncates the five files (a new Book in the same session).
    Status reset() const;

  private:
    std::filesystem::path folder_;
    std::string name_;
};

// A fresh three-level folder of random numbers below `tempRoot` (11234 ..
// 21233, then 3421 .. 12420, then 7865 .. 16864), used as the work folder
// of a Book opened in browse mode.
Result<std::filesystem::path> makeBrowseWorkFolder(const std::filesystem::path& tempRoot);

}  // namespace qz::store
