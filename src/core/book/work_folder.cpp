/*
 * Marks work folders as in use, makes fresh folders and sweeps away the folders whose owners are
 * gone. Ownership is an exclusive flock on a marker file in the folder, held through a descriptor
 * for as long as the WorkFolderLock lives. Any process can test a marker by trying the same lock.
 * The sweep takes each folder whose marker it can lock and that is scratch or holds no recent
 * session data, then removes it with its emptied parents.
 */
#include "book/work_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qz::store {

namespace fs = std::filesystem;

WorkFolderLock::~WorkFolderLock() {
    release();
}

// The moved-from lock gets -1, so its destructor closes nothing.
WorkFolderLock::WorkFolderLock(WorkFolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {}

WorkFolderLock& WorkFolderLock::operator=(WorkFolderLock&& other) noexcept {
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Result<WorkFolderLock> WorkFolderLock::take(const fs::path& folder, bool scratch) {
    if (scratch) {
        // O_EXCL fails when the marker exists already, and O_NOFOLLOW refuses a link in its place.
        const int mark = ::open((folder / kScratchMarker).c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (mark < 0)
            return makeError(ErrorCode::Io, "cannot mark " + folder.string() + " as scratch");
        ::close(mark);
    }
    // The marker is made and locked under another name, then renamed, so no sweep ever sees the
    // owner marker unlocked while taking.
    const fs::path making = folder / (std::string(kOwnerMarker) + ".new");
    int fd = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return makeError(ErrorCode::Io, "cannot mark " + folder.string() + " as in use");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return makeError(ErrorCode::Io, "cannot lock " + making.string());
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    (void)!::write(fd, pid.data(), pid.size());  // for people looking; the lock decides
    // The lock belongs to the open file, so it survives the rename.
    std::error_code ec;
    fs::rename(making, folder / kOwnerMarker, ec);
    if (ec) {
        ::close(fd);
        return makeError(ErrorCode::Io, "cannot mark " + folder.string() + " as in use");
    }
    WorkFolderLock lock;
    lock.folder_ = folder;
    lock.fd_ = fd;
    return lock;
}

// The folder is removed while the marker is still locked, so another process's sweep cannot judge
// it stale halfway through.
void WorkFolderLock::removeFolder() {
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    release();
}

void WorkFolderLock::release() {
    // Closing the descriptor drops the flock; folder_ is cleared so a later removeFolder removes
    // nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    folder_.clear();
}

Result<fs::path> createFreshFolder(const fs::path& parent, const std::string& base) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    // Tries base, then base2 and so on up to base9999; a taken "3914542" gives "39145422".
    for (int n = 1; n < 10000; ++n) {
        fs::path p = parent / (n == 1 ? base : base + std::to_string(n));
        // create_directory is mkdir: false when the name is taken.
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            return p;
        }
        if (ec)
            return makeError(ErrorCode::Io, "cannot create " + p.string() + ": " + ec.message());
    }
    return makeError(ErrorCode::Io, "no free folder name below " + parent.string());
}

namespace {

// True when the marker in `folder` can be locked: its owner is gone.
bool ownerGone(const fs::path& marker) {
    int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A marker that cannot be opened counts as still owned, so its folder is kept.
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// A session file: "", "lk", "mu", "fj" or "sx", then digits, then ".tmp".
bool isSessionFile(const std::string& name) {
    // Example: "lk3914542.tmp" passes, while "bf3914542.tmp" (the index backup) and "lk.tmp" do
    // not.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
    std::string stem = name.substr(0, name.size() - 4);
    for (const char* prefix : {"lk", "mu", "fj", "sx"})
        if (stem.rfind(prefix, 0) == 0) {
            stem.erase(0, 2);
            break;
        }
    return !stem.empty() && stem.find_first_not_of("0123456789") == std::string::npos;
}

// True when a dead session's files still hold Pages or other items written
// in the last `keep`: they are what recovery works from.
bool holdsRecentData(const fs::path& folder, std::chrono::hours keep) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec) || e.is_symlink(ec)) continue;
        if (!isSessionFile(e.path().filename().string()) || e.file_size(ec) == 0) continue;
        // One non-empty session file written within keep is enough to keep the whole folder.
        if (now - e.last_write_time(ec) < keep) return true;
    }
    return false;
}

void collectStale(const fs::path& folder, int depth, std::chrono::hours keep,
                  std::vector<fs::path>& out) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_directory(ec) || e.is_symlink(ec)) continue;
        const fs::path marker = e.path() / kOwnerMarker;
        // A folder with an owner marker is judged here and never entered; one without is searched
        // while depth allows.
        if (fs::is_regular_file(fs::symlink_status(marker, ec))) {
            const bool scratch =
                fs::is_regular_file(fs::symlink_status(e.path() / kScratchMarker, ec));
            // Scratch folders go once their owner is gone, whatever data they hold.
            if (ownerGone(marker) && (scratch || !holdsRecentData(e.path(), keep)))
                out.push_back(e.path());
        } else if (depth > 1) {
            collectStale(e.path(), depth - 1, keep, out);
        }
    }
}

}  // namespace

void removeWithEmptyParents(const fs::path& folder, const fs::path& root) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    const fs::path top = root.lexically_normal();
    // Climbs only while below root, and stops at the first parent that cannot be removed because
    // it is not empty.
    for (fs::path p = folder.parent_path();
         !p.empty() && p.lexically_normal() != top && p.string().size() > top.string().size();
         p = p.parent_path())
        if (!fs::remove(p, ec)) break;  // not empty, or gone
}

std::size_t removeStaleWorkFolders(const fs::path& workRoot, std::chrono::hours keep) {
    std::vector<fs::path> stale;
    collectStale(workRoot, 4, keep, stale);
    for (const auto& f : stale) removeWithEmptyParents(f, workRoot);
    // Counts the folders found stale, whether or not their removal succeeded.
    return stale.size();
}

void removeStaleTemporaries(const fs::path& folder, const std::string& stem) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Accepts only the stem followed by one to nine digits: for "book", "book12" passes, while
        // "book" and "booklet" do not.
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        const std::string digits = name.substr(stem.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        // A save holds its temporary locked from creation to rename.
        if (e.is_regular_file(ec) && !e.is_symlink(ec) && ownerGone(e.path()))
            fs::remove(e.path(), ec);
    }
}

}  // namespace qz::store
