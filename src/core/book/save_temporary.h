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

    // Removes the temporaries of dead saves of `target`, then creates and
    // locks this process's own beside it.
    static Result<SaveTemporary> open(const std::filesystem::path& target);
    // Puts the complete file in `target`'s place: mode, owner and group
    // carried over, the data on disk before the rename, the rename before
    // success is reported. On failure the temporary is removed. `claim`:
    // the one taken on `target` before writing (none: the caller holds the
    // target itself).
    Status commit(const std::filesystem::path& target, const TargetClaim* claim = nullptr);
    // Gives the temporary up.
    void discard();
};

}  // namespace qz::store
