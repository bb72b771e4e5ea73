#include "format/content_record.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "format/content_record_format.h"
#include "format/data_file.h"

namespace qz::store {
namespace {

using namespace record;

constexpr std::size_t kIoBlock = 256 * 1024;

std::size_t scrambleCount(std::uint64_t recordLength) {
    return static_cast<std::size_t>((recordLength - 1) % kScrambleMax) + 1;
}

void scramble(std::span<std::uint8_t> bytes, std::uint8_t key, int sign) {
    for (std::size_t j = 0; j < bytes.size(); ++j) {
        unsigned amount = (kScrambleCoefficient * static_cast<unsigned>(j) + key) & 0xFFu;
        bytes[j] = static_cast<std::uint8_t>(bytes[j] + sign * static_cast<int>(amount));
    }
}

// The trailer key when `trailer` (10 bytes) is one of ours.
std::optional<std::uint8_t> trailerKey(std::span<const std::uint8_t> trailer) {
    unsigned k = trailer[0];
    for (std::size_t i = 1; i <= kTrailerCheckedBytes; ++i)
        if (trailer[i] != k + i * kTrailerStep) return std::nullopt;
    return static_cast<std::uint8_t>(k);
}

Error damaged(const std::string& what) {
    return makeError(ErrorCode::Damaged, what);
}

// Where inflated bytes go: a growing vector, or a fixed buffer handed to a
// sink piece by piece.
class VectorOutput {
  public:
    VectorOutput(std::vector<std::uint8_t>& out, std::uint64_t expected) : out_(out) {
        // Reserving touches no memory, so the size field may size it, up to
        // a cap: a lying field costs address space, never real memory.
        constexpr std::uint64_t kReserveCap = 64ull << 20;
        out_.reserve(out_.size() + static_cast<std::size_t>(std::min(expected, kReserveCap)));
    }
    std::span<std::uint8_t> space(std::uint64_t left) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kIoBlock * 4));
        if (out_.capacity() - out_.size() < want)
            out_.reserve(std::max(out_.capacity() * 2, out_.size() + want));
        std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(out_.capacity() - out_.size(), left));
        start_ = out_.size();
        out_.resize(start_ + room);
        return {out_.data() + start_, room};
    }
    bool commit(std::size_t used, std::size_t offered) {
        out_.resize(out_.size() - (offered - used));
        return true;
    }

  private:
    std::vector<std::uint8_t>& out_;
    std::size_t start_ = 0;
};

// The buffer is as large as the record says it decodes to, up to a block,
// and left uninitialised: most records are small, and zeroing a block for
// each of them cost more than inflating them.
class SinkOutput {
  public:
    SinkOutput(const ByteSink& sink, std::uint64_t expected)
        : sink_(sink),
          size_(static_cast<std::size_t>(std::clamp<std::uint64_t>(expected, 1, kIoBlock))),
          buf_(new std::uint8_t[size_]) {}
    std::span<std::uint8_t> space(std::uint64_t left) {
        return {buf_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, size_))};
    }
    bool commit(std::size_t used, std::size_t) {
        return used == 0 || sink_(std::span<const std::uint8_t>(buf_.get(), used));
    }

  private:
    const ByteSink& sink_;
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> buf_;
};

// Inflates a zlib stream whose first bytes are `head` and whose remaining
// `tailLength` bytes `readTail` supplies, producing exactly `expected` bytes.
// The stream is read to its end, so that its Adler-32 checksum is verified:
// a stream that is cut off, damaged, or longer than its size field says is
// an error, whatever was produced before.
template <typename Output, typename ReadTail>
Result<std::uint64_t> inflateExactly(std::span<const std::uint8_t> head, std::uint64_t tailLength,
                                     ReadTail readTail, std::uint64_t expected, Output& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return makeError(ErrorCode::Memory, "zlib could not start");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&zs};

    std::uint64_t produced = 0;
    std::uint64_t tailDone = 0;
    std::span<const std::uint8_t> input = head;
    bool headDone = false;
    std::array<std::uint8_t, 64> overflow{};  // output past the size field lands here
    for (;;) {
        if (zs.avail_in == 0) {
            if (!headDone) {
                headDone = true;
            } else {
                if (tailDone >= tailLength)
                    return damaged(produced < expected
                                       ? "the compressed stream is shorter than its size field"
                                       : "the compressed stream is cut off");
                auto block = readTail(tailDone);
                if (block.empty()) return makeError(ErrorCode::Io, "read failed inside a record");
                input = block;
                tailDone += block.size();
            }
            zs.next_in = const_cast<Bytef*>(input.data());
            zs.avail_in = static_cast<uInt>(input.size());
            if (zs.avail_in == 0) continue;
        }
        const bool past = produced >= expected;
        auto space = past ? std::span<std::uint8_t>(overflow) : out.space(expected - produced);
        zs.next_out = space.data();
        zs.avail_out = static_cast<uInt>(space.size());
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t used = space.size() - zs.avail_out;
        if (past) {
            if (used > 0) return damaged("the compressed stream is longer than its size field");
        } else {
            produced += used;
            if (!out.commit(used, space.size()))
                return makeError(ErrorCode::Write, "the output could not be written");
        }
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) continue;  // needs more input
        if (rc != Z_OK) return damaged("the compressed stream is damaged");
    }
    if (produced < expected) return damaged("the compressed stream is shorter than its size field");
    return produced;
}

struct RecordShape {
    std::uint64_t length = 0;  // size field + stream (trailer excluded)
    std::optional<std::uint8_t> key;
};

RecordShape shapeOf(std::uint64_t storedLength, std::span<const std::uint8_t> trailer) {
    RecordShape shape{storedLength, std::nullopt};
    if (storedLength > kTrailerBytes) {
        shape.key = trailerKey(trailer);
        if (shape.key) shape.length -= kTrailerBytes;
    }
    return shape;
}

// The descrambled first bytes of a record and what its size field says.
struct RecordHead {
    std::array<std::uint8_t, kScrambleMax> bytes{};
    std::size_t length = 0;      // bytes of `bytes` in use
    std::uint64_t expected = 0;  // the original size
};

// `fill` copies the record's first `n` bytes into its argument.
template <typename Fill>
Result<RecordHead> readHead(const RecordShape& shape, Fill fill) {
    RecordHead h;
    h.length = static_cast<std::size_t>(std::min<std::uint64_t>(shape.length, kScrambleMax));
    if (!fill(std::span(h.bytes).first(h.length))) return makeError(ErrorCode::Io, "read failed");
    if (shape.key) scramble(std::span(h.bytes).first(scrambleCount(shape.length)), *shape.key, -1);
    h.expected = readLE<std::uint32_t>(h.bytes, 0);
    if (h.expected > (shape.length - kSizeFieldBytes) * kMaxInflateRatio + 64)
        return damaged("the size field is impossible for the stream's length");
    return h;
}

}  // namespace

Compression compressionFor(const std::filesystem::path& source) {
    std::string ext = source.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::array<const char*, 8> media = {".jpg", ".gif", ".mpg",  ".mpeg",
                                                     ".mp3", ".mp4", ".rmvb", ".rm"};
    for (const char* m : media)
        if (ext == m) return Compression::Stored;
    return Compression::Default;
}

std::uint8_t drawRecordKey() {
    thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<unsigned> dist(kKeyMin, kKeyMax);
    return static_cast<std::uint8_t>(dist(rng));
}

namespace {

// libdeflate's level for compressed records. Its level 4 writes streams
// within half a percent of zlib's default level 6 on Chinese documentation
// pages (2-4% longer on English prose) at about two thirds of the CPU of its
// own level 6: compressing is the larger part of what an import spends on a
// web page, and a page with its neighbours is compressed twice.
constexpr int kDeflateLevel = 4;

// The zlib stream of `source` written at `out`, its length returned. Stored
// blocks come from zlib; compressed ones from libdeflate, at about three
// times zlib's speed.
std::size_t deflateInto(std::span<const std::uint8_t> source, Compression level,
                        std::vector<std::uint8_t>& out) {
    if (level == Compression::Stored) {
        uLongf streamLength = compressBound(static_cast<uLong>(source.size()));
        out.resize(kSizeFieldBytes + streamLength + kTrailerBytes);
        if (compress2(out.data() + kSizeFieldBytes, &streamLength, source.data(),
                      static_cast<uLong>(source.size()), kStoredLevel) != Z_OK)
            throw std::bad_alloc();
        return streamLength;
    }
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    thread_local std::unique_ptr<libdeflate_compressor, Free> deflater(
        libdeflate_alloc_compressor(kDeflateLevel));
    if (!deflater) throw std::bad_alloc();
    const std::size_t bound = libdeflate_zlib_compress_bound(deflater.get(), source.size());
    out.resize(kSizeFieldBytes + bound + kTrailerBytes);
    const std::size_t streamLength = libdeflate_zlib_compress(
        deflater.get(), source.data(), source.size(), out.data() + kSizeFieldBytes, bound);
    if (streamLength == 0) throw std::bad_alloc();  // the bound always fits
    return streamLength;
}

}  // namespace

std::vector<std::uint8_t> encodeRecord(std::span<const std::uint8_t> source, Compression level,
                                       std::uint8_t key) {
    std::vector<std::uint8_t> out;
    const std::size_t streamLength = deflateInto(source, level, out);
    writeLE<std::uint32_t>(out, 0, static_cast<std::uint32_t>(source.size()));
    std::size_t length = kSizeFieldBytes + streamLength;
    out.resize(length + kTrailerBytes);
    for (std::size_t i = 0; i < kTrailerBytes; ++i)
        out[length + i] = static_cast<std::uint8_t>(key + i * kTrailerStep);
    scramble(std::span(out).first(scrambleCount(length)), key, +1);
    return out;
}

std::vector<std::uint8_t> encodeRecord(std::span<const std::uint8_t> source, Compression level) {
    return encodeRecord(source, level, drawRecordKey());
}

std::vector<std::uint8_t> encodeSource(std::span<const std::uint8_t> source, Compression level) {
    if (source.size() <= kChunkSourceBytes) return encodeRecord(source, level);
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < source.size(); at += kChunkSourceBytes) {
        auto piece = source.subspan(at, std::min(kChunkSourceBytes, source.size() - at));
        auto rec = encodeRecord(piece, level);
        out.insert(out.end(), kChunkMarker.begin(), kChunkMarker.end());
        appendLE32(out, static_cast<std::uint32_t>(rec.size()));
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

std::vector<std::uint8_t> RecordCache::encode(std::span<const std::uint8_t> source,
                                              Compression level) {
    // Small sources cost less to encode than to remember; large ones would
    // crowd out the rest.
    if (source.size() < 512 || source.size() > limit_ / 16) return encodeSource(source, level);
    const std::size_t hash = std::hash<std::string_view>{}(
        {reinterpret_cast<const char*>(source.data()), source.size()});
    {
        std::lock_guard lock(m_);
        auto [from, to] = byHash_.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (it->second->level == level && std::ranges::equal(it->second->source, source))
                return it->second->record;
    }
    auto entry = std::make_shared<Entry>(
        Entry{{source.begin(), source.end()}, encodeSource(source, level), level});
    std::vector<std::uint8_t> record = entry->record;
    std::lock_guard lock(m_);
    held_ += entry->source.size() + entry->record.size();
    order_.emplace_back(hash, entry.get());
    byHash_.emplace(hash, std::move(entry));
    while (held_ > limit_ && !order_.empty()) {
        auto [h, oldest] = order_.front();
        order_.pop_front();
        auto [from, to] = byHash_.equal_range(h);
        for (auto it = from; it != to; ++it)
            if (it->second.get() == oldest) {
                held_ -= oldest->source.size() + oldest->record.size();
                byHash_.erase(it);
                break;
            }
    }
    return record;
}

bool hasTrailer(std::span<const std::uint8_t> stored) {
    return stored.size() > kTrailerBytes && trailerKey(stored.last(kTrailerBytes)).has_value();
}

bool startsWithChunkMarker(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kChunkMarker.size() &&
           std::equal(kChunkMarker.begin(), kChunkMarker.end(), bytes.begin());
}

RecordSource::RecordSource(const DataFile& file) : file_(&file) {}

std::uint64_t RecordSource::size() const {
    return file_ ? file_->size() : memory_.size();
}

std::span<const std::uint8_t> RecordSource::view(std::uint64_t offset, std::size_t n) const {
    if (file_ || offset > memory_.size() || n > memory_.size() - offset) return {};
    return memory_.subspan(static_cast<std::size_t>(offset), n);
}

bool RecordSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (file_) return file_->readAt(offset, out);
    if (offset > memory_.size() || out.size() > memory_.size() - offset) return false;
    std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

namespace {

// The shape and descrambled head of the single record at `position`.
struct LocatedRecord {
    RecordShape shape;
    RecordHead head;
};
Result<LocatedRecord> locateRecord(const RecordSource& src, std::uint64_t position,
                                   std::uint64_t storedLength) {
    std::uint64_t total = src.size();
    if (position > total || storedLength > total - position)
        return makeError(ErrorCode::PastEnd, "the record runs past the end of its data file");
    std::array<std::uint8_t, kTrailerBytes> trailer{};
    if (storedLength > kTrailerBytes && !src.read(position + storedLength - kTrailerBytes, trailer))
        return makeError(ErrorCode::Io, "read failed");
    RecordShape shape = shapeOf(storedLength, trailer);
    if (shape.length < kSizeFieldBytes) return damaged("the record is too short");
    auto head =
        readHead(shape, [&](std::span<std::uint8_t> out) { return src.read(position, out); });
    if (!head) return head.error();
    return LocatedRecord{shape, *head};
}

// A record held in memory whose original fits a few megabytes is inflated
// in one call of libdeflate, which checks the Adler-32 as zlib does, at
// about twice its speed. Whatever it does not decode exactly to the size
// field is left to the streaming path (nullopt), which says what is wrong
// and hands the sink what came before the damage, as it always did.
std::optional<Result<std::uint64_t>> inflateWhole(const RecordSource& src, std::uint64_t position,
                                                  const LocatedRecord& rec, const ByteSink& sink) {
    constexpr std::uint64_t kWholeOutput = 8u << 20;
    const std::size_t headLength = rec.head.length;
    const std::uint64_t streamLength = rec.shape.length - kSizeFieldBytes;
    const std::uint64_t expected = rec.head.expected;
    if (expected > kWholeOutput) return std::nullopt;
    const auto tail = src.view(position + headLength, rec.shape.length - headLength);
    if (tail.size() + headLength != rec.shape.length) return std::nullopt;
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> inflater(
        libdeflate_alloc_decompressor());
    if (!inflater) return std::nullopt;
    // The stream: the descrambled rest of the head, then the tail.
    const std::unique_ptr<std::uint8_t[]> stream(
        new std::uint8_t[static_cast<std::size_t>(std::max<std::uint64_t>(streamLength, 1))]);
    std::copy(rec.head.bytes.begin() + kSizeFieldBytes, rec.head.bytes.begin() + headLength,
              stream.get());
    std::copy(tail.begin(), tail.end(), stream.get() + (headLength - kSizeFieldBytes));
    const std::size_t size = static_cast<std::size_t>(expected);
    const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[std::max<std::size_t>(size, 1)]);
    std::size_t produced = 0;
    if (libdeflate_zlib_decompress(inflater.get(), stream.get(),
                                   static_cast<std::size_t>(streamLength), out.get(), size,
                                   &produced) != LIBDEFLATE_SUCCESS ||
        produced != size)
        return std::nullopt;
    // To the sink in the pieces the streaming path hands it.
    for (std::size_t at = 0; at < size; at += kIoBlock) {
        const std::size_t n = std::min(kIoBlock, size - at);
        if (!sink(std::span<const std::uint8_t>(out.get() + at, n)))
            return Result<std::uint64_t>(
                makeError(ErrorCode::Write, "the output could not be written"));
    }
    return Result<std::uint64_t>(std::uint64_t{expected});
}

// Runs `single(position, length)` over a chunked record's chunks (or once
// over a single record) and adds up what it returns. Every chunk up to the
// stored length must be there and whole: a chunk marker that is not one is
// damage, not the end of the record.
template <typename Single>
Result<std::uint64_t> overChunks(const RecordSource& src, std::uint64_t position,
                                 std::uint64_t storedLength, Single single) {
    std::array<std::uint8_t, 8> marker{};
    if (storedLength < marker.size() || !src.read(position, marker) ||
        !startsWithChunkMarker(marker))
        return single(position, storedLength);
    if (position > src.size() || storedLength > src.size() - position)
        return makeError(ErrorCode::PastEnd, "the record runs past the end of its data file");
    std::uint64_t consumed = 0;
    std::uint64_t total = 0;
    while (consumed < storedLength) {
        const std::uint64_t pos = position + consumed;
        if (consumed + kChunkHeaderBytes > storedLength)
            return damaged("a chunk header is cut off");
        if (!src.read(pos, marker)) return makeError(ErrorCode::Io, "read failed");
        if (!startsWithChunkMarker(marker)) return damaged("a chunk marker is damaged");
        std::array<std::uint8_t, 4> len{};
        if (!src.read(pos + 8, len)) return makeError(ErrorCode::Io, "read failed");
        const std::int32_t m = readLE<std::int32_t>(len, 0);
        if (m < 0 || consumed + kChunkHeaderBytes + static_cast<std::uint64_t>(m) > storedLength)
            return damaged("a chunk length runs past the record");
        auto part = single(pos + kChunkHeaderBytes, static_cast<std::uint64_t>(m));
        if (!part) return part.error();
        total += *part;
        consumed += kChunkHeaderBytes + static_cast<std::uint64_t>(m);
    }
    return total;
}

}  // namespace

Result<std::uint64_t> decodeRecordTo(const RecordSource& src, std::uint64_t position,
                                     std::uint64_t storedLength, const ByteSink& sink) {
    if (storedLength == 0) return std::uint64_t{0};
    auto rec = locateRecord(src, position, storedLength);
    if (!rec) return rec.error();
    const std::size_t headLength = rec->head.length;
    std::vector<std::uint8_t> block;
    std::uint64_t tailStart = position + headLength;
    std::uint64_t tailLength = rec->shape.length - headLength;
    auto readTail = [&](std::uint64_t done) -> std::span<const std::uint8_t> {
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kIoBlock, tailLength - done));
        if (auto held = src.view(tailStart + done, n); !held.empty()) return held;
        block.resize(n);
        if (!src.read(tailStart + done, block)) return {};
        return block;
    };
    if (auto whole = inflateWhole(src, position, *rec, sink)) return *whole;
    SinkOutput out(sink, rec->head.expected);
    return inflateExactly(std::span<const std::uint8_t>(rec->head.bytes)
                              .subspan(kSizeFieldBytes, headLength - kSizeFieldBytes),
                          tailLength, readTail, rec->head.expected, out);
}

Result<std::uint64_t> decodeAnyTo(const RecordSource& src, std::uint64_t position,
                                  std::uint64_t storedLength, const ByteSink& sink) {
    // A small record in a file is read in one piece and decoded from memory:
    // its marker, trailer, head and stream would otherwise be a read each.
    // One that does not lie whole in the file takes the path below, which
    // says what is wrong with it.
    if (!src.inMemory() && storedLength > 0 && storedLength <= kIoBlock) {
        const std::size_t n = static_cast<std::size_t>(storedLength);
        const std::unique_ptr<std::uint8_t[]> held(new std::uint8_t[n]);
        const std::span<std::uint8_t> bytes(held.get(), n);
        if (src.read(position, bytes)) {
            const RecordSource memory(bytes);
            return decodeAnyTo(memory, 0, storedLength, sink);
        }
    }
    // Each chunk (at most 2 MiB of source) is read whole too, so that it is
    // inflated in one call, at twice the speed of the stream.
    constexpr std::uint64_t kWholeChunk = 4u << 20;
    std::vector<std::uint8_t> chunk;
    return overChunks(src, position, storedLength, [&](std::uint64_t at, std::uint64_t length) {
        if (!src.inMemory() && length <= kWholeChunk) {
            chunk.resize(static_cast<std::size_t>(length));
            if (src.read(at, chunk)) return decodeRecordTo(RecordSource(chunk), 0, length, sink);
        }
        return decodeRecordTo(src, at, length, sink);
    });
}

Result<std::uint64_t> declaredSize(const RecordSource& src, std::uint64_t position,
                                   std::uint64_t storedLength) {
    return overChunks(src, position, storedLength,
                      [&](std::uint64_t at, std::uint64_t length) -> Result<std::uint64_t> {
                          if (length == 0) return std::uint64_t{0};
                          auto rec = locateRecord(src, at, length);
                          if (!rec) return rec.error();
                          return rec->head.expected;
                      });
}

Result<std::vector<std::uint8_t>> decodeRecord(std::span<const std::uint8_t> stored) {
    // Inflates straight into the result: no intermediate buffer.
    if (stored.empty()) return std::vector<std::uint8_t>{};
    RecordShape shape =
        shapeOf(stored.size(), stored.size() > kTrailerBytes ? stored.last(kTrailerBytes)
                                                             : std::span<const std::uint8_t>{});
    if (shape.length < kSizeFieldBytes) return damaged("the record is too short");
    auto head = readHead(shape, [&](std::span<std::uint8_t> out) {
        std::copy_n(stored.begin(), out.size(), out.begin());
        return true;
    });
    if (!head) return head.error();
    const std::size_t headLength = head->length;
    const std::uint64_t expected = head->expected;

    std::vector<std::uint8_t> out;
    VectorOutput sink(out, expected);
    auto tail = stored.subspan(headLength, static_cast<std::size_t>(shape.length) - headLength);
    auto readTail = [&](std::uint64_t) { return tail; };
    auto r = inflateExactly(std::span<const std::uint8_t>(head->bytes)
                                .subspan(kSizeFieldBytes, headLength - kSizeFieldBytes),
                            tail.size(), readTail, expected, sink);
    if (!r) return r.error();
    return out;
}

Result<std::vector<std::uint8_t>> decodeAny(std::span<const std::uint8_t> stored) {
    if (!startsWithChunkMarker(stored)) return decodeRecord(stored);
    std::vector<std::uint8_t> out;
    RecordSource src(stored);
    auto r = decodeAnyTo(src, 0, stored.size(), [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
    });
    if (!r) return r.error();
    return out;
}

}  // namespace qz::store
