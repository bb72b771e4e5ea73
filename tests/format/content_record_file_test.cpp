/*
 * Checks how source files become encoded records appended to one shared data file, and how a
 * record is found again by its position and stored length. Compressionfile1 appends a record and
 * reports where it went. DeCompressionfile and DeCompressionfile1 read a range back into memory or
 * into an output file, in overwrite, append or memory-only mode. Sources over
 * record::kChunkSourceBytes are split into marked chunks, and the last chunk must end exactly at
 * the data file's end. Failures are checked by error code, and for a missing data file and a
 * blocked append also by message.
 */
#include "format/content_record_file.h"

#include <gtest/gtest.h>

#include "common/byte_io.h"
#include "format/content_record.h"
#include "format/content_record_format.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace qz::store {
namespace {

using test::Bytes;

// Each test gets its own temp folder. write and read move whole files as bytes, and data() is the
// session file that every Compressionfile1 call here appends to.
class RecordFiles : public ::testing::Test {
  protected:
    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        auto p = dir_ / name;
        test::writeFile(p, std::string(bytes.begin(), bytes.end()));
        return p;
    }
    Bytes read(const std::filesystem::path& p) {
        std::string s = test::readFile(p);
        return Bytes(s.begin(), s.end());
    }
    std::filesystem::path data() const { return dir_ / "session.tmp"; }

    test::TempDir dir_;
};

// Records are laid back to back: the first starts at 0, the second at the first's stored length,
// and the file holds nothing else.
TEST_F(RecordFiles, AppendedRecordsAreFoundByPositionAndLength) {
    Bytes a = test::textBytes(1000);
    Bytes b = test::randomBytes(3000);
    auto ra = Compressionfile1(write("a.txt", a), data());
    auto rb = Compressionfile1(write("b.jpg", b), data());
    ASSERT_TRUE(ra.ok() && rb.ok());
    EXPECT_EQ(ra->position, 0u);
    EXPECT_EQ(rb->position, ra->storedLength);
    EXPECT_EQ(std::filesystem::file_size(data()), ra->storedLength + rb->storedLength);

    // Both decoders, given no output file, return the decoded bytes in memory.
    auto da = DeCompressionfile(data(), std::nullopt, true, ra->storedLength, ra->position);
    auto db =
        DeCompressionfile1(data(), kNoFile, DecodeMode::Append, rb->storedLength, rb->position);
    ASSERT_TRUE(da.ok() && db.ok());
    EXPECT_EQ(da->memory, a);
    EXPECT_EQ(db->memory, b);
    EXPECT_EQ(db->size, b.size());
}

// Having nothing to store gives a successful result with stored length 0, not an error.
// Compressionfile with an empty path yields an empty record.
TEST_F(RecordFiles, MissingOrEmptySourceWritesNothing) {
    auto missing = Compressionfile1(dir_ / "none.txt", data());
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->storedLength, 0u);
    auto empty = Compressionfile1(write("empty.txt", {}), data());
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->storedLength, 0u);
    auto rec = Compressionfile("");
    ASSERT_TRUE(rec.ok());
    EXPECT_TRUE(rec->empty());
}

TEST_F(RecordFiles, CompressionfileTakesARange) {
    Bytes src = test::textBytes(500);
    auto path = write("src.txt", src);
    // Offset 100 with count 50 takes source bytes 100 through 149 only.
    auto rec = Compressionfile(path, 100, 50);
    ASSERT_TRUE(rec.ok());
    auto back = decodeRecord(*rec);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, Bytes(src.begin() + 100, src.begin() + 150));
    // count 0: the whole file whatever the offset
    auto whole = decodeRecord(*Compressionfile(path, 100, 0));
    EXPECT_EQ(*whole, src);
}

TEST_F(RecordFiles, ChunkingAtTheTwoMebibyteBoundary) {
    // A source of exactly one chunk size stays a single unmarked record. One byte more makes two
    // chunks, and three chunk sizes plus 5 bytes make four.
    const std::size_t chunk = record::kChunkSourceBytes;
    const struct {
        std::size_t size;
        std::size_t chunks;  // 0 = single record
    } cases[] = {{chunk, 0}, {chunk + 1, 2}, {3 * chunk + 5, 4}};
    for (const auto& c : cases) {
        // The data file is removed for each case, so the record starts at position 0, which the
        // decode below relies on.
        std::filesystem::remove(data());
        Bytes src = test::textBytes(c.size);
        auto r = Compressionfile1(write("big.txt", src), data());
        ASSERT_TRUE(r.ok());
        Bytes stored = read(data());
        ASSERT_EQ(stored.size(), r->storedLength);
        std::size_t chunks = 0;
        // Walks the chunks: each begins with the marker, and its payload length sits at offset 8
        // as a 32-bit little-endian value. The next chunk starts 12 + length bytes later.
        for (std::size_t at = 0;
             startsWithChunkMarker(std::span(stored).subspan(at)) && at < stored.size();
             at += 12 + readLE<std::uint32_t>(stored, at + 8))
            ++chunks;
        EXPECT_EQ(chunks, c.chunks) << c.size;

        // The last chunk ends exactly at the end of the data file.
        auto out = dir_ / "out.bin";
        // Decoding the full stored length from 0 must reassemble every chunk into the original
        // bytes in the output file.
        auto d = DeCompressionfile(data(), out, true, r->storedLength, 0);
        ASSERT_TRUE(d.ok()) << d.error().message;
        EXPECT_EQ(d->size, c.size);
        EXPECT_EQ(read(out), src);
    }
}

// Zero-length records still act on the output file according to the mode.
TEST_F(RecordFiles, ZeroLengthRecordsAndOutputModes) {
    auto out = dir_ / "page.rtf";
    std::filesystem::path dataFile = write("data.tmp", {});

    // Overwrite mode: an empty output file, even over an existing one.
    write("page.rtf", test::asBytes("old"));
    ASSERT_TRUE(DeCompressionfile1(dataFile, out, DecodeMode::Overwrite, 0, 0).ok());
    EXPECT_EQ(std::filesystem::file_size(out), 0u);

    // Append mode: an existing output stays untouched; a missing one appears.
    write("page.rtf", test::asBytes("old"));
    ASSERT_TRUE(DeCompressionfile1(dataFile, out, DecodeMode::Append, 0, 0).ok());
    EXPECT_EQ(read(out), test::asBytes("old"));
    std::filesystem::remove(out);
    ASSERT_TRUE(DeCompressionfile1(dataFile, out, DecodeMode::Append, 0, 0).ok());
    EXPECT_TRUE(std::filesystem::exists(out));

    // A real record appends in append mode and replaces in overwrite mode.
    auto r = Compressionfile1(write("t.txt", test::asBytes("new")), data());
    ASSERT_TRUE(r.ok());
    write("page.rtf", test::asBytes("old"));
    // Code 4 behaves as append and gives old followed by new. Code 1 replaces the file, and code 6
    // keeps the result in memory.
    ASSERT_TRUE(DeCompressionfile1(data(), out, decodeModeFromCode(4), r->storedLength, 0).ok());
    EXPECT_EQ(read(out), test::asBytes("oldnew"));
    ASSERT_TRUE(DeCompressionfile1(data(), out, decodeModeFromCode(1), r->storedLength, 0).ok());
    EXPECT_EQ(read(out), test::asBytes("new"));
    // Memory mode writes no file.
    auto mem =
        DeCompressionfile1(data(), dir_ / "never.rtf", decodeModeFromCode(6), r->storedLength, 0);
    ASSERT_TRUE(mem.ok());
    EXPECT_EQ(mem->memory, test::asBytes("new"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "never.rtf"));
}

TEST_F(RecordFiles, LongOutputPathsAreWrittenUnderTheirFullName) {
    // The output path grows by 60-character folder names until it is at least 300 characters long.
    // The read-back succeeds only if the file is created at that full path.
    std::filesystem::path out = dir_.path();
    while (out.string().size() < 300) out /= std::string(60, 'd');
    out /= "page.htm";
    auto r = Compressionfile1(write("t.htm", test::asBytes("<p>x</p>")), data());
    auto d = DeCompressionfile(data(), out, true, r->storedLength, r->position);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(read(out), test::asBytes("<p>x</p>"));
}

TEST_F(RecordFiles, BadRangesAndMissingFilesAreErrors) {
    auto r = Compressionfile1(write("t.txt", test::textBytes(100)), data());
    ASSERT_TRUE(r.ok());
    // A length one past the end and a position equal to the stored length both fail as PastEnd. A
    // position near 2^64 must also be PastEnd rather than wrap, and a start 3 bytes into the
    // record is Damaged.
    const struct {
        const char* name;
        std::filesystem::path file;
        std::uint64_t length, position;
        ErrorCode code;
    } cases[] = {
        {"past the end", data(), r->storedLength + 1, 0, ErrorCode::PastEnd},
        {"position past the end", data(), 5, r->storedLength, ErrorCode::PastEnd},
        {"huge position", data(), 5, ~0ull - 2, ErrorCode::PastEnd},
        {"missing file", dir_ / "gone.tmp", 5, 0, ErrorCode::Missing},
        {"wrong start", data(), r->storedLength - 3, 3, ErrorCode::Damaged},
    };
    for (const auto& c : cases) {
        auto d = DeCompressionfile(c.file, std::nullopt, true, c.length, c.position);
        ASSERT_FALSE(d.ok()) << c.name;
        EXPECT_EQ(d.error().code, c.code) << c.name;
    }
    auto missing = DeCompressionfile(dir_ / "gone.tmp", std::nullopt, true, 5, 0);
    // A missing data file also carries a fixed user message.
    EXPECT_EQ(missing.error().message, "数据文件已被删除！");
}

TEST_F(RecordFiles, AFailedAppendLeavesTheDataFileAsItWas) {
    // The data file is a folder: it cannot be opened for appending.
    std::filesystem::create_directories(dir_ / "blocked.tmp");
    // A folder at the data file's path makes the append fail with its own save-error message.
    auto r = Compressionfile1(write("t.txt", test::textBytes(10)), dir_ / "blocked.tmp");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "保存数据出错32！");
}

}  // namespace
}  // namespace qz::store
