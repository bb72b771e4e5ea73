// Folders below the work root that belong to one running process: a
// session folder, or the random work folder of a Book opened in browse
// mode. The owner holds a lock on a marker file inside the folder for as
// long as it lives, so that a later process can tell the folders of killed
// processes (lock free) from those of running ones (lock held) without
// trusting process ids, which are reused.
#pragma once

#include <chrono>
#include <filesystem>

#include "common/result.h"

namespace qz::store {

class WorkFolderLock {
  public:
    WorkFolderLock() = default;
    ~WorkFolderLock();
    WorkFolderLock(WorkFolderLock&& other) noexcept;
    WorkFolderLock& operator=(WorkFolderLock&& other) noexcept;
    WorkFolderLock(const WorkFolderLock&) = delete;
    WorkFolderLock& operator=(const WorkFolderLock&) = delete;

    // Marks `folder` (which this process just created) as owned by this
    // process. The marker appears only once it is locked, so no cleaner can
    // take a folder in the making for a dead one. A `scratch` folder holds
    // nothing worth recovering: once its owner is gone it is removed
    // whatever it holds.
    static Result<WorkFolderLock> take(const std::filesystem::path& folder, bool scratch = false);

    const std::filesystem::path& folder() const { return folder_; }
    bool held() const { return fd_ >= 0; }
    // Removes the folder with everything in it, then releases the lock.
    void removeFolder();
    void release();

  private:
    std::filesystem::path folder_;
    int fd_ = -1;
};

// The name of the marker file, and of the file that says the folder is
// scratch (made before the marker, so never missing once the marker is there).
inline constexpr const char* kOwnerMarker = ".qzowner";
inline constexpr const char* kScratchMarker = ".qzscratch";

// Creates `parent/base`, or `parent/base2`, `parent/base3`... when taken:
// the folder returned did not exist before and is this caller's alone.
Result<std::filesystem::path> createFreshFolder(const std::filesystem::path& parent,
                                                const std::string& base);

// Removes the owned folders below `workRoot` (up to four levels down) whose
// owner is gone, and the folders left empty above them. Returns how many
// were removed. Folders without a marker are left alone, and so, for
// `keep` (ten days), is the folder of a session that died holding items in
// its session files: recovery restores them from there. Scratch folders
// (see take) are not kept.
inline constexpr std::chrono::hours kKeepCrashedSessions{24 * 10};
std::size_t removeStaleWorkFolders(const std::filesystem::path& workRoot,
                                   std::chrono::hours keep = kKeepCrashedSessions);

// Removes `folder` and then each empty parent up to, not including, `root`.
void removeWithEmptyParents(const std::filesystem::path& folder, const std::filesystem::path& root);

// Temporary files "<stem><pid>" in `folder` that no live save holds locked.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& stem);

}  // namespace qz::store
