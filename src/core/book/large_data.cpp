/*
 * Maps a Book file's path to the folder and file names its items live in for the two large-file
 * modes, and creates or repairs what lies there. Every lookup goes through lookUpInFolder, which
 * accepts a name differing only in case. LargeData::of gathers an open Book's paths after renaming
 * data files left under a .tmp name. createLargeBook prepares the folder before writing the index
 * under a claim, and finishCompaction lets the committed index's presence decide which way an
 * interrupted compaction goes.
 */
#include "book/large_data.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "book/save_temporary.h"
#include "common/byte_io.h"
#include "common/confined_path.h"
#include "common/prompter.h"
#include "format/book_writer.h"
#include "format/data_file.h"
#include "format/settings_block.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

// Indexed by SessionFileKind, so the order here must follow that enum's values.
constexpr std::array<const char*, kSessionFileKinds> kDataFileNames = {
    "qzdatafile.yda", "qzlkfile.yda", "qzmufile.yda", "qzfjfile.yda", "qzsxfile.yda"};

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Bytes are compared one by one after tolower; the unsigned char cast keeps negative bytes out of
// tolower.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A record's id as a file name: the GUID text, nothing that could name
// another folder.
bool plainId(std::string_view id) {
    // An empty id would pass all_of, so it is refused first; only letters, digits, braces, hyphens
    // and underscores follow, leaving no separator or dot.
    if (id.empty() || id == "." || id == "..") return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '{' || c == '}' || c == '-' ||
               c == '_';
    });
}

}  // namespace

fs::path largeDataFolder(const fs::path& book) {
    // Example: "d/law~1.qzd" gives stem "d/law~1" and folder "d/law~1qz"; the short-name test
    // below sees "~1" and may pick "d/law~1" instead.
    fs::path stemmed = book;
    stemmed.replace_extension();
    fs::path folder = stemmed;
    folder += "qz";
    // A Book saved under a short name ("law~1.qzd") may find its data in the
    // folder without "qz".
    const std::string stem = stemmed.filename().string();
    const bool shortName = stem.size() > 2 && stem[stem.size() - 2] == '~' &&
                           (stem.back() == '1' || stem.back() == '2');
    // Falls back only when the "qz" folder lacks the first data file and the plain stem folder has
    // it; otherwise the "qz" folder is used, existing or not.
    if (shortName && !present(lookUpInFolder(folder, kDataFileNames[0])) &&
        present(lookUpInFolder(stemmed, kDataFileNames[0])))
        return stemmed;
    return folder;
}

fs::path veryLargeDataFolder(const fs::path& book) {
    fs::path stemmed = book;
    stemmed.replace_extension();
    return book.parent_path() / ("supqz" + stemmed.filename().string());
}

fs::path dataFolderOf(const fs::path& book, DataMode mode) {
    return mode == DataMode::VeryLargeFile ? veryLargeDataFolder(book) : largeDataFolder(book);
}

const char* largeDataFileName(SessionFileKind kind) {
    return kDataFileNames[static_cast<std::size_t>(kind)];
}

std::string workFileName(SessionFileKind kind) {
    return std::string(largeDataFileName(kind)) + "1";
}

fs::path lookUpInFolder(const fs::path& folder, const std::string& name) {
    const fs::path exact = folder / name;
    // The exact name wins when present; otherwise the first entry equal ignoring case is taken, so
    // with two such entries the iteration order decides.
    if (present(exact)) return exact;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (sameIgnoringCase(entry, name)) return folder / entry;
    }
    // Returned even when absent, so callers can create the file under the exact name.
    return exact;
}

LargeData LargeData::of(const fs::path& book, DataMode mode) {
    LargeData d;
    d.mode = mode;
    if (mode == DataMode::Inside) return d;
    d.folder = dataFolderOf(book, mode);
    // Only large-file mode names the five data files; in very-large-file mode `files` stays empty
    // paths.
    if (mode == DataMode::LargeFile)
        for (std::size_t k = 0; k < kSessionFileKinds; ++k) {
            const std::string name = kDataFileNames[k];
            // A data file left under its temporary name by an older writer
            // takes its own name.
            fs::path tmp = d.folder / name;
            tmp.replace_extension(".tmp");
            // Renamed only when no entry of the real name exists in any case; a failed rename is
            // ignored, and the lookup below finds whichever name is present.
            if (!present(lookUpInFolder(d.folder, name)) && present(tmp)) {
                std::error_code ec;
                fs::rename(tmp, d.folder / name, ec);
            }
            d.files[k] = lookUpInFolder(d.folder, name);
        }
    return d;
}

Result<fs::path> directoryDataFile(const fs::path& folder, const DirectoryRecord& r) {
    const std::string id = r.directoryId();
    if (!plainId(id))
        return makeError(ErrorCode::Refused, "a Directory's data file name is not a plain name");
    // The group byte becomes a decimal folder name, looked up ignoring case: group 3 gives
    // "3/<id>.da".
    const fs::path group = lookUpInFolder(folder, std::to_string(unsigned{r.dataFileGroup()}));
    fs::path file = lookUpInFolder(group, id + ".da");
    // A link inside the folder may still point elsewhere.
    if (present(file) && !isInside(file, folder))
        return makeError(ErrorCode::Refused, "a Directory's data file lies outside its folder");
    return file;
}

std::array<std::uint8_t, kDirectoryFileHeadBytes> directoryFileHead(const DirectoryRecord& r) {
    std::array<std::uint8_t, kDirectoryFileHeadBytes> b{};
    writeLE<std::uint32_t>(b, 0, 0);
    writeLE<std::uint32_t>(b, 4, 1);
    writeLE<std::uint32_t>(b, 8, 80);
    // The 80-byte block: 24 zero bytes, then two length-prefixed texts.
    std::size_t at = 12 + 24;
    // Each text is a 4-byte length then its bytes: the first length at 36 and text at 40..45, the
    // second length at 46 and text at 50..51, inside the block's bytes 12..91.
    for (std::string_view t : {std::string_view("9.0.74"), std::string_view("no")}) {
        writeLE<std::uint32_t>(b, at, static_cast<std::uint32_t>(t.size()));
        std::copy(t.begin(), t.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 4));
        at += 4 + t.size();
    }
    // At 92 the record size, then 296 bytes copied from the record object's memory at 96, ending
    // at 392, which is kDirectoryFileHeadBytes.
    writeLE<std::uint32_t>(b, 12 + 80, 296);
    const auto* rec = reinterpret_cast<const std::uint8_t*>(&r);
    std::copy(rec, rec + 296, b.begin() + 12 + 80 + 4);
    return b;
}

Status writeNotice(const fs::path& folder, DataMode mode) {
    const std::string text = std::string(mode == DataMode::VeryLargeFile
                                             ? "该文件夹保存的是Qzdoc软件超大文件格式重要数据"
                                             : "该文件夹保存的是Qzdoc软件大文件格式重要数据") +
                             "\r\n请不要进行删除、修改等任何操作！\r\n否则后果自负!\r\n"
                             "数据文件与同名的qzd文件一起使用，请一起备份或移动。\r\n";
    if (!text::writeFileAtomically(folder / "！说明！.txt", text::utf8ToGbk(text).text))
        return makeError(ErrorCode::Io, "不能写入 " + (folder / "！说明！.txt").string());
    return Ok{};
}

Result<fs::path> createLargeBook(const fs::path& requested, DataMode mode,
                                 std::string_view programName, Prompter* prompter) {
    if (mode == DataMode::Inside) return makeError(ErrorCode::State, "not a large-file mode");
    fs::path path = requested;
    // Any extension is replaced: "a.txt" and "a" both become "a.qzd".
    path.replace_extension(".qzd");
    std::error_code ec;
    if (fs::exists(path, ec)) {
        // Whatever its size, an existing file is the user's: asked first.
        if (!fs::is_regular_file(path, ec))
            return makeError(ErrorCode::Refused, "“" + path.string() + "”不是文件");
        // Anything but a regular file was refused above; a file is replaced only on a Yes, and no
        // prompter means Cancelled.
        const std::string q = "文件“" + path.filename().string() + "”已经存在，是否替换？";
        if (!prompter || prompter->ask(q, Buttons::YesNo) != Answer::Yes)
            return makeError(ErrorCode::Cancelled, "the file exists and stays");
    }
    const fs::path folder = dataFolderOf(path, mode);
    fs::create_directories(folder, ec);
    if (ec) return makeError(ErrorCode::Io, "不能创建数据目录 " + folder.string());
    if (mode == DataMode::LargeFile)
        for (auto name : kDataFileNames) {
            const fs::path f = lookUpInFolder(folder, name);
            if (present(f)) continue;  // data of an earlier Book stays until compacted
            std::ofstream(f, std::ios::binary);
            if (!present(f)) return makeError(ErrorCode::Io, "不能创建 " + f.string());
        }
    if (auto n = writeNotice(folder, mode); !n) return n.error();

    BookSections s;
    s.header = BookHeader::makeNew(programName);
    s.header.setDataMode(mode);
    s.settings.setBookmarkFileName(newBookmarkFileName());
    // The target is claimed before the temporary opens, and commit gets the claim when renaming
    // the written file over `path`; a failed write discards the temporary.
    auto claim = TargetClaim::take(path);
    if (!claim) return claim.error();
    auto temporary = SaveTemporary::open(path);
    if (!temporary) return temporary.error();
    if (auto w = writeBook(temporary->file, s); !w) {
        temporary->discard();
        return w.error();
    }
    if (auto c = temporary->commit(path, &*claim); !c) return c.error();
    return path;
}

Status finishCompaction(const fs::path& book, const fs::path& folder) {
    std::error_code ec;
    const fs::path committed = folder / kCommittedIndex;
    if (present(committed)) {
        // Past the commit: every work file still there replaces its data
        // file, then the new index replaces the Book file.
        for (std::size_t k = 0; k < kSessionFileKinds; ++k) {
            // Work files already renamed by an interrupted earlier pass are skipped, so repeating
            // this after a crash finishes the remaining renames.
            const fs::path work = folder / workFileName(static_cast<SessionFileKind>(k));
            if (!present(work)) continue;
            fs::rename(work, lookUpInFolder(folder, kDataFileNames[k]), ec);
            if (ec) return makeError(ErrorCode::Io, "不能完成数据整理：" + work.string());
        }
        // The committed index moves last: while it exists, another call redoes any renames left.
        fs::rename(committed, book, ec);
        if (ec) return makeError(ErrorCode::Io, "不能完成数据整理：" + committed.string());
        (void)syncFolder(folder);
        (void)syncFolder(book.has_parent_path() ? book.parent_path() : fs::path("."));
        return Ok{};
    }
    // Before the commit: the old data files and index are whole.
    fs::remove(folder / kCompactedIndex, ec);
    for (std::size_t k = 0; k < kSessionFileKinds; ++k)
        fs::remove(folder / workFileName(static_cast<SessionFileKind>(k)), ec);
    return Ok{};
}

}  // namespace qz::store
