/*
 * Makes a backup copy of a Book file. makeBackup first opens the file a second time, read-only,
 * through verifyBookFile and checks its Directories. It then copies the file into a SaveTemporary,
 * shifts the older generations of the same date down by one, and commits the copy as generation 1.
 * backupPath builds each name from the Book's stem, a date text and a generation number;
 * backupFolder and backupDate give a default folder and the date text. A failed check, copy or
 * flush returns before any existing backup is renamed.
 */
#include "book/book_backup.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "book/book_check.h"
#include "book/open_book.h"
#include "book/remembered_passwords.h"
#include "book/save_temporary.h"
#include "format/data_file.h"

namespace qz::store {

namespace fs = std::filesystem;

fs::path backupFolder(const fs::path& book, const fs::path& chosen) {
    // A chosen folder wins; otherwise backups go into a folder named 备份文件 beside the Book.
    if (!chosen.empty()) return chosen;
    return book.parent_path() / "备份文件";
}

fs::path backupPath(const fs::path& folder, const fs::path& book, std::string_view date,
                    unsigned generation) {
    // For example, stem notes, date D and generation 3 give notesD#3.bak1, while generation 1
    // gives notesD#.bak1 with no number after the #.
    std::string name = book.stem().string();
    name += date;
    name += '#';
    if (generation > 1) name += std::to_string(generation);
    name += ".bak1";
    return folder / name;
}

// This is the local calendar date as YYYY-MM-DD from localtime_r, so it follows the machine's time
// zone.
std::string backupDate() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

Status verifyBookFile(const fs::path& book, const BookContext& context,
                      std::optional<std::span<const std::uint8_t>> openPasswordField) {
    // A second, read-only opening: it takes the file as it lies on disk,
    // whatever the open Book holds in its session files.
    FixedPrompter quiet(Answer::No);
    // The quiet prompter answers No to any prompt, and the opening is read-only, with no index
    // backup and no recovery.
    BookContext ctx{.workRoot = context.workRoot,
                    .prompter = &quiet,
                    .programName = context.programName,
                    .readOnly = true,
                    .indexBackup = false,
                    .recoverable = false};
    std::optional<RememberedPasswords> known;
    fs::path knownFile;
    if (openPasswordField) {
        // The password was typed when the Book was opened; its verifier is
        // lent to this opening alone.
        std::error_code ec;
        fs::create_directories(context.workRoot, ec);
        // The password file is named by process id inside workRoot and removed once the reader is
        // gone.
        knownFile = context.workRoot / (".verify-" + std::to_string(::getpid()));
        known.emplace(knownFile);
        (void)known->remember(*openPasswordField);
        ctx.remembered = &*known;
    }
    Status result = Ok{};
    {
        OpenBook reader(ctx);
        auto opened = reader.open(book);
        if (!opened) {
            result = makeError(ErrorCode::Damaged, opened.error().message);
        } else {
            std::string first;
            // Only the first problem's text is kept for the message; any nonzero result marks the
            // file damaged.
            const std::size_t bad =
                checkDirectories(reader, 0, [&](std::size_t index, std::string_view what) {
                    if (first.empty())
                        first = "Directory " + std::to_string(index) + ": " + std::string(what);
                });
            if (bad) result = makeError(ErrorCode::Damaged, first);
        }
    }
    if (!knownFile.empty()) {
        std::error_code ec;
        fs::remove(knownFile, ec);
    }
    return result;
}

namespace {

// Copies the whole of `in` into `out`: shared blocks (a reflink) where the
// file system can, else inside the kernel, else through a buffer.
bool copyWhole(const fs::path& from, SaveTemporary& out) {
    // The DataFile is opened first to get the size that both copy paths are checked against.
    auto in = DataFile::open(from, DataFile::Mode::Read);
    if (!in) return false;
    const std::uint64_t size = in->size();
    {
        const int src = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        const int dst = ::open(out.path.c_str(), O_WRONLY | O_CLOEXEC);
        // A clone counts only if the ioctl succeeded and the target then has the source's size.
        // Otherwise the target is cut to 0 and filled through copyFrom, which is checked against
        // the same size.
        const bool cloned = src >= 0 && dst >= 0 && ::ioctl(dst, FICLONE, src) == 0;
        if (src >= 0) ::close(src);
        if (dst >= 0) ::close(dst);
        if (cloned && out.file.size() == size) return true;
    }
    return out.file.truncate(0) && out.file.copyFrom(*in, 0, size, 0) && out.file.size() == size;
}

// Moves generations 1 .. n-1 down one, the oldest going. Generation 1 is
// linked, not moved, so that a backup of that name exists at every moment.
void shiftGenerations(const fs::path& folder, const fs::path& book, std::string_view date,
                      unsigned generations) {
    std::error_code ec;
    // k runs from generations-1 down to 2, so the oldest moves first. For example, with 4
    // generations #3 becomes #4, replacing it, and #2 becomes #3; then #1 is linked as #2. Rename
    // errors are ignored.
    for (unsigned k = generations; k-- > 2;) {
        const fs::path older = backupPath(folder, book, date, k);
        if (fs::exists(older, ec)) fs::rename(older, backupPath(folder, book, date, k + 1), ec);
    }
    if (generations < 2) return;
    const fs::path newest = backupPath(folder, book, date, 1);
    if (!fs::exists(newest, ec)) return;
    const fs::path second = backupPath(folder, book, date, 2);
    fs::remove(second, ec);
    fs::create_hard_link(newest, second, ec);
    // Where a hard link cannot be made, a copy takes its place.
    if (ec) fs::copy_file(newest, second, fs::copy_options::overwrite_existing, ec);
}

}  // namespace

Result<fs::path> makeBackup(const fs::path& book, const BackupRequest& request,
                            const BookContext& context) {
    std::error_code ec;
    // Only a Book that already lies on disk as a regular file can be backed up.
    if (!fs::is_regular_file(book, ec))
        return makeError(ErrorCode::Missing, msg::kSaveBeforeBackup);
    if (request.progress) request.progress->setText("正在检查文件...");
    if (auto v = verifyBookFile(book, context, request.openPasswordField); !v)
        return makeError(ErrorCode::Damaged,
                         std::string(msg::kBackupUnverified) + "\n" + v.error().message);
    fs::create_directories(request.folder, ec);
    const fs::path target = backupPath(request.folder, book, request.date, 1);
    auto temporary = SaveTemporary::open(target);
    if (!temporary) return temporary.error();
    if (request.progress) request.progress->setText("正在备份...");
    // On a failed copy, the temporary is discarded and every existing generation is left as it
    // was.
    if (!copyWhole(book, *temporary)) {
        temporary->discard();
        return makeError(ErrorCode::Write,
                         "cannot copy " + book.string() + " to " + temporary->path.string());
    }
    // The copy is sealed before any older generation moves, so a failed flush also leaves the
    // existing backups untouched.
    if (!temporary->seal(target, false)) {
        temporary->discard();
        return makeError(ErrorCode::Write, "cannot flush " + temporary->path.string());
    }
    // The generation count is clamped to the range 1 to kMostBackupGenerations. After the shift,
    // #2 is a link to the old #1, so the commit below can replace #1 without losing it.
    shiftGenerations(request.folder, book, request.date,
                     std::clamp(request.generations, 1u, kMostBackupGenerations));
    if (auto c = temporary->commit(target); !c) return c.error();
    return target;
}

}  // namespace qz::store
