/*
 * Encodes a source file's bytes into a content record, either in memory or appended to a data
 * file, and decodes a record stored in a data file into an output file or into memory. Decoding
 * goes through decodeFile. It opens the data file, checks the record's range and opens an Output.
 * Then it runs a decoder from content_record over a RecordSource on the file, and Output's sink
 * receives the decoded pieces. Appending writes chunk headers and records straight at the data
 * file's end and truncates back to that end on any failure.
 */
#include "format/content_record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include "common/byte_io.h"
#include "format/content_record.h"
#include "format/content_record_format.h"
#include "format/data_file.h"

namespace qz::store {
namespace {

using namespace record;

// Messages of the program for data files that vanished or cannot be read.
constexpr const char* kDataFileDeleted = errorText(ErrorCode::Missing);
constexpr const char* kDataFileUnreadable = errorText(ErrorCode::Unreadable);
constexpr const char* kAppendFailed = errorText(ErrorCode::Append);

// A missing file is told apart from one that exists but will not open, so callers get Missing or
// Unreadable, each with the program's own message.
Result<DataFile> openForReading(const std::filesystem::path& dataFile) {
    std::error_code ec;
    if (!std::filesystem::exists(dataFile, ec))
        return makeError(ErrorCode::Missing, kDataFileDeleted);
    auto f = DataFile::open(dataFile, DataFile::Mode::Read);
    if (!f) return makeError(ErrorCode::Unreadable, kDataFileUnreadable);
    return f;
}

// Where decoded bytes go.
class Output {
  public:
    // With no path the output collects bytes in memory. Otherwise parent directories are created,
    // and a failure there shows up as the open failing. The file is truncated when overwriting and
    // appended to otherwise.
    static Result<Output> open(const std::optional<std::filesystem::path>& path, bool overwrite) {
        Output out;
        if (!path) return out;
        std::error_code ec;
        if (path->has_parent_path()) std::filesystem::create_directories(path->parent_path(), ec);
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_APPEND);
        out.fd_ = ::open(path->c_str(), flags, 0644);
        if (out.fd_ < 0) return makeError(ErrorCode::Write, "cannot write " + path->string());
        return out;
    }
    Output() = default;
    // The moved-from output gets fd -1, so only one destructor closes the descriptor.
    Output(Output&& o) noexcept : fd_(std::exchange(o.fd_, -1)), memory_(std::move(o.memory_)) {}
    ~Output() {
        if (fd_ >= 0) ::close(fd_);
    }

    // The sink captures this, so the Output must stay where it is while the sink is in use. Short
    // writes are continued and EINTR is retried. Any other error or a zero-byte write returns
    // false, which the decoders report as a write error.
    ByteSink sink() {
        return [this](std::span<const std::uint8_t> piece) {
            if (fd_ < 0) {
                memory_.insert(memory_.end(), piece.begin(), piece.end());
                return true;
            }
            std::size_t done = 0;
            while (done < piece.size()) {
                ssize_t n = ::write(fd_, piece.data() + done, piece.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                done += static_cast<std::size_t>(n);
            }
            return true;
        };
    }
    // Closing is where a delayed write error can surface, so a failed close fails the whole
    // decode. The returned memory bytes are empty for file output.
    Result<Decoded> finish(std::uint64_t size) {
        if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0)
            return makeError(ErrorCode::Write, "the output could not be completed");
        return Decoded{size, std::move(memory_)};
    }

  private:
    int fd_ = -1;
    std::vector<std::uint8_t> memory_;
};

// A zero-length record: an empty output file where one is wanted.
Result<Decoded> decodeEmpty(const std::optional<std::filesystem::path>& output, bool overwrite) {
    std::error_code ec;
    // In append mode an existing output is left untouched, since appending nothing changes
    // nothing. Otherwise an empty file is created or truncated.
    if (output && (overwrite || !std::filesystem::exists(*output, ec))) {
        auto out = Output::open(output, true);
        if (!out) return out.error();
        return out->finish(0);
    }
    return Decoded{};
}

using Decoder = Result<std::uint64_t> (*)(const RecordSource&, std::uint64_t, std::uint64_t,
                                          const ByteSink&);

Result<Decoded> decodeFile(const std::filesystem::path& dataFile,
                           const std::optional<std::filesystem::path>& output, bool overwrite,
                           std::uint64_t storedLength, std::uint64_t position, Decoder decode) {
    auto file = openForReading(dataFile);
    if (!file) return file.error();
    // The data file is opened first, so a missing one is reported even for an empty record.
    if (storedLength == 0) return decodeEmpty(output, overwrite);
    // The range is checked before Output::open, so an out-of-range record never creates or
    // truncates the output.
    if (position > file->size() || storedLength > file->size() - position)
        return makeError(ErrorCode::PastEnd, "the record runs past the end of its data file");
    auto out = Output::open(output, overwrite);
    if (!out) return out.error();
    RecordSource src(*file);
    auto produced = decode(src, position, storedLength, out->sink());
    if (!produced) return produced.error();
    return out->finish(*produced);
}

}  // namespace

Result<std::vector<std::uint8_t>> Compressionfile(const std::filesystem::path& source,
                                                  std::uint64_t offset, std::uint64_t count) {
    std::error_code ec;
    if (source.empty() || !std::filesystem::is_regular_file(source, ec))
        return std::vector<std::uint8_t>{};
    auto file = DataFile::open(source, DataFile::Mode::Read);
    if (!file) return file.error();
    std::uint64_t size = file->size();
    // A zero count means the whole file. Otherwise both values are clamped: for a 100-byte file,
    // offset 150 and count 10 become offset 100 and count 0, which encodes an empty source.
    if (count == 0) {
        offset = 0;
        count = size;
    } else {
        offset = std::min(offset, size);
        count = std::min(count, size - offset);
    }
    // The record's size field is 32 bits, so a larger range cannot be described.
    if (count > std::numeric_limits<std::uint32_t>::max())
        return makeError(ErrorCode::TooLarge, "a single record holds at most 4 GiB");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    if (!file->readAt(offset, bytes))
        return makeError(ErrorCode::Io, "cannot read " + source.string());
    return encodeRecord(bytes, compressionFor(source));
}

Result<AppendedRecord> Compressionfile1(const std::filesystem::path& source,
                                        const std::filesystem::path& dataFile,
                                        std::uint64_t offset) {
    std::error_code ec;
    // A missing source, or an offset at or past its end, appends nothing and returns an empty
    // AppendedRecord rather than an error.
    if (source.empty() || !std::filesystem::is_regular_file(source, ec)) return AppendedRecord{};
    auto src = DataFile::open(source, DataFile::Mode::Read);
    if (!src) return src.error();
    std::uint64_t sourceSize = src->size();
    if (offset >= sourceSize) return AppendedRecord{};
    std::uint64_t left = sourceSize - offset;

    auto data = DataFile::open(dataFile, DataFile::Mode::ReadWrite);
    if (!data) return makeError(ErrorCode::Append, kAppendFailed);
    const std::uint64_t start = data->size();
    const Compression level = compressionFor(source);
    // Above the chunk size, each record is preceded by the chunk marker and a little-endian
    // length. This is the same layout encodeSource builds, so decodeAnyTo reads either form.
    const bool chunked = left > kChunkSourceBytes;

    // Truncating to the data file's old size drops any partly written record, so a failed append
    // leaves the file at its former length.
    auto undo = [&](const char* what) -> Error {
        data->truncate(start);
        return makeError(ErrorCode::Append, std::string(kAppendFailed) + " (" + what + ")");
    };

    std::vector<std::uint8_t> piece;
    std::uint64_t at = offset;
    std::uint64_t written = 0;
    while (left > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkSourceBytes));
        piece.resize(n);
        if (!src->readAt(at, piece)) return undo("source read failed");
        std::vector<std::uint8_t> rec = encodeRecord(piece, level);
        if (chunked) {
            std::vector<std::uint8_t> header(kChunkMarker.begin(), kChunkMarker.end());
            appendLE32(header, static_cast<std::uint32_t>(rec.size()));
            if (!data->writeAt(start + written, header)) return undo("write failed");
            written += header.size();
        }
        if (!data->writeAt(start + written, rec)) return undo("write failed");
        written += rec.size();
        at += n;
        left -= n;
    }
    // written is the stored length; callers hand it back to the decoders with start as the
    // position.
    return AppendedRecord{start, written};
}

DecodeMode decodeModeFromCode(int code) {
    // Any code other than 1 and 6 appends.
    if (code == 1) return DecodeMode::Overwrite;
    if (code == 6) return DecodeMode::Memory;
    return DecodeMode::Append;
}

Result<Decoded> DeCompressionfile1(const std::filesystem::path& dataFile,
                                   const std::filesystem::path& output, DecodeMode mode,
                                   std::uint64_t storedLength, std::uint64_t position) {
    std::optional<std::filesystem::path> target;
    // Memory mode, kNoFile or an empty path leaves the target unset, so the bytes come back in
    // Decoded.
    if (mode != DecodeMode::Memory && output != kNoFile && !output.empty()) target = output;
    // decodeRecordTo reads no chunk headers, so this path takes only single records.
    return decodeFile(dataFile, target, mode == DecodeMode::Overwrite, storedLength, position,
                      &decodeRecordTo);
}

Result<Decoded> DeCompressionfile(const std::filesystem::path& dataFile,
                                  const std::optional<std::filesystem::path>& output,
                                  bool deleteFirst, std::uint64_t storedLength,
                                  std::uint64_t position) {
    // Larger records first check the free space where the output goes, or in the temp directory
    // when the output has no parent path. If the space cannot be read, the check is skipped. The
    // comparison uses the stored length, not the decoded size.
    if (storedLength > kFreeSpaceCheckBytes) {
        std::error_code ec;
        auto where = output && output->has_parent_path() ? output->parent_path()
                                                         : std::filesystem::temp_directory_path(ec);
        std::filesystem::create_directories(where, ec);
        auto space = std::filesystem::space(where, ec);
        if (!ec && space.available < storedLength)
            return makeError(ErrorCode::NoSpace, kNoSpaceMessage);
    }
    // Unlike DeCompressionfile1, this path also takes chunked records, through decodeAnyTo.
    return decodeFile(dataFile, output, deleteFirst, storedLength, position, &decodeAnyTo);
}

}  // namespace qz::store
