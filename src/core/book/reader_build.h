// A Reader build: the reader program with the Book behind it and the
// footer that tells the program where its Book starts. Started, the
// program finds the footer and opens its Book in reading mode. The target
// is replaced only once the build is complete: an old build stays runnable
// when this one fails or is stopped.
#pragma once

#include <filesystem>

#include "book/open_book.h"
#include "common/progress.h"

namespace qz::store {

// Builds `target` from the program `reader` (of a build, only its program
// part is taken) and the open Book, which stays open where it was.
Status buildReader(OpenBook& book, const std::filesystem::path& reader,
                   const std::filesystem::path& target, Progress* progress = nullptr);

}  // namespace qz::store
