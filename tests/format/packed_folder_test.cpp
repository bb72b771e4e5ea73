/*
 * Tests packing a main page and its companion folder into a byte range of a DataFile and unpacking
 * it again. writePackedFolder appends entries and returns the byte count, and packedFolderSize
 * sums what they unpack to. readPackedFolder extracts a range into a target folder and reports
 * files written, refused names and the first file. packHeldFolder builds the same bytes from a
 * tree held in memory, with a RecordCache reusing records for equal inputs. Hand-built ranges
 * check that escaping names are refused and damaged entries stop with an error.
 */
#include "format/packed_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/byte_io.h"
#include "format/content_record.h"
#include "format/data_file.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

class PackedFolders : public ::testing::Test {
  protected:
    // Writes content under dir_/src, creating parent folders first, and returns the full path.
    fs::path put(const fs::path& rel, const std::string& content) {
        fs::path p = dir_ / "src" / rel;
        fs::create_directories(p.parent_path());
        test::writeFile(p, content);
        return p;
    }
    // Opens or creates book.bin for reading and writing; each test's packed bytes go there.
    DataFile packFile() {
        auto f = DataFile::open(dir_ / "book.bin", DataFile::Mode::ReadWrite);
        EXPECT_TRUE(f.ok());
        return std::move(*f);
    }

    test::TempDir dir_;
};

// A small Book section that unpacks to a lot: refused before anything is
// written; a file that does not decode fails the whole extraction.
TEST_F(PackedFolders, WhatItUnpacksToIsCountedFirstAndDamageFailsIt) {
    auto main = put("bomb.htm", std::string(3 << 20, 'z'));  // 3 MiB, a few KB packed
    put("bomb.files/more.txt", std::string(1 << 20, 'y'));
    DataFile f = packFile();
    auto written = writePackedFolder(f, main, dir_ / "src" / "bomb.files");
    ASSERT_TRUE(written.ok());
    // Long runs of one letter compress well, so 4 MiB of source packs into under 64 KiB.
    ASSERT_LT(*written, 64u * 1024);
    auto declared = packedFolderSize(f, 0, *written);
    ASSERT_TRUE(declared.ok());
    // The declared size is the sum of both sources: 3 MiB + 1 MiB.
    EXPECT_EQ(*declared, (3u << 20) + (1u << 20));

    auto out = dir_ / "out";
    // A 1 MiB limit is below the 4 MiB declared, so nothing is extracted and the target stays
    // empty. A 4 MiB limit, equal to the total, is accepted.
    auto r = readPackedFolder(f, 0, *written, out, 1 << 20);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::NoSpace);
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(readPackedFolder(f, 0, *written, out, 4u << 20).ok());

    // The checksum of the second file's stream flipped (before the trailer
    // and the end entry, 10 bytes each).
    std::string bytes = test::readFile(dir_ / "book.bin");
    // 22 bytes from the end lands before the 10-byte trailer and the 10-byte end entry, inside the
    // last record's stream checksum.
    bytes[bytes.size() - 22] ^= 0x01;
    test::writeFile(dir_ / "book.bin", bytes);
    auto damaged = DataFile::open(dir_ / "book.bin", DataFile::Mode::Read);
    auto again = readPackedFolder(*damaged, 0, *written, dir_ / "out2");
    ASSERT_FALSE(again.ok());
    // The file whose record fails to decode is not left behind.
    EXPECT_FALSE(fs::exists(dir_ / "out2" / "bomb.files" / "more.txt"));
}

TEST_F(PackedFolders, RoundTripWithChineseNamesAndSkips) {
    auto main = put("网页.htm", "<html>page</html>");
    put("网页.files/图片.jpg", std::string(5000, 'j'));
    put("网页.files/空.txt", "");
    put("网页.files/子目录/样式.css", "body{}");
    put("网页.files/Thumbs.db", "cache");
    put("网页.files/a_noqzsave.tmp", "skip me");

    DataFile f = packFile();
    // 17 random bytes precede the folder, so reading starts at offset 17 and the range ends at the
    // file's end.
    ASSERT_TRUE(f.append(test::randomBytes(17)));  // the folder need not start the file
    auto written = writePackedFolder(f, main, dir_ / "src" / "网页.files");
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(f.size(), 17 + *written);

    auto out = dir_ / "out";
    auto report = readPackedFolder(f, 17, *written, out);
    ASSERT_TRUE(report.ok()) << report.error().message;
    // Four files come out: the page, the picture, the empty text and the nested style sheet.
    // Thumbs.db and the _noqzsave name are skipped without counting as refused.
    EXPECT_EQ(report->files, 4u);
    EXPECT_TRUE(report->refused.empty());
    ASSERT_TRUE(report->firstFile);
    EXPECT_EQ(*report->firstFile, out / "网页.htm");
    EXPECT_EQ(test::readFile(out / "网页.htm"), "<html>page</html>");
    EXPECT_EQ(test::readFile(out / "网页.files" / "图片.jpg"), std::string(5000, 'j'));
    EXPECT_TRUE(fs::exists(out / "网页.files" / "空.txt"));
    // An empty source file is still written out, with size 0.
    EXPECT_EQ(fs::file_size(out / "网页.files" / "空.txt"), 0u);
    EXPECT_EQ(test::readFile(out / "网页.files" / "子目录" / "样式.css"), "body{}");
    EXPECT_FALSE(fs::exists(out / "网页.files" / "Thumbs.db"));
    EXPECT_FALSE(fs::exists(out / "网页.files" / "a_noqzsave.tmp"));
}

TEST_F(PackedFolders, TemporaryMainFileNameAndUnderscoreFolder) {
    auto main = put("page_ytmpf123.tmp", "x");
    put("page_files/a.txt", "a");
    DataFile f = packFile();
    // "page.files" is missing: "page_files" is packed instead.
    auto written = writePackedFolder(f, main, dir_ / "src" / "page.files");
    ASSERT_TRUE(written.ok());
    auto report = readPackedFolder(f, 0, *written, dir_ / "out");
    ASSERT_TRUE(report.ok());
    // The temporary main name page_ytmpf123.tmp comes back as page.htm, and the folder keeps its
    // underscore name.
    EXPECT_EQ(test::readFile(dir_ / "out" / "page.htm"), "x");
    EXPECT_EQ(test::readFile(dir_ / "out" / "page_files" / "a.txt"), "a");
}

// A folder held in memory packs as the same folder written out would: the
// same entries (skipped names, empty files, the "_files" stand-in, the
// temporary main name), each file from its bytes or from its file.
TEST_F(PackedFolders, HeldTreePacksAsTheFolderOnDisk) {
    const std::string text(4000, 't');
    auto main = put("page_ytmpf1.tmp", "<html>" + text);
    put("page_files/b.txt", text + "b");
    put("page_files/a.txt", "a");
    put("page_files/empty.txt", "");
    put("page_files/Thumbs.db", "thumbs");
    put("page_files/x_noqzsave.tmp", "skipped");
    put("page_files/sub/z.jpg", text + "z");
    fs::create_directories(dir_ / "src" / "page_files" / "sub2");

    // Directories map to nullopt. a.txt is held by its path alone and every other file by its
    // bytes, so both kinds of HeldFile are packed.
    HeldTree tree;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "src")) {
        if (e.is_directory()) {
            tree[e.path()] = std::nullopt;
        } else if (e.path().filename() == "a.txt") {
            tree[e.path()] = HeldFile{{}, e.path()};
        } else {
            tree[e.path()] = HeldFile{test::readFile(e.path()), {}};
        }
    }
    DataFile f = packFile();
    auto written = writePackedFolder(f, main, dir_ / "src" / "page.files");
    ASSERT_TRUE(written.ok());
    RecordCache records;
    auto held = packHeldFolder(tree, main, dir_ / "src" / "page.files", &records);
    ASSERT_TRUE(held.ok());
    // The held packing is written right after the disk packing, giving two adjacent ranges in one
    // file.
    ASSERT_TRUE(f.writeAt(*written, *held));

    auto disk = readPackedFolder(f, 0, *written, dir_ / "disk");
    auto memory = readPackedFolder(f, *written, held->size(), dir_ / "memory");
    ASSERT_TRUE(disk.ok());
    ASSERT_TRUE(memory.ok());
    EXPECT_EQ(memory->files, disk->files);
    // Each extracted tree is listed as relative path and content, with "/" marking a folder, then
    // sorted so iteration order does not matter.
    std::vector<std::pair<fs::path, std::string>> a, b;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "disk"))
        a.emplace_back(e.path().lexically_relative(dir_ / "disk"),
                       e.is_regular_file() ? test::readFile(e.path()) : "/");
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "memory"))
        b.emplace_back(e.path().lexically_relative(dir_ / "memory"),
                       e.is_regular_file() ? test::readFile(e.path()) : "/");
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(test::readFile(dir_ / "memory" / "page.htm"), "<html>" + text);
    EXPECT_FALSE(fs::exists(dir_ / "memory" / "page_files" / "Thumbs.db"));
    // The empty folder sub2, held as nullopt, still comes out.
    EXPECT_TRUE(fs::is_directory(dir_ / "memory" / "page_files" / "sub2"));

    // A file held by name that is gone is packed empty, as a file gone
    // from the folder on disk is.
    tree[dir_ / "src" / "page_files" / "a.txt"] = HeldFile{{}, dir_ / "src" / "gone.txt"};
    fs::remove(dir_ / "src" / "page_files" / "a.txt");
    EXPECT_TRUE(packHeldFolder(tree, main, dir_ / "src" / "page.files").ok());
}

// The same bytes at the same level get the record made the first time;
// every record decodes to its source.
TEST(RecordCache, SameBytesOneRecord) {
    RecordCache records;
    const std::string text(3000, 'q');
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const auto first = records.encode(bytes);
    // Encoding equal bytes again at the same level returns the first record; asking for Stored
    // gives a different one.
    EXPECT_EQ(records.encode(bytes), first);
    const auto stored = records.encode(bytes, Compression::Stored);
    EXPECT_NE(stored, first);
    for (const auto& rec : {first, stored}) {
        auto decoded = decodeRecord(rec);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), text);
    }
}

TEST_F(PackedFolders, FolderPathTooLongStopsPacking) {
    // Two 130-character folder names make the inner path too long to pack.
    put(fs::path(std::string(130, 'a')) / std::string(130, 'b') / "x.txt", "x");
    DataFile f = packFile();
    auto written = writePackedFolder(f, std::nullopt, dir_ / "src" / std::string(130, 'a'));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, kFolderNameTooLong);
    EXPECT_EQ(f.size(), 0u);  // nothing half written stays behind
}

// Builds a packed folder by hand, entries as (type, name, content).
struct Entry {
    std::uint8_t type;
    std::string name;
    std::string content;
};
// Layout as built here: 4 zero bytes, then per entry a 10-byte header with the type in its first
// byte, a little-endian 32-bit name length and the name. Type 2 entries add a 32-bit record length
// and a record from encodeRecord, and a type 100 header ends the list. Type 1 entries name the
// folder that the file entries after them go into.
std::vector<std::uint8_t> handPacked(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> out(4, 0);
    for (const auto& e : entries) {
        std::vector<std::uint8_t> h(10, 0);
        h[0] = e.type;
        out.insert(out.end(), h.begin(), h.end());
        appendLE32(out, static_cast<std::uint32_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (e.type == 2) {
            auto rec = encodeRecord(test::asBytes(e.content));
            appendLE32(out, static_cast<std::uint32_t>(rec.size()));
            out.insert(out.end(), rec.begin(), rec.end());
        }
    }
    std::vector<std::uint8_t> end(10, 0);
    end[0] = 100;
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

TEST_F(PackedFolders, NamesThatEscapeTheTargetAreRefused) {
    fs::create_directories(dir_ / "outside");
    fs::create_directories(dir_ / "out");
    // The entry named link would lead through this symlink to outside, and must be refused.
    fs::create_directory_symlink(dir_ / "outside", dir_ / "out" / "link");
    const std::string abs = (dir_ / "outside").string();
    auto bytes = handPacked({
        {2, "..\\evil1.txt", "x"},
        {2, "../evil2.txt", "x"},
        {1, "..\\..", ""},
        {2, "evil3.txt", "x"},  // inside a refused folder: refused too
        {1, abs, ""},
        {2, "evil4.txt", "x"},
        {1, "C:\\Windows", ""},
        {2, "evil5.txt", "x"},
        {1, "link", ""},  // a link inside the target that leads out
        {2, "evil6.txt", "x"},
        {1, "ok\\sub", ""},
        {2, "good.txt", "fine"},
        {2, "..", "x"},
    });
    auto f = packFile();
    ASSERT_TRUE(f.append(bytes));
    auto report = readPackedFolder(f, 0, bytes.size(), dir_ / "out");
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report->files, 1u);
    // Of 13 entries only ok\sub and good.txt are accepted, so 11 are refused. These include the
    // files placed in refused folders and a file named "..". The backslash in ok\sub separates
    // folders as a slash does.
    EXPECT_EQ(report->refused.size(), 11u);
    EXPECT_EQ(test::readFile(dir_ / "out" / "ok" / "sub" / "good.txt"), "fine");
    EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
    for (const char* name : {"evil1.txt", "evil2.txt", "evil3.txt"})
        EXPECT_FALSE(fs::exists(dir_.path() / name)) << name;
}

TEST_F(PackedFolders, DamagedEntriesStopWithAnError) {
    auto bytes = handPacked({{2, "a.txt", "aaa"}});
    // Name length far past the data.
    auto bad = bytes;
    // Offset 14 is the first name-length field: 4 leading bytes plus the 10-byte header.
    writeLE<std::uint32_t>(bad, 14, 0x7FFFFFFF);
    auto f = packFile();
    ASSERT_TRUE(f.append(bad));
    auto r = readPackedFolder(f, 0, bad.size(), dir_ / "out");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::Damaged);

    // A given length that ends early stops reading there.
    auto f2 = DataFile::open(dir_ / "b2.bin", DataFile::Mode::ReadWrite);
    ASSERT_TRUE(f2->append(bytes));
    // A length of 10 covers the 4 leading bytes and only 6 bytes of the first header, so no entry
    // is read and the call succeeds with no files.
    auto partial = readPackedFolder(*f2, 0, 10, dir_ / "out2");
    ASSERT_TRUE(partial.ok());
    EXPECT_EQ(partial->files, 0u);
}

}  // namespace
}  // namespace qz::store
