/*
 * Keeps a reader's Directory bookmarks and in-page marks for a Book, and stores them in a per-user
 * text file. In memory, Bookmarks holds Directory ids. load turns stored names (a Directory's
 * GUID, or "#" and its absolute index) into ids through NameLookup, and stored turns ids back into
 * names. The file is a header line, an optional "L", then "D name" and "P name place" lines.
 * loadMarksFile and saveMarksFile move these between disk and StoredMarks. The binary and two-list
 * formats are decoded separately and turned into StoredMarks by marksFromOldFiles.
 */
#include "tree/bookmarks.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "text/atomic_file.h"
#include "text/gbk_codec.h"

namespace qz::tree {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "qzdoc-marks 1";

// Backslash, LF and CR are escaped, so a place always stays on its one "P" line.
std::string escaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// A lone backslash at the end, or one before any letter but n, r or a backslash, gives nullopt,
// which decodeMarks reports as a damaged line.
std::optional<std::string> unescaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return std::nullopt;
        switch (s[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// A stored name holds no space or line break: GUIDs and "#<index>" do not.
bool validName(std::string_view name) {
    // No space is allowed because a "P" line ends the name at its first space; 64 bytes is the
    // longest name accepted.
    return !name.empty() && name.size() <= 64 && std::none_of(name.begin(), name.end(), [](char c) {
        return c == ' ' || c == '\n' || c == '\r';
    });
}

// Splits at LF only and drops one CR before it, so a lone CR stays inside a line; the views point
// into `bytes`, and a final LF adds no empty line.
std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Blanks and tabs around the number are dropped and the rest must be all digits with an optional
// leading minus: " 12 " gives 12, "12a" and "" give nullopt.
std::optional<long> decimal(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Stored name -> where the Directory is: main and hidden by absolute index,
// the bin apart (a bookmark on a deleted Directory comes back with it).
struct NameLookup {
    // try_emplace keeps the first node for a repeated name. Bin nodes are keyed only by GUID,
    // since no absolute index reaches the bin.
    std::unordered_map<std::string, DirectoryId> ids;
    explicit NameLookup(const BookTree& tree) {
        for (std::size_t i = 0; i < tree.absoluteCount(); ++i) {
            const auto* n = tree.node(i);
            ids.try_emplace(storedName(*n, i), n->id);
        }
        for (const auto& n : tree.bin().nodes())
            if (auto guid = n.record.directoryId(); !guid.empty()) ids.try_emplace(guid, n.id);
    }
    std::optional<DirectoryId> find(const std::string& name) const {
        auto it = ids.find(name);
        if (it == ids.end()) return std::nullopt;
        return it->second;
    }
};

TreeNode* nodeById(BookTree& tree, DirectoryId id) {
    if (auto i = Bookmarks::indexOf(tree, id)) return tree.node(*i);
    if (auto b = tree.bin().indexOf(id)) return &tree.bin()[*b];
    return nullptr;
}

}  // namespace

// A node without a GUID at absolute index 12 is stored as "#12", which on load names whatever node
// then sits at index 12.
std::string storedName(const TreeNode& node, std::size_t absolute) {
    std::string guid = node.record.directoryId();
    return guid.empty() ? "#" + std::to_string(absolute) : guid;
}

std::string encodeMarks(const StoredMarks& marks) {
    std::string out(kHeader);
    out += '\n';
    if (marks.listed) out += "L\n";
    for (const auto& d : marks.directories) out += "D " + d + "\n";
    for (const auto& p : marks.inPage) out += "P " + p.directory + " " + escaped(p.place) + "\n";
    return out;
}

Result<StoredMarks> decodeMarks(std::string_view bytes) {
    auto damaged = [](std::string why) { return makeError(ErrorCode::Damaged, std::move(why)); };
    const auto lines = splitLines(bytes);
    // The header must be the exact first line; anything else is refused before any mark is read.
    if (lines.empty() || lines[0] != kHeader) return damaged("not a marks file");
    StoredMarks marks;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty()) continue;
        if (line == "L") {
            marks.listed = true;
            continue;
        }
        if (line.size() < 3 || line[1] != ' ')
            return damaged("line " + std::to_string(i + 1) + " is not a mark");
        std::string_view rest = line.substr(2);
        if (line[0] == 'D') {
            if (!validName(rest)) return damaged("line " + std::to_string(i + 1));
            marks.directories.emplace_back(rest);
        } else if (line[0] == 'P') {
            // Only the first space separates name from place, so "P #3 a b" gives name "#3" and
            // place "a b".
            const std::size_t space = rest.find(' ');
            if (space == std::string_view::npos) return damaged("line " + std::to_string(i + 1));
            const std::string_view name = rest.substr(0, space);
            auto place = unescaped(rest.substr(space + 1));
            if (!validName(name) || !place) return damaged("line " + std::to_string(i + 1));
            marks.inPage.push_back({std::string(name), std::move(*place)});
        } else {
            return damaged("line " + std::to_string(i + 1) + " is not a mark");
        }
    }
    return marks;
}

Result<std::vector<long>> decodeOldDirectoryBookmarks(std::string_view bytes) {
    // Four bytes read little-endian: bytes 05 00 00 00 give 5.
    auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(bytes[at + b]);
        return static_cast<std::int32_t>(v);
    };
    if (bytes.size() < 4) return makeError(ErrorCode::Short, "no bookmark count");
    const std::int32_t n = le32(0);
    // The count is checked by division, so a huge count cannot overflow 4 * n; a negative count is
    // refused and bytes past the last entry are ignored.
    if (n < 0 || (bytes.size() - 4) / 4 < static_cast<std::size_t>(n))
        return makeError(ErrorCode::Short, "fewer bookmarks than the count says");
    std::vector<long> out;
    out.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) out.push_back(le32(4 + 4 * static_cast<std::size_t>(i)));
    return out;
}

Result<std::vector<OldInPageMark>> decodeOldInPageBookmarks(std::string_view places,
                                                            std::string_view indexes) {
    const auto p = splitLines(places);
    const auto x = splitLines(indexes);
    // Line i of one list pairs with line i of the other, so the two must have the same number of
    // lines.
    if (p.size() != x.size())
        return makeError(ErrorCode::Damaged, "the two bookmark lists differ in length");
    std::vector<OldInPageMark> out;
    for (std::size_t i = 0; i < x.size(); ++i) {
        auto index = decimal(x[i]);
        if (!index) return makeError(ErrorCode::Damaged, "not an index: line " + std::to_string(i));
        // Those files were written in GBK; places are UTF-8 here.
        out.push_back({*index, text::gbkToUtf8Lossy(p[i])});
    }
    return out;
}

std::string perUserFileName(std::string_view bookId) {
    if (bookId.empty()) return {};
    // Ids of letters, digits, "_", "-" and "." up to 64 bytes are used as they are. Any other id,
    // one starting with "." or one starting with "x" is hex-encoded behind "x", so no plain id can
    // equal an encoded one: "ab/c" becomes "x61622f63".
    const bool plain = bookId.front() != '.' && bookId.size() <= 64 &&
                       std::all_of(bookId.begin(), bookId.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                  (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || c == '.';
                       });
    // An id that starts with "x" could meet the hex form of another.
    if (plain && bookId.front() != 'x') return std::string(bookId);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "x";
    // At most 64 bytes are encoded, so an encoded name has at most 129 characters.
    for (unsigned char c : bookId.substr(0, 64)) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

fs::path marksFilePath(const fs::path& dataFolder, std::string_view bookId) {
    const std::string name = perUserFileName(bookId);
    // An empty id gives an empty path.
    return name.empty() ? fs::path() : dataFolder / "marks" / (name + ".marks");
}

fs::path notesFilePath(const fs::path& dataFolder, std::string_view bookId) {
    const std::string name = perUserFileName(bookId);
    return name.empty() ? fs::path() : dataFolder / "notes" / (name + ".txt");
}

Result<StoredMarks> loadMarksFile(const fs::path& file) {
    std::error_code ec;
    // No file means no bookmarks yet, not an error.
    if (!fs::exists(file, ec)) return StoredMarks{};
    auto bytes = text::readWholeFile(file, 16u << 20);
    Result<StoredMarks> decoded =
        bytes ? decodeMarks(*bytes) : Result<StoredMarks>(makeError(ErrorCode::Unreadable));
    if (decoded) return decoded;
    // Kept for the user to look at; the next write starts a new file.
    fs::path aside = file;
    aside += ".damaged";
    // The first free name of ".damaged", ".damaged2" up to ".damaged999" is taken; either way an
    // error is returned and the bookmarks start empty.
    for (int n = 2; fs::exists(aside, ec) && n < 1000; ++n) {
        aside = file;
        aside += ".damaged" + std::to_string(n);
    }
    fs::rename(file, aside, ec);
    if (ec)
        return makeError(ErrorCode::Damaged,
                         "unreadable bookmark file " + file.string() + ": " + ec.message());
    return makeError(ErrorCode::Damaged,
                     "unreadable bookmark file " + file.string() + ", kept as " + aside.string());
}

Status saveMarksFile(const fs::path& file, const StoredMarks& marks) {
    std::error_code ec;
    // Having no bookmarks removes the file, which a later load reads back as empty marks.
    if (marks.empty()) {
        fs::remove(file, ec);
        if (ec) return makeError(ErrorCode::Io, "cannot remove " + file.string());
        return Ok{};
    }
    if (!text::writeFileAtomically(file, encodeMarks(marks)))
        return makeError(ErrorCode::Write, "cannot write " + file.string());
    return Ok{};
}

std::optional<std::size_t> Bookmarks::indexOf(const BookTree& tree, DirectoryId id) {
    if (auto i = tree.main().indexOf(id)) return *i;
    // A hidden index is offset by the main tree's size, giving the absolute index node() takes.
    if (auto h = tree.hidden().indexOf(id)) return tree.main().size() + *h;
    return std::nullopt;
}

void Bookmarks::clear() {
    directories_.clear();
    inPage_.clear();
}

void Bookmarks::load(BookTree& tree, const StoredMarks& stored) {
    clear();
    const NameLookup names(tree);
    // Without an "L" line, as in a new file, the bookmark flags of the records decide. With one,
    // the list decides; repeated and unknown names are dropped.
    if (!stored.listed) {
        for (std::size_t i = 0; i < tree.absoluteCount(); ++i)
            if (tree.node(i)->record.bookmarkFlag() == 1) directories_.push_back(tree.node(i)->id);
    } else {
        for (const auto& name : stored.directories)
            if (auto id = names.find(name);
                id &&
                std::find(directories_.begin(), directories_.end(), *id) == directories_.end())
                directories_.push_back(*id);
        // The flags follow the list (the Book keeps them at its next save).
        for (std::size_t i = 0; i < tree.absoluteCount(); ++i)
            tree.node(i)->record.setBookmarkFlag(0);
        // The flags are cleared first on main and hidden nodes, then set on each listed node,
        // including one found in the bin.
        for (DirectoryId id : directories_)
            if (auto* n = nodeById(tree, id)) n->record.setBookmarkFlag(1);
    }
    for (const auto& p : stored.inPage)
        if (auto id = names.find(p.directory)) inPage_.push_back({*id, p.place});
}

bool Bookmarks::addDirectory(BookTree& tree, std::size_t index) {
    auto* n = tree.node(index);
    // A missing node or one already bookmarked is refused; otherwise the record flag is set too,
    // so the Book agrees with the list.
    if (!n || std::find(directories_.begin(), directories_.end(), n->id) != directories_.end())
        return false;
    n->record.setBookmarkFlag(1);
    directories_.push_back(n->id);
    return true;
}

bool Bookmarks::removeDirectory(BookTree& tree, std::size_t row) {
    // `row` is the position in the bookmark list, not a tree index.
    if (row >= directories_.size()) return false;
    if (auto* n = nodeById(tree, directories_[row])) n->record.setBookmarkFlag(0);
    directories_.erase(directories_.begin() + static_cast<std::ptrdiff_t>(row));
    return true;
}

void Bookmarks::addInPage(DirectoryId directory, std::string place) {
    // Repeated in-page marks are kept as they come.
    inPage_.push_back({directory, std::move(place)});
}

bool Bookmarks::removeInPage(std::size_t row) {
    if (row >= inPage_.size()) return false;
    inPage_.erase(inPage_.begin() + static_cast<std::ptrdiff_t>(row));
    return true;
}

StoredMarks Bookmarks::stored(const BookTree& tree) const {
    auto name = [&](DirectoryId id) -> std::optional<std::string> {
        if (auto i = indexOf(tree, id)) return storedName(*tree.node(*i), *i);
        // A bin node without a GUID cannot be named, so its bookmarks are left out of what is
        // stored.
        if (auto b = tree.bin().indexOf(id)) {
            auto guid = tree.bin()[*b].record.directoryId();
            if (!guid.empty()) return guid;
        }
        return std::nullopt;
    };
    StoredMarks out;
    // Always listed, so the next load follows this list rather than the record flags.
    out.listed = true;
    for (DirectoryId id : directories_)
        if (auto n = name(id)) out.directories.push_back(*n);
    for (const auto& p : inPage_)
        if (auto n = name(p.directory)) out.inPage.push_back({*n, p.place});
    return out;
}

StoredMarks marksFromOldFiles(const BookTree& tree, const std::vector<long>& directories,
                              const std::vector<OldInPageMark>& inPage) {
    StoredMarks out;
    // Listed only when there were Directory bookmarks; with none, load falls back to the record
    // flags. Indexes outside both trees are dropped.
    out.listed = !directories.empty();
    auto name = [&](long i) -> std::optional<std::string> {
        if (i < 0 || static_cast<std::size_t>(i) >= tree.absoluteCount()) return std::nullopt;
        return storedName(*tree.node(static_cast<std::size_t>(i)), static_cast<std::size_t>(i));
    };
    for (long i : directories)
        if (auto n = name(i)) out.directories.push_back(*n);
    for (const auto& p : inPage)
        if (auto n = name(p.index)) out.inPage.push_back({*n, p.place});
    return out;
}

}  // namespace qz::tree
