// Backups of a Book file ("备份数据" and the automatic backup before Save).
//
// A backup is trusted only when it can be restored: the Book is read whole
// first (every checksum, every item decoded, as `check` does; the header
// checksum alone covers only the start of the file), then copied into a
// temporary file beside the backup (shared blocks where the file system
// can, so a large Book costs little), flushed and renamed into place. The
// earlier backup of the same name is never written over in place: it
// becomes the second generation, and the oldest beyond the number kept
// goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "book/book_context.h"
#include "common/progress.h"
#include "common/result.h"

namespace qz::store {

inline constexpr unsigned kDefaultBackupGenerations = 3;
inline constexpr unsigned kMostBackupGenerations = 99;

// The folder backups of `book` go to: `chosen` when set, else "备份文件"
// beside the Book.
std::filesystem::path backupFolder(const std::filesystem::path& book,
                                   const std::filesystem::path& chosen);

// Generation `generation` (1 the newest) of a backup of `book` in
// `folder`: the Book's name without extension, `date` ("yyyy-mm-dd" for a
// backup on command, empty for the automatic one), "#", the generation
// from 2 on, ".bak1".
std::filesystem::path backupPath(const std::filesystem::path& folder,
                                 const std::filesystem::path& book, std::string_view date,
                                 unsigned generation = 1);

// Today as "yyyy-mm-dd" (local time).
std::string backupDate();

// Reads the Book file at `book` whole, as `check` does, without changing
// it. `openPasswordField`: the Book's open-password field when the caller
// knows its password already (the open Book), so that nobody is asked.
Status verifyBookFile(const std::filesystem::path& book, const BookContext& context,
                      std::optional<std::span<const std::uint8_t>> openPasswordField = {});

struct BackupRequest {
    std::filesystem::path folder{};  // where (see backupFolder)
    std::string date{};              // empty: the automatic backup's name
    unsigned generations = kDefaultBackupGenerations;
    std::optional<std::span<const std::uint8_t>> openPasswordField{};  // see verifyBookFile
    Progress* progress = nullptr;
};

// Verifies `book`, then puts a copy of it at generation 1 of its name in
// the request's folder, earlier generations moved down one. Returns the
// backup's path. On failure every earlier backup is as it was.
Result<std::filesystem::path> makeBackup(const std::filesystem::path& book,
                                         const BackupRequest& request, const BookContext& context);

// Messages of backing up.
namespace msg {
inline constexpr const char* kBackupUnverified =
    "文件没有正确保存，不能进行自动备份，请手动复制一份到其它盘!";
inline constexpr const char* kSaveBeforeBackup = "请先进行保存，再进行备份吧!";
// A large-file Book's backup is its index file: the data folder is not copied.
inline constexpr const char* kIndexOnlyBackup =
    "大文件方式管理，只备份索引数据!\n需要完整数据备份，请进行另存为!";
inline constexpr const char* kBackupMade = "备份的文件为：";
inline constexpr const char* kBackupRestoreHint = "需要恢复数据把后缀名.bak1改为.qzd即可";
}  // namespace msg

}  // namespace qz::store
