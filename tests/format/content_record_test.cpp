/*
 * Tests encoding and decoding of content records: a 32-bit little-endian source size, a zlib
 * stream, then a trailer whose presence marks the first bytes as scrambled with the key. Records
 * without a trailer still decode as plain. Any damage must come back as ErrorCode::Damaged rather
 * than as wrong bytes. Sources over record::kChunkSourceBytes are split into chunks, each led by a
 * marker and a length, and compressionFor picks Stored for some media extensions.
 */
#include "format/content_record.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/byte_io.h"
#include "format/content_record_format.h"
#include "support/bytes.h"

namespace qz::store {
namespace {

using test::Bytes;

// The record before trailer and scramble: size field + zlib stream.
Bytes plainRecord(const Bytes& source, int level) {
    // compressBound gives the worst-case stream size, so the buffer starts large and is cut to the
    // real length once compress2 reports it.
    uLongf len = compressBound(static_cast<uLong>(source.size()));
    Bytes out(4 + len);
    writeLE<std::uint32_t>(out, 0, static_cast<std::uint32_t>(source.size()));
    EXPECT_EQ(
        compress2(out.data() + 4, &len, source.data(), static_cast<uLong>(source.size()), level),
        Z_OK);
    out.resize(4 + len);
    return out;
}

// Stored blocks make the record length predictable: L = source + 15.
TEST(ContentRecord, ScrambleCoversTheFirstBytesUpTo255) {
    const struct {
        std::size_t recordLength;
        std::size_t scrambled;
    } cases[] = {{16, 16}, {255, 255}, {256, 1}, {300, 45}, {510, 255}, {511, 1}};
    const std::uint8_t key = 33;
    for (const auto& c : cases) {
        // Level 0 writes one stored block, so the record is 4 size bytes, 2 zlib header bytes, 5
        // block header bytes, the source and a 4-byte Adler-32: source + 15.
        Bytes source = test::randomBytes(c.recordLength - 15);
        Bytes plain = plainRecord(source, 0);
        ASSERT_EQ(plain.size(), c.recordLength);
        Bytes stored = encodeRecord(source, Compression::Stored, key);
        ASSERT_EQ(stored.size(), c.recordLength + record::kTrailerBytes);
        for (std::size_t j = 0; j < plain.size(); ++j) {
            std::uint8_t expected =
                j < c.scrambled ? static_cast<std::uint8_t>(plain[j] + 7 * j + key) : plain[j];
            ASSERT_EQ(stored[j], expected) << "L=" << c.recordLength << " j=" << j;
        }
        for (std::size_t i = 0; i < record::kTrailerBytes; ++i)
            EXPECT_EQ(stored[c.recordLength + i], key + 19 * i);
        auto back = decodeRecord(stored);
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(*back, source);
    }
}

TEST(ContentRecord, RoundTripsAcrossKeysAndSizes) {
    // Keys step by 7 across the allowed range, and sizes run from an empty source to 70000 bytes.
    for (unsigned key = record::kKeyMin; key <= record::kKeyMax; key += 7) {
        for (std::size_t n : {0u, 1u, 100u, 70000u}) {
            Bytes source = test::textBytes(n);
            auto back = decodeRecord(
                encodeRecord(source, Compression::Default, static_cast<std::uint8_t>(key)));
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(*back, source);
        }
    }
}

TEST(ContentRecord, OldRecordsWithoutTrailerReadAsPlain) {
    Bytes source = test::textBytes(5000);
    // A record built by plainRecord carries no trailer at all and must still decode.
    auto back = decodeRecord(plainRecord(source, 6));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, source);
    // A record that merely ends in bytes that are not a trailer is plain too.
    EXPECT_FALSE(hasTrailer(plainRecord(source, 6)));
    EXPECT_TRUE(hasTrailer(encodeRecord(source)));
}

TEST(ContentRecord, DamageIsAnErrorNeverACrash) {
    Bytes source = test::textBytes(20000);
    Bytes good = encodeRecord(source, Compression::Default, 20);

    Bytes flipped = good;
    // Flips several bits in the middle of the compressed stream.
    flipped[flipped.size() / 2] ^= 0x5A;

    Bytes cut = good;  // stream cut short, trailer kept
    ASSERT_GT(cut.size(), 60u);
    // Keeps the first 40 and last 10 bytes, dropping the middle of the stream.
    cut.erase(cut.begin() + 40, cut.end() - 10);

    Bytes liar = plainRecord(source, 6);  // size field claims 4 GiB
    writeLE<std::uint32_t>(liar, 0, 0xFFFFFFF0u);

    Bytes longer = plainRecord(source, 6);  // claims more than the stream holds
    writeLE<std::uint32_t>(longer, 0, static_cast<std::uint32_t>(source.size() + 1));

    const struct {
        const char* name;
        Bytes stored;
    } cases[] = {
        {"flipped", flipped}, {"cut", cut},
        {"size lies", liar},  {"longer", longer},
        {"tiny", {1, 2}},     {"trailer only", Bytes(good.end() - 11, good.end())},
    };
    // Each case must fail through decodeRecord with Damaged, and must fail through decodeAny as
    // well.
    for (const auto& c : cases) {
        auto r = decodeRecord(c.stored);
        EXPECT_FALSE(r.ok()) << c.name;
        if (!r.ok()) {
            EXPECT_EQ(r.error().code, ErrorCode::Damaged) << c.name;
        }
        auto any = decodeAny(c.stored);
        EXPECT_FALSE(any.ok()) << c.name;
    }
}

TEST(ContentRecord, ChunkedOnlyAboveTwoMebibytes) {
    Bytes exact = test::textBytes(record::kChunkSourceBytes);
    // A source of exactly kChunkSourceBytes stays a single record; only one byte more switches to
    // chunks.
    Bytes single = encodeSource(exact);
    EXPECT_FALSE(startsWithChunkMarker(single));

    Bytes over = test::textBytes(record::kChunkSourceBytes + 1);
    Bytes chunked = encodeSource(over);
    ASSERT_TRUE(startsWithChunkMarker(chunked));
    // Both chunks carry marker and length.
    std::uint32_t first = readLE<std::uint32_t>(chunked, 8);
    std::span<const std::uint8_t> second = std::span(chunked).subspan(12 + first);
    EXPECT_TRUE(startsWithChunkMarker(second));
    EXPECT_EQ(12 + readLE<std::uint32_t>(second, 8), second.size());

    auto back = decodeAny(chunked);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, over);
}

TEST(ContentRecord, ChunkLengthRunningPastTheRecordIsRefused) {
    Bytes chunked = encodeSource(test::textBytes(record::kChunkSourceBytes + 10));
    // An int32 length near its maximum, and then a negative one, must both be refused rather than
    // read past the buffer.
    writeLE<std::int32_t>(chunked, 8, 0x7FFFFFF0);
    auto r = decodeAny(chunked);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Damaged);
    writeLE<std::int32_t>(chunked, 8, -5);
    EXPECT_FALSE(decodeAny(chunked).ok());
}

// A flipped bit anywhere in a record either fails to decode or changes
// nothing: damaged bytes are never delivered.
TEST(ContentRecord, EveryFlippedBitIsCaughtOrHarmless) {
    Bytes source = test::randomBytes(600, 9);
    Bytes text = test::textBytes(2000);
    source.insert(source.end(), text.begin(), text.end());
    for (Compression level : {Compression::Default, Compression::Stored}) {
        const Bytes stored = encodeRecord(source, level, 40);
        std::size_t caught = 0;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            Bytes bad = stored;
            // Byte i gets bit i mod 8 flipped, so every bit position is tried somewhere in the
            // record.
            bad[i] ^= static_cast<std::uint8_t>(1u << (i % 8));
            auto r = decodeAny(bad);
            if (r.ok())
                EXPECT_EQ(*r, source) << "byte " << i;
            else
                ++caught;
        }
        // Only the trailer's unchecked bytes and deflate's few don't-care
        // bits may pass.
        EXPECT_GE(caught, stored.size() - 8);
    }
}

TEST(ContentRecord, StreamsThatDoNotEndWhereTheyShouldAreDamaged) {
    const Bytes source = test::textBytes(5000);
    const Bytes plain = plainRecord(source, 6);
    struct Case {
        const char* what;
        std::uint32_t sizeField;
        std::size_t cut;  // bytes dropped from the stream's end
    } cases[] = {
        {"size field smaller than the stream", 4000, 0},
        {"stream cut before its checksum", 5000, 3},
        {"stream cut inside its data", 5000, 20},
    };
    for (const auto& c : cases) {
        // Dropping 3 bytes removes part of the 4-byte Adler-32; dropping 20 cuts into the deflate
        // data itself.
        Bytes rec(plain.begin(), plain.end() - static_cast<std::ptrdiff_t>(c.cut));
        writeLE<std::uint32_t>(rec, 0, c.sizeField);
        auto r = decodeAny(rec);  // no trailer: read as a plain record
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().code, ErrorCode::Damaged) << c.what;
    }
}

TEST(ContentRecord, ADamagedChunkMarkerIsDamageNotTheEnd) {
    // Twice the chunk size plus 100 needs more than two chunks, so there is a marker after the
    // first one to damage.
    const Bytes source = test::textBytes(2 * record::kChunkSourceBytes + 100);
    Bytes chunked = encodeSource(source);
    std::size_t second = 12 + readLE<std::uint32_t>(chunked, 8);
    ASSERT_TRUE(startsWithChunkMarker(std::span(chunked).subspan(second)));
    // Altering one byte of the second marker must read as damage, not as the record ending after
    // the first chunk.
    chunked[second + 3] ^= 0x40;
    auto r = decodeAny(chunked);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Damaged);
}

TEST(ContentRecord, MediaExtensionsAreStoredUncompressed) {
    const struct {
        const char* path;
        Compression expected;
    } cases[] = {
        {"a/b/photo.JPG", Compression::Stored}, {"x.mpeg", Compression::Stored},
        {"x.rm", Compression::Stored},          {"x.rmvb", Compression::Stored},
        {"x.png", Compression::Default},        {"x.htm", Compression::Default},
        {"mp3", Compression::Default},
    };
    // Matching ignores case, as photo.JPG shows, and needs a dot: a bare "mp3" is no extension.
    for (const auto& c : cases) EXPECT_EQ(compressionFor(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace qz::store
