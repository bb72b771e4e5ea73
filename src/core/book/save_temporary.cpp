/*
 * Writes a save beside its target and puts it in place: open() or openNamed() create and lock the
 * temporary, seal() flushes it, and commit() renames it over the target, through a TargetClaim
 * when one was taken, then flushes the folder. TargetClaim::take locks an existing regular target
 * before writing, and replaceWith creates a missing target only while its name is still free.
 */
#include "book/save_temporary.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "book/work_folder.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

fs::path folderOf(const fs::path& p) {
    return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

}  // namespace

fs::path realTarget(const fs::path& target) {
    std::error_code ec;
    // A symbolic link is replaced by its resolved path; when resolving fails, the name as given is
    // returned.
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::weakly_canonical(target, ec);
        if (!ec) return real;
    }
    return target;
}

std::string savingStem(const fs::path& target) {
    return "." + target.filename().string() + ".saving";
}

Result<TargetClaim> TargetClaim::take(const fs::path& target, const DataFile* own) {
    TargetClaim c;
    c.target_ = target;
    struct stat st {};
    // A missing target (ENOENT) is claimed as new and left unlocked; any other stat failure
    // refuses the claim.
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return makeError(ErrorCode::OpenTarget,
                             "cannot look at " + target.string() + ": " + std::strerror(errno));
        c.wasNew_ = true;
        return c;
    }
    // Never opened before this test: opening a FIFO would wait for a writer.
    if (!S_ISREG(st.st_mode))
        return makeError(ErrorCode::Refused, "目标不是普通文件，不能写入：" + target.string());
    // This process's own Book file is locked already: when device and inode match, no second lock
    // is taken and lock_ stays closed.
    if (own && own->isOpen())
        if (auto held = own->identity();
            held && held->device == st.st_dev && held->inode == st.st_ino)
            return c;
    auto file = DataFile::open(target, DataFile::Mode::Read);
    if (!file) return makeError(ErrorCode::OpenTarget, file.error().message);
    if (!file->tryLockExclusive())
        return makeError(ErrorCode::AlreadyOpen, errorText(ErrorCode::AlreadyOpen));
    // Locked, but perhaps after another writer had replaced the file: the
    // lock must be on the file the name still leads to.
    auto locked = file->identity();
    auto now = identityOf(target);
    if (!locked || !now || !locked->sameFile(*now))
        return makeError(ErrorCode::AlreadyOpen, errorText(ErrorCode::AlreadyOpen));
    c.lock_ = std::move(*file);
    return c;
}

Status TargetClaim::replaceWith(const fs::path& from) const {
    if (!wasNew_) {
        if (::rename(from.c_str(), target_.c_str()) != 0)
            return makeError(ErrorCode::SaveFailed,
                             "cannot replace " + target_.string() + ": " + std::strerror(errno));
        return Ok{};
    }
    // The target did not exist: it must not have appeared meanwhile.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
        return Ok{};
    if (errno == EEXIST)
        return makeError(ErrorCode::AlreadyOpen, errorText(ErrorCode::AlreadyOpen));
    // File systems without that kind of rename: a hard link fails the same
    // way on an existing name.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return makeError(ErrorCode::SaveFailed,
                         "cannot create " + target_.string() + ": " + std::strerror(errno));
    // link() fails with EEXIST on a taken name, like the rename above; on success the staging name
    // is unlinked, leaving the file under the target name only.
    if (::link(from.c_str(), target_.c_str()) == 0) {
        ::unlink(from.c_str());
        return Ok{};
    }
    if (errno == EEXIST)
        return makeError(ErrorCode::AlreadyOpen, errorText(ErrorCode::AlreadyOpen));
    // Any other link failure falls back to a plain rename.
    if (::rename(from.c_str(), target_.c_str()) != 0)
        return makeError(ErrorCode::SaveFailed,
                         "cannot create " + target_.string() + ": " + std::strerror(errno));
    return Ok{};
}

Result<SaveTemporary> SaveTemporary::open(const fs::path& target) {
    const fs::path folder = folderOf(target);
    removeStaleTemporaries(folder, savingStem(target));
    SaveTemporary t;
    // The pid keeps temporaries of different processes apart: target book.qz with pid 1234 gives
    // .book.qz.saving1234.
    t.path = folder / (savingStem(target) + std::to_string(::getpid()));
    std::error_code ec;
    // A leftover of the same name is removed, so the file opened next is created afresh.
    fs::remove(t.path, ec);
    auto file = DataFile::open(t.path, DataFile::Mode::ReadWrite);
    if (!file || !file->tryLockExclusive()) {
        // Open or lock failed: the file is removed so no unlocked temporary is left.
        fs::remove(t.path, ec);
        return makeError(ErrorCode::OpenTarget, "cannot write beside " + target.string());
    }
    t.file = std::move(*file);
    return t;
}

Result<SaveTemporary> SaveTemporary::openNamed(const fs::path& path) {
    auto file = DataFile::open(path, DataFile::Mode::ReadWrite);
    if (!file) return makeError(ErrorCode::OpenTarget, "cannot write " + path.string());
    if (!file->tryLockExclusive())
        return makeError(ErrorCode::AlreadyOpen, errorText(ErrorCode::AlreadyOpen));
    SaveTemporary t;
    t.file = std::move(*file);
    t.path = path;
    // Emptied only once the lock is held, so a file another writer still holds is never truncated.
    if (!t.file.truncate(0)) {
        t.discard();
        return makeError(ErrorCode::Write, "cannot write " + path.string());
    }
    return t;
}

bool SaveTemporary::seal(const fs::path& target, bool keepMode) {
    std::error_code ec;
    // A failed mode copy is ignored; only the flush decides sealed.
    if (keepMode && fs::exists(target, ec)) (void)file.copyModeFrom(target);
    sealed = file.sync();
    return sealed;
}

Status SaveTemporary::commit(const fs::path& target, const TargetClaim* claim) {
    std::error_code ec;
    if (!sealed && !seal(target)) {
        discard();
        return makeError(ErrorCode::SaveFailed, "step 31: the file could not be flushed");
    }
    if (claim) {
        if (auto r = claim->replaceWith(path); !r) {
            discard();
            // AlreadyOpen passes through unchanged, telling a lost race apart from a failed
            // rename.
            if (r.error().code == ErrorCode::AlreadyOpen) return r.error();
            return makeError(ErrorCode::SaveFailed, "step 32: " + r.error().message);
        }
    } else if (fs::rename(path, target, ec); ec) {
        discard();
        return makeError(ErrorCode::SaveFailed, "step 32: cannot replace " + target.string());
    }
    // The folder is flushed after the rename so the new entry reaches the disk as well.
    syncFolder(folderOf(target));
    return Ok{};
}

void SaveTemporary::discard() {
    // Closing first also releases the lock.
    file.close();
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace qz::store
