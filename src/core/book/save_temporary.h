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

struct SaveTemporary {
    DataFile file;
    std::filesystem::path path;

    // Removes the temporaries of dead saves of `target`, then creates and
    // locks this process's own beside it.
    static Result<SaveTemporary> open(const std::filesystem::path& target);
    // Puts the complete file in `target`'s place: mode, owner and group
    // carried over, the data on disk before the rename, the rename before
    // success is reported. On failure the temporary is removed.
    Status commit(const std::filesystem::path& target);
    // Gives the temporary up.
    void discard();
};

}  // namespace qz::store
