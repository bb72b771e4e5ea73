// Content records in memory and streamed from a data file: the codec every
// stored Page, tree, link list, picture and settings file goes through.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/result.h"

namespace qz::store {

class DataFile;

enum class Compression { Default, Stored };

// Stored blocks for sources whose extension says they are compressed media
// (".jpg", ".gif", ".mpg", ".mpeg", ".mp3", ".mp4", ".rmvb", ".rm").
Compression compressionFor(const std::filesystem::path& source);

// A random key from the key range.
std::uint8_t drawRecordKey();

// One single record (size field, zlib stream, trailer, scramble) of
// `source`; the result's size is the stored length.
std::vector<std::uint8_t> encodeRecord(std::span<const std::uint8_t> source, Compression level,
                                       std::uint8_t key);
std::vector<std::uint8_t> encodeRecord(std::span<const std::uint8_t> source,
                                       Compression level = Compression::Default);

// A single record for sources up to the chunk size, chunks above it.
std::vector<std::uint8_t> encodeSource(std::span<const std::uint8_t> source,
                                       Compression level = Compression::Default);

// encodeSource for the files of an import, many of which are stored more
// than once (a style sheet every page names, a page its neighbours link
// to, a picture stored as a Page and in its page's folder): the record of
// bytes met before is handed out again (the same bytes at the same level
// decode alike whatever the record's key). Safe on any thread; keeps at
// most `limit` bytes of sources and records, the oldest going first.
class RecordCache {
  public:
    explicit RecordCache(std::size_t limit = 16u << 20) : limit_(limit) {}
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> source,
                                     Compression level = Compression::Default);

  private:
    struct Entry {
        std::vector<std::uint8_t> source, record;
        Compression level;
    };
    std::mutex m_;
    std::size_t limit_, held_ = 0;
    std::unordered_multimap<std::size_t, std::shared_ptr<const Entry>> byHash_;
    std::deque<std::pair<std::size_t, const Entry*>> order_;  // oldest first
};

// True when the stored bytes end in a trailer of this format.
bool hasTrailer(std::span<const std::uint8_t> stored);
bool startsWithChunkMarker(std::span<const std::uint8_t> bytes);

// Receives decoded bytes in pieces; returning false stops decoding (an
// output that cannot be written).
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

// Reads the stored bytes of a record: from memory or from a data file.
class RecordSource {
  public:
    explicit RecordSource(std::span<const std::uint8_t> memory) : memory_(memory) {}
    explicit RecordSource(const DataFile& file);

    std::uint64_t size() const;
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    bool inMemory() const { return file_ == nullptr; }
    // `n` bytes at `offset` without a copy, for a source in memory; empty
    // otherwise or when they are not all there.
    std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t n) const;

  private:
    std::span<const std::uint8_t> memory_;
    const DataFile* file_ = nullptr;
};

// Decodes the single record of `storedLength` bytes at `position`, sending
// the original bytes to `sink`; returns their number. Errors: the range runs
// past the source, the stream is damaged or shorter than its size field, the
// size field is impossible for the stream's length.
Result<std::uint64_t> decodeRecordTo(const RecordSource& src, std::uint64_t position,
                                     std::uint64_t storedLength, const ByteSink& sink);

// Decodes a chunked or single record (a chunked one starts with the chunk
// marker) at `position`.
Result<std::uint64_t> decodeAnyTo(const RecordSource& src, std::uint64_t position,
                                  std::uint64_t storedLength, const ByteSink& sink);

// The original size a single or chunked record declares (its size fields,
// summed over the chunks), without decoding it. Impossible sizes for the
// stream's length are damage.
Result<std::uint64_t> declaredSize(const RecordSource& src, std::uint64_t position,
                                   std::uint64_t storedLength);

// Whole-buffer helpers.
Result<std::vector<std::uint8_t>> decodeRecord(std::span<const std::uint8_t> stored);
Result<std::vector<std::uint8_t>> decodeAny(std::span<const std::uint8_t> stored);

}  // namespace qz::store
