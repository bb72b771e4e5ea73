#include "book/save_temporary.h"

#include <unistd.h>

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
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::weakly_canonical(target, ec);
        if (!ec) return real;
    }
    return target;
}

std::string savingStem(const fs::path& target) {
    return "." + target.filename().string() + ".saving";
}

Result<SaveTemporary> SaveTemporary::open(const fs::path& target) {
    const fs::path folder = folderOf(target);
    removeStaleTemporaries(folder, savingStem(target));
    SaveTemporary t;
    t.path = folder / (savingStem(target) + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove(t.path, ec);
    auto file = DataFile::open(t.path, DataFile::Mode::ReadWrite);
    if (!file || !file->tryLockExclusive()) {
        fs::remove(t.path, ec);
        return makeError(ErrorCode::OpenTarget, "cannot write beside " + target.string());
    }
    t.file = std::move(*file);
    return t;
}

Status SaveTemporary::commit(const fs::path& target) {
    std::error_code ec;
    if (fs::exists(target, ec)) (void)file.copyModeFrom(target);
    if (!file.sync()) {
        discard();
        return makeError(ErrorCode::SaveFailed, "step 31: the file could not be flushed");
    }
    fs::rename(path, target, ec);
    if (ec) {
        discard();
        return makeError(ErrorCode::SaveFailed, "step 32: cannot replace " + target.string());
    }
    syncFolder(folderOf(target));
    return Ok{};
}

void SaveTemporary::discard() {
    file.close();
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace qz::store
