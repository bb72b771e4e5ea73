// The file a save writes beside its target before it takes the target's
// place: created afresh and locked from the start (a temporary nobody
// holds is a dead save's, see removeStaleTemporaries), then flushed and
// renamed over the target with the target's mode, owner and group.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"
#include "format/data_file.h"

namespace qz::store {

// The file a save replaces: a symbolic link is followed, so that the link
// stays and its target gets the new Book.
std::filesystem::path realTarget(const std::filesystem::path& target);

// ".NAME.saving": the name of `target`'s temporaries, before the pid.
std::string savingStem(const std::filesystem::path& target);

// The file a save or a Reader build is about to replace, claimed from
// before the first byte is written until the new file takes its place, so
// that two writers of one target cannot both report success:
// - a target that exists must be a regular file; it stays locked meanwhile
//   (a writer that cannot take the lock is refused, as for a Book another
//   process holds open);
// - a target that did not exist is created by the rename only while it still
//   does not exist: the second of two writers is refused then.
class TargetClaim {
  public:
    // `own`: the Book file this process holds open, which is locked already.
    // Refuses a target that is not a regular file (a device, a FIFO, a
    // folder) without opening it.
    static Result<TargetClaim> take(const std::filesystem::path& target,
                                    const DataFile* own = nullptr);
    // Puts `from` in the target's place (see above); `from` stays when this
    // fails.
    Status replaceWith(const std::filesystem::path& from) const;

  private:
    std::filesystem::path target_;
    DataFile lock_;  // the existing target, locked; closed when it was `own`
    bool wasNew_ = false;
};

struct SaveTemporary {
    DataFile file;
    std::filesystem::path path;
    bool sealed = false;  // flushed complete, see seal()

    // Removes the temporaries of dead saves of `target`, then creates and
    // locks this process's own beside it.
    static Result<SaveTemporary> open(const std::filesystem::path& target);
    // The temporary of a fixed name at `path` (a Reader build's): one that
    // another writer holds locked is refused (AlreadyOpen), one nobody
    // holds is a dead writer's and is taken over, emptied.
    static Result<SaveTemporary> openNamed(const std::filesystem::path& path);
    // The file is complete: it gets `target`'s mode, owner and group (when
    // `keepMode` and the target exists), then its data and mode go to the
    // disk in one flush. Called early, the flush runs while other work
    // finishes; commit() then has nothing left to flush.
    bool seal(const std::filesystem::path& target, bool keepMode = true);
    // Puts the complete file in `target`'s place: sealed first unless it
    // is, the rename before success is reported and flushed with its
    // folder. On failure the temporary is removed. `claim`: the one taken
    // on `target` before writing (none: the caller holds the target itself).
    Status commit(const std::filesystem::path& target, const TargetClaim* claim = nullptr);
    // Gives the temporary up.
    void discard();
};

}  // namespace qz::store
