// The file-level entry points of the Content record codec: a source file
// into a record (or appended to a data file), a record in a data file back
// into a file or into memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/result.h"

namespace qz::store {

// Builds one single record of `count` bytes of `source` from `offset`
// (count 0: the whole file from its start). A missing or unnamed source
// gives an empty record (stored length 0).
// Kept name.
Result<std::vector<std::uint8_t>> Compressionfile(const std::filesystem::path& source,
                                                  std::uint64_t offset = 0,
                                                  std::uint64_t count = 0);

struct AppendedRecord {
    std::uint64_t position = 0;      // 0-based offset of the record in the data file
    std::uint64_t storedLength = 0;  // 0 when nothing was written
};

// Appends the source's record to `dataFile` (created when missing): a single
// record up to 2 MiB of source, chunks above it, each chunk built and written
// before the next is read. The source is read from `offset` to its end. A
// missing or empty source writes nothing. A failed write leaves the data
// file as it was.
// Kept name.
Result<AppendedRecord> Compressionfile1(const std::filesystem::path& source,
                                        const std::filesystem::path& dataFile,
                                        std::uint64_t offset = 0);

// What a decoding call did: how many bytes it produced, and the bytes
// themselves when they were kept in memory.
struct Decoded {
    std::uint64_t size = 0;
    std::vector<std::uint8_t> memory;
};

// Output modes of DeCompressionfile1.
enum class DecodeMode : int {
    Append = 0,     // 0, 2, 3, 4 and 5 append to an existing output
    Overwrite = 1,  // create or overwrite
    Memory = 6,     // keep the result in memory only
};
DecodeMode decodeModeFromCode(int code);

// The output name that means "keep it in memory" whatever the mode.
inline constexpr const char* kNoFile = "no file";

// Decodes the single record of `storedLength` bytes at the 0-based
// `position` of `dataFile`. A zero-length record creates an empty output in
// overwrite mode or when the output is missing, and leaves an existing one
// alone otherwise.
// Kept name.
Result<Decoded> DeCompressionfile1(const std::filesystem::path& dataFile,
                                   const std::filesystem::path& output, DecodeMode mode,
                                   std::uint64_t storedLength, std::uint64_t position);

// Decodes a chunked or single record. `deleteFirst` overwrites the output
// instead of appending to it; no output (nullopt) keeps the bytes in memory.
// A chunked record above 5 MiB is refused when the output's file system has
// less free space than the record's stored length.
// Kept name.
Result<Decoded> DeCompressionfile(const std::filesystem::path& dataFile,
                                  const std::optional<std::filesystem::path>& output,
                                  bool deleteFirst, std::uint64_t storedLength,
                                  std::uint64_t position);

// The message for too little free space to unpack a record.
inline constexpr const char* kNoSpaceMessage = errorText(ErrorCode::NoSpace);

}  // namespace qz::store
