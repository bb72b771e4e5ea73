/*
 * Packs a main file and a folder tree into one flat stream of entries, and reads such streams
 * back. The stream is a zero u32, then entries. Each entry has a 10-byte header whose first byte
 * is the type (folder 1, file 2, end 100), then a u32 name length and the GBK name. A file entry
 * adds a u32 stored length and its encoded record. Writer builds the stream in a DataFile from
 * disk, and HeldWriter builds it in memory from a HeldTree. walkPackedFolder is the single parser
 * behind sizing, lookup, verifying and unpacking.
 */
#include "format/packed_folder.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>

#include "common/byte_io.h"
#include "common/confined_path.h"
#include "format/content_record.h"
#include "format/content_record_file.h"
#include "format/data_file.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kFolderEntry = 1;
constexpr std::uint8_t kFileEntry = 2;
constexpr std::uint8_t kEndEntry = 100;
// Only byte 0 of a header carries the type. The other nine bytes are zero when written and ignored
// when read.
constexpr std::size_t kEntryHeaderBytes = 10;
// Caps a name length read back, so a damaged length cannot size a huge string.
constexpr std::size_t kMaxStoredName = 4096;
// Folder names longer than this are refused with kFolderNameTooLong on both write paths.
constexpr std::size_t kMaxFolderPath = 255;

class Writer {
  public:
    // Writing starts at the file's current end. start_ is kept so that rollback can cut off
    // everything this writer added.
    Writer(DataFile& out) : out_(out), start_(out.size()), at_(start_) {}

    Status u32(std::uint32_t v) {
        std::array<std::uint8_t, 4> b{};
        writeLE<std::uint32_t>(b, 0, v);
        return bytes(b);
    }
    Status bytes(std::span<const std::uint8_t> b) {
        if (!out_.writeAt(at_, b))
            return makeError(ErrorCode::Write, "cannot write " + out_.path().string());
        at_ += b.size();
        return Ok{};
    }
    Status header(std::uint8_t type) {
        std::array<std::uint8_t, kEntryHeaderBytes> h{};
        h[0] = type;
        return bytes(h);
    }
    Status name(std::string_view gbk) {
        if (auto s = u32(static_cast<std::uint32_t>(gbk.size())); !s) return s;
        return bytes({reinterpret_cast<const std::uint8_t*>(gbk.data()), gbk.size()});
    }
    // A file entry: name, stored length, the file's record(s).
    Status file(const fs::path& path, std::string_view storedName) {
        if (auto s = header(kFileEntry); !s) return s;
        if (auto s = name(storedName); !s) return s;
        // The length goes in as a zero placeholder and is patched afterwards, because the record's
        // size is known only once it has been written.
        std::uint64_t lengthAt = at_;
        if (auto s = u32(0); !s) return s;
        // The record goes to the file's end, which is where this entry ends.
        auto rec = Compressionfile1(path, out_.path(), 0);
        if (!rec) return rec.error();
        if (rec->storedLength > 0xFFFFFFFFull)
            return makeError(ErrorCode::TooLarge, path.string() + " is too large to pack");
        std::array<std::uint8_t, 4> len{};
        writeLE<std::uint32_t>(len, 0, static_cast<std::uint32_t>(rec->storedLength));
        if (!out_.writeAt(lengthAt, len))
            return makeError(ErrorCode::Write, "cannot write the packed folder");
        at_ += rec->storedLength;
        return Ok{};
    }
    void rollback() { out_.truncate(start_); }
    // Counts every byte of the packed folder, including the leading zero and the end entry.
    std::uint64_t written() const { return at_ - start_; }

  private:
    DataFile& out_;
    std::uint64_t start_;
    std::uint64_t at_;
};

Result<std::string> gbkName(const fs::path& p) {
    auto g = text::pathToGbk(p);
    if (!g.ok) return makeError(ErrorCode::Name, "the name " + p.string() + " has no GBK form");
    return g.text;
}

bool skipped(const std::string& gbkFileName) {
    // Names that text::contains finds noqzsave in, and Thumbs.db compared without case, are left
    // out of a pack.
    return text::contains(gbkFileName, "noqzsave") || text::equalsNoCase(gbkFileName, "Thumbs.db");
}

std::string toStoredSeparators(std::string s) {
    // Stored paths use backslashes, so a relative path a/b is stored as a\b.
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

Status packTree(Writer& w, const fs::path& folder, const fs::path& base) {
    // A folder's name is its path relative to base. With page.htm beside page_files, this gives
    // names such as page_files or page_files\img.
    auto rel = gbkName(folder.lexically_relative(base));
    if (!rel) return rel.error();
    std::string stored = toStoredSeparators(*rel);
    if (stored.size() > kMaxFolderPath) return makeError(ErrorCode::Name, kFolderNameTooLong);
    if (auto s = w.header(kFolderEntry); !s) return s;
    if (auto s = w.name(stored); !s) return s;

    std::vector<fs::path> files, folders;
    std::error_code ec;
    // Entries that are neither directories nor regular files are not packed.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.is_directory(ec))
            folders.push_back(e.path());
        else if (e.is_regular_file(ec))
            files.push_back(e.path());
    }
    if (ec) return makeError(ErrorCode::Io, "cannot list " + folder.string());
    // Sorting makes the order independent of how the directory lists. A folder's files come right
    // after its entry, before any subfolder.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& f : files) {
        auto n = gbkName(f.filename());
        if (!n) return n.error();
        if (skipped(*n)) continue;
        if (auto s = w.file(f, *n); !s) return s;
    }
    // Subfolders recurse depth-first, and each emits its own entry with its full relative name, so
    // a reader never has to track nesting.
    for (const auto& d : folders)
        if (auto s = packTree(w, d, base); !s) return s;
    return Ok{};
}

// A stored file name must be one plain component.
bool plainFileName(std::string_view gbk) {
    // Unpacking uses this to refuse file names that could leave the current folder, such as .. or
    // a\..\x.
    return !gbk.empty() && gbk != "." && gbk != ".." &&
           gbk.find_first_of("/\\") == std::string_view::npos &&
           gbk.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<fs::path> confinedPath(const fs::path& target, std::string_view storedName) {
    // An embedded NUL is refused before conversion. The lossy UTF-8 name then goes to
    // qz::confinedPath, which decides the result under target.
    if (storedName.find('\0') != std::string_view::npos) return std::nullopt;
    return qz::confinedPath(target, text::gbkToUtf8Lossy(storedName));
}

Result<std::uint64_t> writePackedFolder(DataFile& out, const std::optional<fs::path>& mainFile,
                                        const std::optional<fs::path>& folder) {
    Writer w(out);
    auto fail = [&](const Error& e) -> Error {
        w.rollback();
        return e;
    };
    // This leading zero is the first thing looksLikePackedFolder checks.
    if (auto s = w.u32(0); !s) return fail(s.error());
    std::error_code ec;
    // A main file that is missing or is no regular file is skipped, and the pack then starts with
    // the folder.
    if (mainFile && fs::is_regular_file(*mainFile, ec)) {
        auto n = gbkName(mainFile->filename());
        if (!n) return fail(n.error());
        std::string stored = *n;
        // A temporary name keeps the part before _ytmpf and gets .htm added, so page_ytmpf12.tmp
        // is stored as page.htm.
        if (std::size_t cut = text::find(stored, "_ytmpf"); cut != std::string::npos)
            stored = stored.substr(0, cut) + ".htm";
        if (auto s = w.file(*mainFile, stored); !s) return fail(s.error());
    }
    if (folder) {
        fs::path dir = *folder;
        std::string leaf = dir.filename().string();
        // When the named .files folder is not there, its _files twin is tried: /a/page.files
        // becomes /a/page_files.
        if (!fs::is_directory(dir, ec) && leaf.size() > 6 &&
            leaf.compare(leaf.size() - 6, 6, ".files") == 0)
            dir = dir.parent_path() / (leaf.substr(0, leaf.size() - 6) + "_files");
        if (fs::is_directory(dir, ec)) {
            fs::path base = mainFile ? mainFile->parent_path() : dir.parent_path();
            if (auto s = packTree(w, dir, base); !s) return fail(s.error());
        }
    }
    // Every failure above goes through fail, which truncates back to where this pack began.
    if (auto s = w.header(kEndEntry); !s) return fail(s.error());
    return w.written();
}

namespace {

// Builds the entries writePackedFolder writes, from a held tree.
class HeldWriter {
  public:
    // Each tree entry is filed under its parent path: a value marks a file, nullopt a folder. The
    // stored pointers point into tree, which must outlive this writer.
    HeldWriter(const HeldTree& tree, RecordCache* records) : tree_(tree), records_(records) {
        for (const auto& [path, file] : tree)
            (file ? files_ : folders_)[path.parent_path()].push_back(&path);
    }
    std::vector<std::uint8_t> out;

    void u32(std::uint32_t v) { appendLE32(out, v); }
    void header(std::uint8_t type) {
        out.push_back(type);
        out.insert(out.end(), kEntryHeaderBytes - 1, 0);
    }
    void name(std::string_view gbk) {
        u32(static_cast<std::uint32_t>(gbk.size()));
        out.insert(out.end(), gbk.begin(), gbk.end());
    }
    // As Writer::file: an empty or missing file is an entry of no bytes.
    Status file(const fs::path& path, const HeldFile& held, std::string_view storedName,
                RecordCache* records = nullptr) {
        header(kFileEntry);
        name(storedName);
        const std::string* bytes = &held.bytes;
        std::string read;
        // With a from path, the bytes are read from disk at pack time. If that path is no regular
        // file, read stays empty and the entry gets no bytes. The held bytes are used only when
        // from is empty.
        if (!held.from.empty()) {
            std::error_code ec;
            if (fs::is_regular_file(held.from, ec)) {
                auto r = text::readWholeFile(held.from, std::numeric_limits<std::size_t>::max());
                if (!r) return makeError(ErrorCode::Append, "cannot read " + held.from.string());
                read = std::move(*r);
            }
            bytes = &read;
        }
        // An empty file is stored with length 0 and no record, and the readers skip decoding such
        // entries.
        if (bytes->empty()) {
            u32(0);
            return Ok{};
        }
        const std::span<const std::uint8_t> source(
            reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        // The cache, when given, supplies the encoded record for these bytes; otherwise the bytes
        // are encoded here. In both cases compressionFor chooses by path.
        const auto rec = records ? records->encode(source, compressionFor(path))
                                 : encodeSource(source, compressionFor(path));
        if (rec.size() > 0xFFFFFFFFull)
            return makeError(ErrorCode::TooLarge, path.string() + " is too large to pack");
        u32(static_cast<std::uint32_t>(rec.size()));
        out.insert(out.end(), rec.begin(), rec.end());
        return Ok{};
    }
    Status tree(const fs::path& folder, const fs::path& base) {
        auto rel = gbkName(folder.lexically_relative(base));
        if (!rel) return rel.error();
        std::string stored = toStoredSeparators(*rel);
        if (stored.size() > kMaxFolderPath) return makeError(ErrorCode::Name, kFolderNameTooLong);
        header(kFolderEntry);
        name(stored);
        // Lookup is by exact path, so the folder paths passed down must equal the parent paths of
        // the tree's entries.
        if (auto f = files_.find(folder); f != files_.end())
            for (const fs::path* p : f->second) {
                auto n = gbkName(p->filename());
                if (!n) return n.error();
                if (skipped(*n)) continue;
                // at cannot miss here, because every pointer in files_ came from a key of tree.
                if (auto s = file(*p, *tree_.at(*p), *n, records_); !s) return s;
            }
        if (auto d = folders_.find(folder); d != folders_.end())
            for (const fs::path* p : d->second)
                if (auto s = tree(*p, base); !s) return s;
        return Ok{};
    }

  private:
    const HeldTree& tree_;
    RecordCache* records_;
    // Each folder's files and folders, in the order of their paths.
    std::map<fs::path, std::vector<const fs::path*>> files_, folders_;
};

}  // namespace

Result<std::vector<std::uint8_t>> packHeldFolder(const HeldTree& tree,
                                                 const std::optional<fs::path>& mainFile,
                                                 const std::optional<fs::path>& folder,
                                                 RecordCache* records) {
    HeldWriter w(tree, records);
    // The layout is the same as writePackedFolder's. Nothing needs rolling back here, since out is
    // returned only on success.
    w.u32(0);
    auto isFile = [&](const fs::path& p) {
        auto it = tree.find(p);
        return it != tree.end() && it->second.has_value();
    };
    auto isFolder = [&](const fs::path& p) {
        auto it = tree.find(p);
        return it != tree.end() && !it->second.has_value();
    };
    // The main file is encoded without the record cache, unlike the files inside the folder.
    if (mainFile && isFile(*mainFile)) {
        auto n = gbkName(mainFile->filename());
        if (!n) return n.error();
        std::string stored = *n;
        if (std::size_t cut = text::find(stored, "_ytmpf"); cut != std::string::npos)
            stored = stored.substr(0, cut) + ".htm";
        if (auto s = w.file(*mainFile, *tree.at(*mainFile), stored); !s) return s.error();
    }
    if (folder) {
        fs::path dir = *folder;
        std::string leaf = dir.filename().string();
        if (!isFolder(dir) && leaf.size() > 6 && leaf.compare(leaf.size() - 6, 6, ".files") == 0)
            dir = dir.parent_path() / (leaf.substr(0, leaf.size() - 6) + "_files");
        if (isFolder(dir)) {
            fs::path base = mainFile ? mainFile->parent_path() : dir.parent_path();
            if (auto s = w.tree(dir, base); !s) return s.error();
        }
    }
    w.header(kEndEntry);
    return std::move(w.out);
}

namespace {

// Walks the entries of a packed folder; `visit` gets each one's type, name
// and, for files, the position and stored length of its record.
using EntryVisitor = std::function<Status(std::uint8_t type, const std::string& name,
                                          std::uint64_t recordAt, std::uint32_t stored)>;

Status walkPackedFolder(const RecordSource& in, std::uint64_t position, std::uint64_t length,
                        const EntryVisitor& visit) {
    const std::uint64_t fileSize = in.size();
    if (position > fileSize)
        return makeError(ErrorCode::PastEnd, "the packed folder lies past the file");
    // The end is clamped to the data. With 1000 bytes, position 900 and length 500, the walk stops
    // at 1000.
    const std::uint64_t end = position + std::min(length, fileSize - position);
    std::uint64_t at = position + 4;  // the leading zero
    auto readU32 = [&](std::uint32_t& v) {
        std::array<std::uint8_t, 4> b{};
        if (at + 4 > end || !in.read(at, b)) return false;
        v = readLE<std::uint32_t>(b, 0);
        at += 4;
        return true;
    };
    auto damaged = [] { return makeError(ErrorCode::Damaged, "the packed folder is damaged"); };
    // Any type other than folder or file ends the walk as a success, the end entry included; so
    // does a header that cannot be read.
    while (at + kEntryHeaderBytes <= end) {
        std::array<std::uint8_t, kEntryHeaderBytes> h{};
        if (!in.read(at, h)) break;
        if (h[0] != kFolderEntry && h[0] != kFileEntry) break;
        at += kEntryHeaderBytes;
        std::uint32_t n = 0;
        // The name length is checked against the cap and the remaining span before the string is
        // sized.
        if (!readU32(n) || n > kMaxStoredName || at + n > end) return damaged();
        std::string name(n, '\0');
        if (!in.read(at, {reinterpret_cast<std::uint8_t*>(name.data()), n})) return damaged();
        at += n;
        std::uint32_t stored = 0;
        // Folder entries carry no stored length, so stored stays 0 and the walk resumes just past
        // the name.
        if (h[0] == kFileEntry && (!readU32(stored) || at + stored > end)) return damaged();
        if (auto s = visit(h[0], name, at, stored); !s) return s;
        at += stored;
    }
    return Ok{};
}

}  // namespace

Result<std::uint64_t> packedFolderSize(const DataFile& in, std::uint64_t position,
                                       std::uint64_t length) {
    std::uint64_t total = 0;
    auto walked = walkPackedFolder(RecordSource(in), position, length,
                                   [&](std::uint8_t type, const std::string&, std::uint64_t at,
                                       std::uint32_t stored) -> Status {
                                       // Only declaredSize is read for each non-empty record;
                                       // nothing is decoded here.
                                       if (type != kFileEntry || stored == 0) return Ok{};
                                       RecordSource src(in);
                                       auto size = declaredSize(src, at, stored);
                                       if (!size) return size.error();
                                       total += *size;
                                       return Ok{};
                                   });
    if (!walked) return walked.error();
    return total;
}

namespace {

// The largest packed folder read whole when one file of it is wanted.
constexpr std::uint64_t kHeadBytes = 128u << 10;

// The first file entry `wanted` picks (told each entry's type, stored name
// and whether a folder entry came before it), decoded into memory.
using EntryChoice = std::function<bool(std::uint8_t type, const std::string& name, bool inFolder)>;
Result<std::optional<std::vector<std::uint8_t>>> firstFileWhere(const DataFile& in,
                                                                std::uint64_t position,
                                                                std::uint64_t length,
                                                                std::uint64_t limit,
                                                                const EntryChoice& wanted) {
    std::optional<std::vector<std::uint8_t>> found;
    bool inFolder = false;
    // A small folder (most web pages) is read in one piece and walked in
    // memory; a larger one is walked in the file.
    std::vector<std::uint8_t> whole;
    // If the head read fails, whole is cleared and the file is walked instead. A length of 0 also
    // leaves whole empty.
    if (const std::uint64_t size = in.size(); position < size) {
        const std::uint64_t n = std::min(length, size - position);
        if (n <= kHeadBytes) {
            whole.resize(static_cast<std::size_t>(n));
            if (!in.readAt(position, whole)) whole.clear();
        }
    }
    const bool inMemory = !whole.empty();
    const RecordSource src =
        inMemory ? RecordSource(std::span<const std::uint8_t>(whole)) : RecordSource(in);
    // In memory the folder starts at offset 0. length is passed unchanged, and the walk clamps it
    // to the bytes held.
    auto walked = walkPackedFolder(src, inMemory ? 0 : position, length,
                                   [&](std::uint8_t type, const std::string& name, std::uint64_t at,
                                       std::uint32_t stored) -> Status {
                                       // Only the first chosen file is decoded. Later entries are
                                       // still walked, so a damaged entry after it still fails the
                                       // call.
                                       const bool pick = !found && type == kFileEntry &&
                                                         wanted(type, name, inFolder);
                                       // This is set after the choice, so a file counts as in a
                                       // folder only when a folder entry came before it.
                                       if (type == kFolderEntry) inFolder = true;
                                       if (!pick) return Ok{};
                                       std::vector<std::uint8_t> bytes;
                                       if (stored > 0) {
                                           auto sink = [&](std::span<const std::uint8_t> p) {
                                               // The sink refuses bytes once the total would pass
                                               // limit.
                                               if (bytes.size() + p.size() > limit) return false;
                                               bytes.insert(bytes.end(), p.begin(), p.end());
                                               return true;
                                           };
                                           auto d = decodeAnyTo(src, at, stored, sink);
                                           if (!d) return d.error();
                                       }
                                       found = std::move(bytes);
                                       return Ok{};
                                   });
    if (!walked) return walked.error();
    return found;
}

}  // namespace

Result<std::optional<std::vector<std::uint8_t>>> packedMainFile(const DataFile& in,
                                                                std::uint64_t position,
                                                                std::uint64_t length,
                                                                std::uint64_t limit) {
    return firstFileWhere(
        in, position, length, limit,
        [](std::uint8_t, const std::string&, bool inFolder) { return !inFolder; });
}

Result<std::optional<std::vector<std::uint8_t>>> packedFileNamed(const DataFile& in,
                                                                 std::uint64_t position,
                                                                 std::uint64_t length,
                                                                 std::string_view name,
                                                                 std::uint64_t limit) {
    return firstFileWhere(
        in, position, length, limit, [&](std::uint8_t, const std::string& stored, bool) {
            const std::size_t cut = stored.find_last_of("\\/");
            // Only the last component is compared, byte for byte: a stored page_files\img\a.png
            // matches a.png.
            return std::string_view(stored).substr(cut == std::string::npos ? 0 : cut + 1) == name;
        });
}

bool looksLikePackedFolder(const DataFile& in, std::uint64_t position, std::uint64_t length) {
    return looksLikePackedFolder(RecordSource(in), position, length);
}

bool looksLikePackedFolder(const RecordSource& in, std::uint64_t position, std::uint64_t length) {
    std::array<std::uint8_t, 5> head{};
    // These five bytes are the zero u32 and the first entry's type. An empty pack, a zero followed
    // by the end entry, also passes.
    if (length < head.size() || !in.read(position, head)) return false;
    return readLE<std::uint32_t>(head, 0) == 0 &&
           (head[4] == kFolderEntry || head[4] == kFileEntry || head[4] == kEndEntry);
}

Result<std::uint64_t> verifyPackedFolder(const RecordSource& src, std::uint64_t position,
                                         std::uint64_t length) {
    std::uint64_t files = 0;
    auto walked = walkPackedFolder(src, position, length,
                                   [&](std::uint8_t type, const std::string&,
                                       std::uint64_t recordAt, std::uint32_t stored) -> Status {
                                       if (type != kFileEntry) return Ok{};
                                       // Every file entry is counted, empty ones included. Only
                                       // non-empty entries are decoded, into a sink that keeps
                                       // nothing.
                                       ++files;
                                       if (stored == 0) return Ok{};
                                       auto decoded = decodeAnyTo(
                                           src, recordAt, stored,
                                           [](std::span<const std::uint8_t>) { return true; });
                                       if (!decoded) return decoded.error();
                                       return Ok{};
                                   });
    if (!walked) return walked.error();
    return files;
}

Result<std::uint64_t> verifyPackedFolder(const DataFile& in, std::uint64_t position,
                                         std::uint64_t length) {
    // A web page and its pictures are read in one piece rather than entry
    // by entry; one that does not lie whole in the file is walked there,
    // which says where it ends.
    constexpr std::uint64_t kWholeRead = 4u << 20;
    // Up to 4 MiB is read into memory at once. If that read fails, or the length is 0, the file is
    // walked in place instead.
    if (length <= kWholeRead && length > 0) {
        const std::size_t n = static_cast<std::size_t>(length);
        const std::unique_ptr<std::uint8_t[]> held(new std::uint8_t[n]);
        const std::span<std::uint8_t> bytes(held.get(), n);
        if (in.readAt(position, bytes)) return verifyPackedFolder(RecordSource(bytes), 0, length);
    }
    return verifyPackedFolder(RecordSource(in), position, length);
}

Result<UnpackReport> readPackedFolder(const DataFile& in, std::uint64_t position,
                                      std::uint64_t length, const fs::path& target,
                                      std::uint64_t budget) {
    // What the files unpack to must fit before the first byte is written.
    auto total = packedFolderSize(in, position, length);
    if (!total) return total.error();
    std::error_code ec;
    fs::create_directories(target, ec);
    auto space = fs::space(target, ec);
    // The budget always applies. Free space is compared only when fs::space succeeded.
    if (*total > budget || (!ec && *total > space.available))
        return makeError(ErrorCode::NoSpace, kNoSpaceMessage);

    UnpackReport report;
    fs::path current = target;
    bool currentRefused = false;
    auto walked = walkPackedFolder(
        RecordSource(in), position, length,
        [&](std::uint8_t type, const std::string& name, std::uint64_t recordAt,
            std::uint32_t stored) -> Status {
            // A folder entry becomes the directory for the file entries after it. If confinedPath
            // refuses it, those files are refused too, until the next folder entry.
            if (type == kFolderEntry) {
                auto dir = confinedPath(target, name);
                currentRefused = !dir;
                if (!dir) {
                    report.refused.push_back(name);
                    return Ok{};
                }
                fs::create_directories(*dir, ec);
                current = *dir;
                return Ok{};
            }
            std::optional<fs::path> out;
            // A file must be a plain name and land inside target. Otherwise its name is listed in
            // refused and unpacking goes on.
            if (!currentRefused && plainFileName(name)) out = confinedPath(current, name);
            if (!out || !isInside(*out, target)) {
                report.refused.push_back(name);
                return Ok{};
            }
            // Read through the open file, not its name; a file that does not
            // decode completely is not left behind half written.
            auto written = text::writeStreamAtomically(*out, [&](const text::ChunkWriter& sink) {
                RecordSource src(in);
                auto decoded = decodeAnyTo(src, recordAt, stored, sink);
                return decoded ? Status(Ok{}) : Status(decoded.error());
            });
            if (!written) return written.error();
            ++report.files;
            // firstFile is the first file written directly into target, which is where a main file
            // with no folder entry before it goes.
            if (!report.firstFile && current == target) report.firstFile = *out;
            return Ok{};
        });
    if (!walked) return walked.error();
    return report;
}

}  // namespace qz::store
