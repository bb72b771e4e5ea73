// Whole-file replacement that a concurrent reader never sees half done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qz::text {

// Takes the bytes of a file being written, piece by piece; false when they
// could not be written.
using ChunkWriter = std::function<bool(std::span<const std::uint8_t>)>;

// Streams a file into place the same way: `produce` hands its bytes to the
// writer it is given; when it fails, or a write, the flush or the rename
// fails, `target` is left as it was. The target keeps its permission bits.
// A target that exists and is not a regular file (a device, a pipe) is
// written directly, every write checked.
Status writeStreamAtomically(const std::filesystem::path& target,
                             const std::function<Status(const ChunkWriter&)>& produce);

// Writes `bytes` to a temporary file beside `target`, flushes it to disk and
// renames it over `target`. On failure `target` is left as it was and the
// temporary file is removed. Creates the folder when missing.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Adds `line` to `file`, created (or narrowed) so that only its owner may
// read it: for notes that hold something private.
bool appendPrivately(const std::filesystem::path& file, std::string_view line);

// Reads a whole file; nullopt when it cannot be opened or read. Files larger
// than `maxBytes` are refused rather than loaded.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::size_t maxBytes = 64u << 20);

// Hands the bytes of a regular file to `sink` in pieces of at most
// `piece` bytes, so that a file of any size is read in constant memory.
// A FIFO or a device is refused at once (it could block or never end).
Status readFileInPieces(const std::filesystem::path& path, const ChunkWriter& sink,
                        std::size_t piece = 1u << 20);

}  // namespace qz::text
