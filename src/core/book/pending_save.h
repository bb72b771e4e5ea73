// A save that runs beside the editor: prepared on the thread that owns the
// open Book, written on any thread, finished on the owning thread again.
//
//   auto pending = book.prepareSave(target, SaveMode::Save);   // owning thread
//   pending->write(progress);                                  // any thread
//   pending->finish();                                         // owning thread
//
// While a PendingSave exists, calls that replace or rewrite the Book file
// held open (opening, a new Book, every save, a password change, the
// in-place record update) are refused with ErrorCode::Busy. A Book closed
// meanwhile adopts nothing: finish() then discards what was written. It
// must end (finish or be destroyed) before its OpenBook does.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "book/open_book.h"
#include "book/save_writer.h"

namespace qz::store {

class PendingSave {
  public:
    ~PendingSave();
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;

    // Any thread: writes the new Book from the snapshot only. It touches
    // nothing of the OpenBook the owning thread may change meanwhile (tree,
    // header, state); items are read through the held file (positional
    // reads) and the session files (which only grow meanwhile). What it
    // has to tell the user waits for finish() when it runs elsewhere.
    Status write(Progress* progress = nullptr);

    // Owning thread, after write(): puts the new file in the target's place
    // and, for a save of the Book itself, adopts it. Edits made since the
    // snapshot are kept: every record field (main, hidden and bin trees)
    // that points at an item the save wrote is pointed at its new place;
    // fields that point at items appended since stay as they are. The Book
    // is Unchanged only when nothing changed since the snapshot. A failed
    // or cancelled write leaves the Book as it was, edits included.
    Status finish();

  private:
    friend class OpenBook;
    PendingSave(OpenBook& book, std::filesystem::path target, SaveMode mode, TargetClaim claim,
                bool adopt);

    OpenBook& book_;
    std::filesystem::path target_;
    SaveMode mode_;
    TargetClaim claim_;
    bool adopt_;
    SaveSnapshot snapshot_;
    std::thread::id owner_;
    std::optional<Result<WrittenBook>> written_;
    std::vector<std::string> messages_;  // told at finish() (written elsewhere)
    bool finished_ = false;
};

}  // namespace qz::store
