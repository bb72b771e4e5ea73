/*
 * Captures a local web page for storing. The page is read, refused if too large or too deeply
 * nested, and put through the fixed passes in kPasses. Each pass rewrites the references after one
 * attribute pattern, so that local files the page may carry are copied into the target's side
 * folder under numbered names. The page then points at those copies, and a per-pass list file
 * records the names so later captures can drop copies no longer named. Place hides where the
 * results go: DiskPlace writes files, while HeldPlace keeps them in a HeldPage until writeHeldPage
 * puts them on disk. FileFacts caches file status and canonical paths under a mutex, so workers
 * can share one through the options. reachOf decides which named files may be carried, and
 * outsideFiles runs the same passes in probe mode to list outside files without copying anything.
 */
#include "import/web_capture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>

#include "common/confined_path.h"
#include "pages/html_text.h"
#include "pages/page_wrappers.h"
#include "pages/text_encoding.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "text/line_list.h"

namespace qz::import {

namespace fs = std::filesystem;

namespace {

// 64 << 20 bytes, that is 64 MiB: a page over this size is refused before it is read, and the read
// itself is capped at the same size.
constexpr std::size_t kLargestPage = 64u << 20;

// The page's bytes are GBK or UTF-8; patterns are ASCII. A GBK page is
// searched by characters (a trail byte never starts a match); in a UTF-8
// page no ASCII byte is part of another character.
struct PageText {
    // Set from detectEncoding; false means the page is GBK.
    bool utf8 = false;
    // `from` is at a character's start (callers go on after ASCII bytes), so
    // the walk starts there: each search costs only the bytes it passes.
    std::size_t find(std::string_view hay, std::string_view needle, std::size_t from) const {
        // A GBK page is walked by characters only where its bytes match:
        // most passes find nothing.
        if (!utf8 && text::findNoCaseFrom(hay, needle, from, true) == std::string_view::npos)
            return std::string_view::npos;
        // For a GBK page the call above, with true, is the cheap byte search that rules out most
        // passes; this one repeats the search with false so that a match cannot begin on a trail
        // byte.
        return text::findNoCaseFrom(hay, needle, from, utf8);
    }
    // A value as GBK (the helpers work on GBK), and back.
    std::string toGbk(std::string_view v) const {
        // A GBK page already is in the helpers' encoding, so its value passes through untouched.
        if (!utf8) return std::string(v);
        auto c = text::utf8ToGbk(v);
        // A value that does not convert is passed on as it was rather than lost; fromGbk below
        // does the same.
        return c.ok ? c.text : std::string(v);
    }
    std::string fromGbk(std::string_view v) const {
        if (!utf8) return std::string(v);
        auto c = text::gbkToUtf8(v);
        return c.ok ? c.text : std::string(v);
    }
};

// A prefix longer than `s` never matches; the comparison ignores ASCII case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// "data:...", "file:...", "C:\\...": a value that names no place relative
// to the page.
bool hasSchemeOrDrive(std::string_view v) {
    // Reads the leading run of letters, digits, '+', '-' and '.'; a ':' after at least one of them
    // marks a scheme or drive. "C:\\x" gives true at i = 1, ":x" gives false, and "a/b:c" stops at
    // '/' and gives false.
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == ':') return i > 0;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Whether a reference names a web page (".htm", ".html"), its query and
// fragment aside.
bool namesPage(std::string_view v) {
    // The path is cut at the first '?' or '#' and lowercased, so "Page.HTML?x=1" becomes
    // "page.html" and is a page.
    const std::string path = text::lowerAscii(v.substr(0, v.find_first_of("?#")));
    return path.ends_with(".htm") || path.ends_with(".html");
}

// Every "%XX" decoded (names saved by browsers in UTF-8 percent form).
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only '%' followed by two hex digits is decoded: "a%41b" gives "aAb", while "%4" or "%zz"
        // are copied as they are.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            // Two hex digits give 0 to 255, stored as one byte, so a UTF-8 name comes out byte by
            // byte as its raw bytes.
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Where a file a page names stands: carried as the page's own, outside
// (carried when the options allow), or never carried.
enum class Reach { Own, Outside, Never, Missing };

// A file resolved into one of these folders is Never carried, unless the folder the page itself is
// judged by lies in that same system folder.
constexpr const char* kSystemFolders[] = {"/etc", "/proc", "/sys",  "/dev",
                                          "/run", "/var",  "/boot", "/root"};
// Reasons recorded with each file left as a link in CaptureReport::left.
constexpr const char* kNotRegular = "不是普通文件";
constexpr const char* kSystemFile = "系统文件夹中的文件";
constexpr const char* kHiddenFile = "隐藏文件";
constexpr const char* kOutside = "在网页文件夹之外";
constexpr const char* kLink = "是链接";

// Skips the leading components `real` shares with `base`, then reports any remaining component
// that starts with '.'. With base /home/u/site and real /home/u/site/.cache/a.png it finds
// ".cache"; with base "/" every component of the path is checked.
bool hiddenBelow(const fs::path& real, const fs::path& base) {
    auto r = real.begin();
    for (auto b = base.begin(); b != base.end() && r != real.end() && *b == *r; ++b) ++r;
    for (; r != real.end(); ++r) {
        const std::string part = r->string();
        if (!part.empty() && part[0] == '.') return true;
    }
    return false;
}

// A file is the page's own when it lies (links resolved) in the page's
// folder tree or in the folder being imported; nothing in a hidden folder
// or hidden file below those, nor in a system folder the page does not
// itself lie in (a page from the web naming "../../etc/passwd" or
// "~/.ssh/id_rsa" must not carry it into a published Book).
Reach reachOf(FileFacts& facts, const fs::path& file, const fs::path& pageFolder,
              const fs::path& importFolder, const char** why) {
    // A file that cannot be found gives Missing without setting `why`, so rewrite keeps its
    // reference and reports nothing.
    const auto status = facts.status(file);
    if (!status || !fs::exists(*status)) return Reach::Missing;
    // Folders, devices and other non-regular entries are never carried.
    if (!fs::is_regular_file(*status)) {
        *why = kNotRegular;
        return Reach::Never;
    }
    // The canonical path resolves links, so a link inside the page's folder is judged by where it
    // points.
    const auto found = facts.canonical(file);
    if (!found) return Reach::Missing;
    const fs::path& real = *found;
    std::optional<fs::path> base;
    // The page's own folder is tried before the import folder; an empty import folder is skipped.
    // The first folder that holds the file becomes its base.
    for (const fs::path& folder : {pageFolder, importFolder}) {
        if (folder.empty()) continue;
        const auto b = facts.weaklyCanonical(facts.absolute(folder));
        if (b && facts.isInside(real, *b)) {
            base = b;
            break;
        }
    }
    // /etc/passwd named by a page in /home/u gives Never, while a page in /var/www may still carry
    // /var/www/img.png, because its base lies in /var too.
    for (const char* system : kSystemFolders)
        if (facts.isInside(real, system) && !(base && facts.isInside(*base, system))) {
            *why = kSystemFile;
            return Reach::Never;
        }
    // With no base the hidden test runs over the whole path from the root.
    if (hiddenBelow(real, base.value_or(fs::path("/")))) {
        *why = kHiddenFile;
        return Reach::Never;
    }
    // Only files under a base are Own; everything else is Outside and carried only as the options
    // allow.
    if (base) return Reach::Own;
    *why = kOutside;
    return Reach::Outside;
}

// Sizes are compared first, and any size error counts as different; only equal sizes get a
// byte-by-byte comparison.
bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// The name with "qz" + n before its last ".".
std::string numberedName(std::string_view name, int n) {
    // "pic.jpg" with 3 gives "picqz3.jpg"; a name without a dot comes back unchanged.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string(name);
    return std::string(name.substr(0, dot)) + "qz" + std::to_string(n) +
           std::string(name.substr(dot));
}

// Trailing quotes are dropped and the text after the last dot is lowercased: "a.JPG\"" gives
// "jpg", and no dot gives an empty string.
std::string extensionOf(std::string_view value) {
    std::string v(value);
    while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.pop_back();
    const std::size_t dot = v.rfind('.');
    return dot == std::string::npos ? std::string() : text::lowerAscii(v.substr(dot + 1));
}

// The patterns after which a picture may get the mouse-wheel zoom mark; the caller lowercases the
// pattern before asking.
bool isPictureZoomPattern(std::string_view pattern) {
    return pattern == "src=" || pattern == " src=" || pattern == "\"src\" value=" ||
           pattern == "src value=";
}

// 8 << 20 bytes (8 MiB) is the largest list file read.
constexpr std::size_t kLargestList = 8u << 20;

// A missing or unreadable list gives no names, and blank lines are dropped.
std::vector<std::string> listLines(const std::optional<std::string>& bytes) {
    if (!bytes) return {};
    std::vector<std::string> lines;
    for (auto& l : text::splitLines(*bytes))
        if (!l.empty()) lines.push_back(l);
    return lines;
}

// Each name ends with CRLF, so listLines reads the result back as the same names.
std::string listBytes(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += n + "\r\n";
    return out;
}

// A name from a list file: a bare file name inside the side folder.
std::optional<fs::path> listedFile(const fs::path& folder, std::string_view gbkName) {
    // A name holding '/' or '\\' is refused, so a list entry cannot reach a sub-folder or climb
    // out of the side folder.
    if (gbkName.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
    return confinedPath(folder, text::gbkToPath(gbkName).string());
}

// Copies a side folder: regular files and folders only (links are not
// followed, so a loop cannot make it endless).
// Copies the folder tree at `from` to `to` through `makeFolder` and
// `copyFile`; links inside it are left out.
bool copyFolderTree(const fs::path& from, const fs::path& to,
                    const std::function<bool(const fs::path&)>& makeFolder,
                    const std::function<bool(const fs::path&, const fs::path&)>& copyFile) {
    // The target folder is made first, so an empty source still gives an empty copy; any error
    // from the walk ends it with false.
    if (!makeFolder(to)) return false;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(from);
        // A link is skipped, and disable_recursion_pending keeps a link to a folder from being
        // entered.
        if (it->is_symlink(ec)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory(ec)) {
            if (!makeFolder(to / rel)) return false;
        } else if (it->is_regular_file(ec) && !copyFile(it->path(), to / rel)) {
            return false;
        }
        // An error while testing the entry's kind fails the whole copy.
        if (ec) return false;
    }
    return !ec;
}

// On disk the folders are made with their parents and files overwrite whatever is at the target.
bool copySideFolder(const fs::path& from, const fs::path& to) {
    return copyFolderTree(
        from, to,
        [](const fs::path& p) {
            std::error_code ec;
            fs::create_directories(p, ec);
            return !ec;
        },
        [](const fs::path& a, const fs::path& b) {
            std::error_code ec;
            fs::copy_file(a, b, fs::copy_options::overwrite_existing, ec);
            return !ec;
        });
}

// Where a capture puts the page and its side folder: on disk, or held in
// memory until it is packed. Paths are the ones on disk either way.
class Place {
  public:
    virtual ~Place() = default;
    virtual bool isFile(const fs::path& p) = 0;
    virtual bool isFolder(const fs::path& p) = 0;
    virtual bool exists(const fs::path& p) = 0;
    virtual void makeFolder(const fs::path& p) = 0;  // with its parents
    // A file copied over whatever file `to` is; false when it failed.
    virtual bool copyIn(const fs::path& from, const fs::path& to) = 0;
    virtual bool sameContent(const fs::path& file, const fs::path& placed) = 0;
    virtual std::optional<std::string> read(const fs::path& p, std::size_t maxBytes) = 0;
    // The whole file replaced (its folder made); false when it failed.
    virtual bool write(const fs::path& p, std::string_view bytes) = 0;
    virtual void makeWritable(const fs::path& p) = 0;
    virtual void remove(const fs::path& p) = 0;
    virtual void removeAll(const fs::path& p) = 0;
    virtual bool copyFolderIn(const fs::path& from, const fs::path& to) = 0;
    // A name from a list file: a bare file name inside `folder`.
    virtual std::optional<fs::path> listed(const fs::path& folder, std::string_view gbkName) = 0;
    // Whether `placed` is the folder `disk` itself.
    virtual bool sameFolder(const fs::path& placed, const fs::path& disk) = 0;

    // A "_ytmpf" suffix is stripped from the stem, then "<stem>.files" and "<stem>_files" are
    // tried in that order. "news_ytmpf.htm" looks for "news.files" and then "news_files". A stem
    // that is only "_ytmpf" is kept whole.
    std::optional<fs::path> existingSideFolder(const fs::path& page) {
        std::string stem = page.stem().string();
        if (stem.size() > 6 && stem.ends_with("_ytmpf")) stem.resize(stem.size() - 6);
        for (const char* suffix : {".files", "_files"}) {
            const fs::path f = page.parent_path() / (stem + suffix);
            if (isFolder(f)) return f;
        }
        return std::nullopt;
    }
    // With no existing side folder the new one is "<stem>.files", built from the unstripped stem.
    fs::path sideFolderOf(const fs::path& page) {
        auto existing = existingSideFolder(page);
        if (existing) return *existing;
        return page.parent_path() / (page.stem().string() + ".files");
    }
};

// Most of its operations leave any error in ec_; only copyIn and write report failure to the
// caller.
class DiskPlace final : public Place {
  public:
    bool isFile(const fs::path& p) override { return fs::is_regular_file(p, ec_); }
    bool isFolder(const fs::path& p) override { return fs::is_directory(p, ec_); }
    bool exists(const fs::path& p) override { return fs::exists(p, ec_); }
    void makeFolder(const fs::path& p) override { fs::create_directories(p, ec_); }
    bool copyIn(const fs::path& from, const fs::path& to) override {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        return !ec;
    }
    bool sameContent(const fs::path& file, const fs::path& placed) override {
        return import::sameContent(file, placed);
    }
    std::optional<std::string> read(const fs::path& p, std::size_t maxBytes) override {
        return text::readWholeFile(p, maxBytes);
    }
    bool write(const fs::path& p, std::string_view bytes) override {
        // The file is replaced as a whole through writeFileAtomically.
        return text::writeFileAtomically(p, bytes);
    }
    void makeWritable(const fs::path& p) override {
        fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec_);
    }
    void remove(const fs::path& p) override { fs::remove(p, ec_); }
    void removeAll(const fs::path& p) override { fs::remove_all(p, ec_); }
    bool copyFolderIn(const fs::path& from, const fs::path& to) override {
        return copySideFolder(from, to);
    }
    std::optional<fs::path> listed(const fs::path& folder, std::string_view gbkName) override {
        return listedFile(folder, gbkName);
    }
    // Equal after resolving means the capture goes onto the page's own side folder, and capture
    // then skips the copy.
    bool sameFolder(const fs::path& placed, const fs::path& disk) override {
        std::error_code ec;
        return fs::weakly_canonical(placed, ec) == fs::weakly_canonical(disk, ec);
    }

  private:
    std::error_code ec_;  // failures here show later, as missing files
};

// A capture held in memory: nothing lands below the target's folder.
class HeldPlace final : public Place {
  public:
    // held_.files maps each path to an optional file: an empty entry is a folder and a filled one
    // is a file. root_, the target's folder, always counts as a folder.
    explicit HeldPlace(HeldPage& held) : held_(held), root_(held.target.parent_path()) {}

    bool isFile(const fs::path& p) override {
        auto it = held_.files.find(p);
        return it != held_.files.end() && it->second;
    }
    bool isFolder(const fs::path& p) override {
        if (p == root_) return true;
        auto it = held_.files.find(p);
        return it != held_.files.end() && !it->second;
    }
    bool exists(const fs::path& p) override { return isFolder(p) || held_.files.count(p); }
    void makeFolder(const fs::path& p) override {
        // Adds the path and each ancestor below root_ as folder entries, stopping at the first one
        // already present. For root /t and path /t/a.files/sub it adds /t/a.files/sub and then
        // /t/a.files.
        for (fs::path q = p; q != root_ && q.has_relative_path(); q = q.parent_path()) {
            auto [it, added] = held_.files.try_emplace(q);
            if (!added) break;
        }
    }
    bool copyIn(const fs::path& from, const fs::path& to) override {
        // Refuses to put a file where a folder is, or below a folder that has not been made.
        if (isFolder(to) || !isFolder(to.parent_path())) return false;
        std::error_code ec;
        const std::uint64_t size = fs::file_size(from, ec);
        if (ec) return false;
        store::HeldFile file;
        // Bytes are held in memory while the running total stays within kHeldBytes. Past that,
        // only the source path is kept for writeHeldPage to copy later, and the page is marked
        // large.
        if (held_.heldBytes + size <= kHeldBytes) {
            auto bytes = text::readWholeFile(from, kHeldBytes);
            if (!bytes) return false;
            held_.heldBytes += bytes->size();
            file.bytes = std::move(*bytes);
        } else {
            // The source must at least open now, so a file held by path is known to be readable at
            // capture time.
            if (!std::ifstream(from, std::ios::binary)) return false;
            file.from = from;
            held_.large = true;
        }
        held_.files[to] = std::move(file);
        return true;
    }
    bool sameContent(const fs::path& file, const fs::path& placed) override {
        auto it = held_.files.find(placed);
        if (it == held_.files.end() || !it->second) return false;
        // A file held by path is compared with its source on disk.
        if (!it->second->from.empty()) return import::sameContent(file, it->second->from);
        std::error_code ec;
        // Sizes are compared before the bytes, so most differing files are told apart without
        // reading them.
        if (fs::file_size(file, ec) != it->second->bytes.size() || ec) return false;
        auto bytes = text::readWholeFile(file, kHeldBytes);
        return bytes && *bytes == it->second->bytes;
    }
    std::optional<std::string> read(const fs::path& p, std::size_t maxBytes) override {
        auto it = held_.files.find(p);
        if (it == held_.files.end() || !it->second) return std::nullopt;
        if (!it->second->from.empty()) return text::readWholeFile(it->second->from, maxBytes);
        // Held bytes over maxBytes are refused, as a read of a file that is too large would be.
        if (it->second->bytes.size() > maxBytes) return std::nullopt;
        return it->second->bytes;
    }
    bool write(const fs::path& p, std::string_view bytes) override {
        // The parents are made first, so a write creates its folder as the disk version does.
        makeFolder(p.parent_path());
        if (isFolder(p) || !isFolder(p.parent_path())) return false;
        held_.files[p] = store::HeldFile{std::string(bytes), {}};
        return true;
    }
    // Nothing in memory can be read-only.
    void makeWritable(const fs::path&) override {}
    void remove(const fs::path& p) override {
        // Only files are removed; a folder entry goes only through removeAll.
        if (isFile(p)) held_.files.erase(p);
    }
    void removeAll(const fs::path& p) override {
        // Drops every entry whose path starts with `p` component by component, `p` included.
        // /t/a.files and /t/a.files/x.png go, but /t/a.filesx does not.
        std::erase_if(held_.files, [&](const auto& e) {
            auto [a, b] = std::mismatch(p.begin(), p.end(), e.first.begin(), e.first.end());
            return a == p.end();
        });
    }
    bool copyFolderIn(const fs::path& from, const fs::path& to) override {
        // Uses the same walk as on disk, but folders become map entries and files go through
        // copyIn, so the memory budget applies.
        return copyFolderTree(
            from, to,
            [this](const fs::path& p) {
                makeFolder(p);
                return true;
            },
            [this](const fs::path& a, const fs::path& b) { return copyIn(a, b); });
    }
    std::optional<fs::path> listed(const fs::path& folder, std::string_view gbkName) override {
        // Separators and NUL are refused, as are "", "." and "..", so the name stays a single
        // entry inside `folder`.
        if (gbkName.find_first_of("/\\") != std::string_view::npos ||
            gbkName.find('\0') != std::string_view::npos)
            return std::nullopt;
        const fs::path name = text::gbkToPath(gbkName);
        if (name.empty() || name == "." || name == "..") return std::nullopt;
        return folder / name;
    }
    // A held capture is never the source folder, so capture always copies the page's side folder
    // in.
    bool sameFolder(const fs::path&, const fs::path&) override { return false; }

  private:
    HeldPage& held_;
    fs::path root_;
};

// The side folder beside a page on disk, its kind looked up once.
std::optional<fs::path> sourceSideFolder(FileFacts& facts, const fs::path& page) {
    // Uses the same naming rule as Place::existingSideFolder, but looks the status up through the
    // FileFacts cache.
    std::string stem = page.stem().string();
    if (stem.size() > 6 && stem.ends_with("_ytmpf")) stem.resize(stem.size() - 6);
    for (const char* suffix : {".files", "_files"}) {
        const fs::path f = page.parent_path() / (stem + suffix);
        if (auto st = facts.status(f); st && fs::is_directory(*st)) return f;
    }
    return std::nullopt;
}

// Looks `p` up in `map`, working it out (outside the lock) the first time.
template <typename Map, typename Work>
auto remembered(std::mutex& m, Map& map, const fs::path& p, Work work) {
    {
        // A hit is returned under the lock, and the result is copied out.
        std::lock_guard lock(m);
        if (auto it = map.find(p.native()); it != map.end()) return it->second;
    }
    // The work runs unlocked, so two threads may both work out the same path; emplace keeps the
    // first result stored, while each thread returns its own.
    auto found = work();
    std::lock_guard lock(m);
    map.emplace(p.native(), found);
    return found;
}

}  // namespace

// A failed lookup is cached as nullopt, so a file that appears later stays unknown for this
// FileFacts' lifetime.
std::optional<fs::file_status> FileFacts::status(const fs::path& p) {
    return remembered(m_, status_, p, [&]() -> std::optional<fs::file_status> {
        std::error_code ec;
        const auto st = fs::status(p, ec);
        if (ec) return std::nullopt;
        return st;
    });
}

// The working folder is read once, under the lock, and reused for every relative path.
fs::path FileFacts::absolute(const fs::path& p) {
    if (p.is_absolute()) return p;
    std::lock_guard lock(m_);
    std::error_code ec;
    if (!cwd_) cwd_ = fs::current_path(ec);
    return *cwd_ / p;
}

FileFacts::Found FileFacts::canonicalFromParent(const fs::path& whole) {
    // Names that climb or stay are resolved on disk, links first.
    for (const auto& part : whole.relative_path())
        if (part == "." || part == ".." || part.empty()) return std::nullopt;
    // Only plain names get here. When the file is not itself a link, its canonical path is its
    // folder's canonical path plus its name: /a/b/c.png becomes canonical(/a/b) + "c.png", so each
    // folder is resolved once and cached.
    const fs::path parent = whole.parent_path();
    if (!whole.has_relative_path() || parent == whole) return std::nullopt;
    std::error_code ec;
    const auto st = fs::symlink_status(whole, ec);
    if (ec || st.type() == fs::file_type::symlink) return std::nullopt;
    // This recursion goes through canonical and its cache, so every folder level is remembered.
    const auto folder = canonical(parent);
    if (!folder) return std::nullopt;
    return *folder / whole.filename();
}

// The path is made absolute first, so the cache key and the result do not depend on how it was
// written.
std::optional<fs::path> FileFacts::canonical(const fs::path& p) {
    const fs::path whole = absolute(p);
    return remembered(m_, canonical_, whole, [&]() -> Found {
        if (auto c = canonicalFromParent(whole)) return c;
        std::error_code ec;
        fs::path c = fs::canonical(whole, ec);
        if (ec) return std::nullopt;
        return c;
    });
}

// An existing path takes the cached canonical route; anything else falls back to
// fs::weakly_canonical. The key here is `p` as given.
std::optional<fs::path> FileFacts::weaklyCanonical(const fs::path& p) {
    return remembered(m_, weakly_, p, [&]() -> Found {
        if (auto st = status(p); st && fs::exists(*st))
            if (auto c = canonical(p)) return c;
        std::error_code ec;
        fs::path c = fs::weakly_canonical(p, ec);
        if (ec) return std::nullopt;
        return c;
    });
}

// Each side is resolved once and cached in resolved_: a path that already equals its canonical
// form is used as it is, and any other goes through resolvedPath. A side that cannot be resolved
// makes the answer false.
bool FileFacts::isInside(const fs::path& p, const fs::path& root) {
    // A canonical path is resolved already.
    auto resolve = [&](const fs::path& q) -> Found {
        if (auto c = canonical(q); c && *c == q) return c;
        return resolvedPath(q);
    };
    const auto a = remembered(m_, resolved_, p, [&] { return resolve(p); });
    const auto b = remembered(m_, resolved_, root, [&] { return resolve(root); });
    return a && b && isInsideResolved(*a, *b);
}

// The free versions follow the same naming rule directly on disk, without the cache.
fs::path sideFolderOf(const fs::path& page) {
    auto existing = existingSideFolder(page);
    if (existing) return *existing;
    return page.parent_path() / (page.stem().string() + ".files");
}

std::optional<fs::path> existingSideFolder(const fs::path& page) {
    std::error_code ec;
    std::string stem = page.stem().string();
    if (stem.size() > 6 && stem.ends_with("_ytmpf")) stem.resize(stem.size() - 6);
    for (const char* suffix : {".files", "_files"}) {
        const fs::path f = page.parent_path() / (stem + suffix);
        if (fs::is_directory(f, ec)) return f;
    }
    return std::nullopt;
}

// The first <base> whose href is an http or https address wins; failing that, the saved-from mark
// in the first 1024 bytes is used. A relative href is skipped and the next <base> is tried.
std::string pageWebAddress(std::string_view html) {
    auto web = [](std::string_view a) {
        return startsWithNoCase(a, "http://") || startsWithNoCase(a, "https://");
    };
    // <base href="...">: the address the page's own references are read against.
    for (std::size_t at = text::findNoCase(html, "<base"); at != std::string_view::npos;
         at = text::findNoCase(html, "<base", at + 5)) {
        // With no '>', substr with npos takes the rest of the page as the tag.
        const std::size_t gt = html.find('>', at);
        const std::string_view tag = html.substr(at, gt == std::string_view::npos ? gt : gt - at);
        const std::size_t href = text::findNoCase(tag, "href=");
        if (href == std::string_view::npos) continue;
        std::string_view value = tag.substr(href + 5);
        // A quoted value runs to its matching quote; an unquoted one runs to whitespace or '>'.
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            const char quote = value.front();
            value.remove_prefix(1);
            value = value.substr(0, value.find(quote));
        } else {
            value = value.substr(0, value.find_first_of(" \t\r\n>"));
        }
        if (web(value)) return std::string(value);
    }
    // "<!-- saved from url=(0023)http://example.com/ -->", at the page's top.
    const std::size_t mark = text::findNoCase(html.substr(0, 1024), "saved from url=(");
    if (mark == std::string_view::npos) return {};
    const std::size_t close = html.find(')', mark);
    if (close == std::string_view::npos) return {};
    std::string_view value = html.substr(close + 1);
    value = value.substr(0, value.find_first_of(" \t\r\n<>"));
    if (value.ends_with("--")) value.remove_suffix(2);
    return web(value) ? std::string(value) : std::string();
}

std::string joinWebAddress(std::string_view base, std::string_view reference) {
    std::string ref(reference);
    std::replace(ref.begin(), ref.end(), '\\', '/');
    const std::size_t colon = base.find("://");
    if (colon == std::string_view::npos) return ref;
    if (ref.starts_with("//")) return std::string(base.substr(0, colon + 1)) + ref;
    // The page's own address without its query and fragment.
    std::string_view page = base.substr(0, base.find_first_of("?#"));
    const std::size_t pathAt = page.find('/', colon + 3);
    const std::string origin(page.substr(0, pathAt));
    std::string path = pathAt == std::string_view::npos ? "/" : std::string(page.substr(pathAt));
    if (ref.starts_with('/')) {
        path = ref;
    } else if (ref.starts_with('?') || ref.starts_with('#')) {
        path += ref;
    } else {
        // A relative reference replaces the last segment of the page's path.
        path = path.substr(0, path.rfind('/') + 1) + ref;
    }
    // "." and ".." steps, never above the site's root; a query keeps its text.
    const std::size_t tail = path.find_first_of("?#");
    // The query or fragment is split off before the dot steps, so "?a=../b" keeps its text.
    const std::string rest = tail == std::string::npos ? std::string() : path.substr(tail);
    path = path.substr(0, tail);
    std::vector<std::string> steps;
    // from = 1 skips the path's leading '/'.
    std::size_t from = 1;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const std::string step =
            path.substr(from, slash == std::string::npos ? slash : slash - from);
        const bool last = slash == std::string::npos;
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
            if (last) steps.emplace_back();
        } else if (step == ".") {
            if (last) steps.emplace_back();
        } else {
            steps.push_back(step);
        }
        if (last) break;
        from = slash + 1;
    }
    std::string out = origin;
    for (const auto& step : steps) out += "/" + step;
    if (steps.empty()) out += "/";
    return out + rest;
}

// A redirect page is under 3072 bytes, has a side folder on disk and holds a meta refresh written
// in exactly this form, compared lowercased.
bool isRedirectPage(const fs::path& page, std::string_view html) {
    return html.size() < 3072 && existingSideFolder(page) &&
           text::lowerAscii(html).find("<meta http-equiv=\"refresh") != std::string::npos;
}

namespace {

// One rewriter run's company: where files left as links are told, when the
// capture must end, and (for a look without copying) where outside files
// are gathered.
struct RunContext {
    // Where files left as links are reported; null means they are not reported.
    CaptureReport* report = nullptr;
    // Set by capture only; rewriteAttribute and outsideFiles run with no limit.
    std::optional<std::chrono::steady_clock::time_point> deadline{};
    std::set<fs::path>* probe = nullptr;  // set: nothing is copied or listed
    // Set by rewrite when the deadline passes; capture turns it into a refusal.
    bool timedOut = false;
    Place* place = nullptr;      // where the page's copies go
    FileFacts* facts = nullptr;  // what is known of the files it names
    std::string base{};          // the page's web address, when it came from the web
    // The text the last pass was given and whether it is UTF-8: most
    // passes change nothing, and the next needs no new detection.
    std::optional<std::string> detectedFor{};
    bool utf8 = false;
};

// Detection runs again only when the text differs from the last one seen, and a full copy of the
// text is kept for that comparison.
bool isUtf8(std::string_view html, RunContext& run) {
    if (!run.detectedFor || *run.detectedFor != html) {
        run.utf8 = pages::detectEncoding(html) == pages::TextEncoding::Utf8;
        run.detectedFor = std::string(html);
    }
    return run.utf8;
}

std::string rewrite(const fs::path& source, std::string_view html, const fs::path& target,
                    RewriteMode mode, std::string_view pattern, std::string_view listName,
                    CopyMap& copies, const CaptureOptions& options, RunContext& run) {
    Place& place = *run.place;
    FileFacts& facts = *run.facts;
    // The encoding is judged per pass, because a pass can change the text.
    const PageText page{isUtf8(html, run)};
    // The existing side folder of the target, or the new "<stem>.files" that copies will make.
    const fs::path folder = place.sideFolderOf(target);
    const std::string folderName = folder.filename().string();  // UTF-8 on disk
    // References are written in the page's own encoding, so a GBK page gets the folder name in
    // GBK.
    const std::string folderRef =
        page.utf8 ? folderName : text::pathToGbk(fs::path(folderName)).text;
    const fs::path sourceFolder = source.parent_path();
    const auto sourceSide = sourceSideFolder(facts, source);
    // url(...) values end at ')', all others at '>'.
    const char terminator = mode == RewriteMode::CssUrl ? ')' : '>';
    // Values naming the program's qzomusic folder are left as written.
    const std::string musicFolder = options.programFolder.empty()
                                        ? std::string()
                                        : (options.programFolder / "qzomusic").string();

    std::string out;
    // An extra eighth is reserved for references that grow when rewritten.
    out.reserve(html.size() + html.size() / 8);
    std::vector<std::string> listed;
    // The same value met again in this pass gets the replacement already made, without a new
    // number or copy.
    std::map<std::string, std::string> seen;  // value → replacement
    // Counts carried references within this pass, from 1: the first carried "a.png" becomes
    // "aqz1.png".
    int n = 1;
    std::size_t pos = 0;
    for (;;) {
        // The deadline is checked before each match; on timeout the loop stops and the rest of the
        // page is appended unchanged.
        if (run.deadline && std::chrono::steady_clock::now() > *run.deadline) {
            run.timedOut = true;
            break;
        }
        const std::size_t at = page.find(html, pattern, pos);
        if (at == std::string_view::npos) break;
        // The pattern is copied through and pos moves past it, so the output only ever lags the
        // input at the value.
        std::size_t cur = at + pattern.size();
        out.append(html.substr(pos, cur - pos));
        pos = cur;
        // The value: quoted, or up to a space or the terminator.
        std::size_t end;
        // The opening quote is written at once. An unclosed quote leaves the remaining text to be
        // copied as it is.
        if (cur < html.size() && (html[cur] == '"' || html[cur] == '\'')) {
            const char quote = html[cur];
            out += quote;
            ++cur;
            end = html.find(quote, cur);
            if (end == std::string_view::npos) {
                pos = cur;
                continue;
            }
        } else {
            // An unquoted value ends at the first space or terminator; with neither, it is left
            // alone.
            const std::size_t space = html.find(' ', cur);
            const std::size_t term = html.find(terminator, cur);
            end = std::min(space, term);
            if (end == std::string_view::npos) {
                pos = cur;
                continue;
            }
        }
        // The closing quote or terminator stays in the input and is copied by the next append, so
        // only the value itself is replaced.
        pos = end;
        std::string value(html.substr(cur, end - cur));
        std::string examined = value;
        // A trailing '?' is ignored when judging the value, but the value as written is what gets
        // kept or remembered.
        if (!examined.empty() && examined.back() == '?') examined.pop_back();
        auto keep = [&] { out += value; };
        if (examined.empty() ||
            (!options.onlyExtensions.empty() &&
             !text::containsNoCase(options.onlyExtensions, extensionOf(examined))) ||
            (!musicFolder.empty() && examined.find(musicFolder) != std::string::npos) ||
            startsWithNoCase(examined, "http:ml-") || startsWithNoCase(examined, "http:vi-")) {
            keep();
            continue;
        }
        if (auto s = seen.find(value); s != seen.end()) {
            out += s->second;
            continue;
        }
        // The value as a path on this machine.
        std::string v = page.toGbk(examined);
        if (startsWithNoCase(v, "file:///"))
            v = "/" + v.substr(8);
        else if (auto triple = v.find("///"); triple != std::string::npos)
            v = v.substr(triple + 3);
        // Web, script and mail addresses and in-page fragments are never files.
        if (startsWithNoCase(v, "http:") || startsWithNoCase(v, "https:") ||
            startsWithNoCase(v, "www.") || startsWithNoCase(v, "javascript:") ||
            startsWithNoCase(v, "mailto:") || v.starts_with("#")) {
            keep();
            continue;
        }
        // The pages helpers turn the web form into a file path, and backslashes then become
        // slashes.
        v = pages::webstrtofilepath(pages::htmlasicpath(v));
        std::replace(v.begin(), v.end(), '\\', '/');
        // A relative name is read against the source page's folder.
        auto resolve = [&](const std::string& gbk) {
            fs::path p = text::gbkToPath(gbk);
            return p.is_absolute() ? p : sourceFolder / p;
        };
        fs::path file = resolve(v);
        std::error_code ec;
        // When the name as written is not a regular file, its percent-decoded form is tried:
        // "my%20pic.png" becomes "my pic.png".
        if (auto st = facts.status(file); !st || !fs::is_regular_file(*st))
            file = resolve(percentDecoded(v));
        if (!run.base.empty() && !run.probe && !hasSchemeOrDrive(examined) &&
            !examined.starts_with('/') && !examined.starts_with('\\') && !namesPage(examined)) {
            // A page from the web that was saved without this file: the
            // reference goes where the page came from, not to a dead name.
            // (A link to another page stays as written, like any page link
            // that cannot be followed.)
            if (auto st = facts.status(file); !st || !fs::is_regular_file(*st)) {
                std::string address = joinWebAddress(run.base, examined);
                seen[value] = address;
                out += address;
                continue;
            }
        }
        const char* why = nullptr;
        const Reach reach = reachOf(facts, file, sourceFolder, options.importFolder, &why);
        bool carry = reach == Reach::Own;
        // An outside file is gathered by a probe. It is carried when every outside file may be, or
        // when its canonical path is among the approved ones.
        if (reach == Reach::Outside) {
            const fs::path real = facts.canonical(file).value_or(fs::path());
            if (run.probe) run.probe->insert(real);
            carry = options.outside == OutsideFiles::Carry ||
                    (options.outside == OutsideFiles::Approved && options.approved.count(real));
        }
        // The reported path is absolute and normalized; "(→ real)" is added when resolving, for
        // example through a link, leads elsewhere.
        if (!carry || run.probe) {
            if (!carry && why && run.report) {
                const fs::path shown = fs::absolute(file, ec).lexically_normal();
                const fs::path real = facts.weaklyCanonical(shown).value_or(fs::path());
                run.report->left.insert(
                    {shown, real == shown ? std::string(why)
                                          : std::string(why) + " (→ " + real.string() + ")"});
            }
            keep();
            continue;
        }
        // The name is the last component of the resolved value.
        const std::string name =
            v.substr(v.find_last_of('/') == std::string::npos ? 0 : v.find_last_of('/') + 1);
        // Making the folder again is harmless, so every carried file asks for it.
        place.makeFolder(folder);
        std::string newName;
        const fs::path real = facts.weaklyCanonical(file).value_or(fs::path());
        // Files of the page's own side folder were copied with it and keep
        // their names (and sub-folders).
        if (sourceSide && facts.isInside(real, *sourceSide)) {
            const fs::path rel =
                real.lexically_relative(facts.weaklyCanonical(*sourceSide).value_or(fs::path()));
            if (place.isFile(folder / rel)) newName = text::pathToGbk(rel).text;
        }
        if (newName.empty()) {
            // copies is shared by all passes, so a file named by both "src=" and "href=" is copied
            // once.
            if (auto c = copies.find(real); c != copies.end()) {
                newName = c->second;
            } else {
                newName = numberedName(name, n);
                // Never over a different file already in the folder (a copy
                // from an earlier capture of the same page is the same file).
                for (int bump = n + 1; place.exists(folder / text::gbkToPath(newName)) &&
                                       !place.sameContent(file, folder / text::gbkToPath(newName));
                     ++bump)
                    newName = numberedName(name, bump);
                // A copy that fails leaves the reference as written.
                if (!place.copyIn(file, folder / text::gbkToPath(newName))) {
                    keep();
                    continue;
                }
                copies[real] = newName;
            }
        }
        std::string replacement = folderRef + "/" + page.fromGbk(newName);
        // "&amp;" in the new reference becomes "&", so the stored name is named plainly.
        replacement = text::replaceAll(replacement, "&amp;", "&");
        // Every carried name goes into this pass's list, including names copied in earlier passes.
        listed.push_back(newName);
        ++n;
        const std::string ext = "." + extensionOf(name);
        // When a picture's value was quoted, the closing quote is taken into the replacement and
        // skipped, so the zoom attribute lands after it: src="x/aqz1.jpg" onmousewheel=...
        if (options.zoomMarks && isPictureZoomPattern(text::lowerAscii(pattern)) &&
            (ext == ".jpg" || ext == ".gif" || ext == ".bmp" || ext == ".png")) {
            if (pos < html.size() && html[pos] == '"') {
                replacement += "\" onmousewheel=\"return bbimg(this)\" ";
                ++pos;
            } else {
                replacement += " onmousewheel=\"return bbimg(this)\" ";
            }
        }
        seen[value] = replacement;
        out += replacement;
    }
    out.append(html.substr(pos));
    // A probe or a timed-out pass returns before the list file and the copies are touched.
    if (run.probe || run.timedOut) return out;

    // The copies no longer named go; the list is written anew.
    const fs::path list = folder / fs::path(std::string(listName));
    // A name from the old list is removed from the folder (made writable first) only when this
    // pass did not list it and it no longer appears in the page; the deadline is checked every 256
    // names.
    if (place.exists(list)) {
        const std::set<std::string> now(listed.begin(), listed.end());
        std::size_t round = 0;
        for (const auto& old : listLines(place.read(list, kLargestList))) {
            if (run.deadline && ++round % 256 == 0 &&
                std::chrono::steady_clock::now() > *run.deadline) {
                run.timedOut = true;
                return out;
            }
            if (now.count(old) || out.find(page.fromGbk(old)) != std::string::npos) continue;
            if (auto f = place.listed(folder, old)) {
                place.makeWritable(*f);
                place.remove(*f);
            }
        }
        place.remove(list);
    }
    // A list that cannot be written is let go.
    if (!listed.empty()) place.write(list, listBytes(listed));
    return out;
}

}  // namespace

std::string rewriteAttribute(const fs::path& source, std::string_view html, const fs::path& target,
                             RewriteMode mode, std::string_view pattern, std::string_view listName,
                             CopyMap& copies, const CaptureOptions& options,
                             CaptureReport* report) {
    // One pass on disk with no deadline, using the shared FileFacts from the options when it is
    // given.
    DiskPlace place;
    FileFacts own;
    RunContext run{.report = report,
                   .place = &place,
                   .facts = options.facts ? options.facts.get() : &own,
                   .base = options.baseAddress};
    return rewrite(source, html, target, mode, pattern, listName, copies, options, run);
}

namespace {

// Every "<base ...>" tag taken out: references resolve against the page.
std::string withoutBase(std::string_view html, const PageText& page) {
    // Each "<base" is cut through its '>'; an unclosed tag and everything after it are kept.
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = page.find(html, "<base", pos);
        if (at == std::string_view::npos) break;
        const std::size_t gt = html.find('>', at);
        if (gt == std::string_view::npos) break;
        out.append(html.substr(pos, at - pos));
        pos = gt + 1;
    }
    out.append(html.substr(pos));
    return out;
}

// One rewrite pass: the pattern it searches for, how its values end, and its list file.
struct Pass {
    std::string_view pattern;
    RewriteMode mode;
    std::string_view list;
};
// The passes run in this order on the text each previous one gave. "url(" and "background=" share
// a list, so the second cleans that list against a page the first has already rewritten.
constexpr Pass kPasses[] = {
    {"src=", RewriteMode::Attribute, "qzimagelist.txt"},
    {"\"movie\" value=", RewriteMode::Attribute, "qzmovielist.txt"},
    {"movie value=", RewriteMode::Attribute, "qzmovielist1.txt"},
    {"\"src\" value=", RewriteMode::Attribute, "qzimagelist1.txt"},
    {"src value=", RewriteMode::Attribute, "qzimagelist2.txt"},
    {"\"src\" value=", RewriteMode::Attribute, "qzimagelist1.txt"},
    {"url(", RewriteMode::CssUrl, "qzbackimglist.txt"},
    {"background=", RewriteMode::Attribute, "qzbackimglist.txt"},
    {"href=", RewriteMode::Attribute, "qzlinklist.txt"},
    {"/*url*/", RewriteMode::LoaderComment, "qzloadlist.txt"},
};

}  // namespace

namespace {

// How deep the page's elements nest, counted from its tags: elements
// without an end tag or whose end may be left out are not counted, nor
// tags inside comments and raw-text elements. Stops counting past `limit`.
std::size_t nestingDepth(std::string_view html, std::size_t limit) {
    // Elements that have no end tag or may omit it are not counted.
    static const std::set<std::string, std::less<>> kNotNesting = {
        "area",  "base",   "basefont", "bgsound", "br",    "col",     "colgroup", "dd", "dt",
        "embed", "frame",  "hr",       "img",     "input", "isindex", "keygen",   "li", "link",
        "meta",  "option", "optgroup", "p",       "param", "rb",      "rp",       "rt", "source",
        "tbody", "td",     "tfoot",    "th",      "thead", "tr",      "track",    "wbr"};
    static const std::set<std::string, std::less<>> kRawText = {
        "script", "style", "textarea", "title", "xmp", "noscript", "plaintext"};
    // Needles are ASCII and matches begin at '<', so a byte search is enough.
    const PageText bytes{true};  // ASCII needles: a match at '<' is a character's start
    std::size_t depth = 0, deepest = 0;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        // Comments are skipped whole; an unclosed one ends the count.
        if (html.substr(i, 4) == "<!--") {
            const std::size_t end = html.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        std::size_t j = i + 1;
        const bool closing = j < html.size() && html[j] == '/';
        if (closing) ++j;
        std::size_t k = j;
        while (k < html.size() && std::isalnum(static_cast<unsigned char>(html[k]))) ++k;
        // '<' not followed by a letter, as in "<!DOCTYPE" or "< ", is passed over.
        if (k == j || !std::isalpha(static_cast<unsigned char>(html[j]))) {
            i = j;
            continue;
        }
        const std::string name = text::lowerAsciiBytes(html.substr(j, k - j));  // ASCII only
        const std::size_t gt = html.find('>', k);
        if (gt == std::string_view::npos) break;
        i = gt + 1;
        if (kNotNesting.count(name)) continue;
        // End tags step back, never below zero, so stray end tags do no harm.
        if (closing) {
            if (depth > 0) --depth;
            continue;
        }
        // A self-closed "<x/>" does not nest.
        if (html[gt - 1] == '/') continue;
        // The text of a raw-text element is skipped to its "</name"; with no end the count stops
        // there.
        if (kRawText.count(name)) {
            const std::size_t end = bytes.find(html, "</" + name, i);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        // "<div><span>" gives 2. Counting stops once past the limit, so the result exceeds the
        // limit exactly when the page is too deep.
        deepest = std::max(deepest, ++depth);
        if (deepest > limit) break;
    }
    return deepest;
}

// Reason texts for the three refusals: size, nesting and time.
constexpr const char* kTooLarge = "网页太大";
constexpr const char* kTooDeep = "网页的元素嵌套太深";
constexpr const char* kTooSlow = "网页处理超时";

// The page's text ready for the passes, or why it is refused.
Result<std::string> pageForCapture(const fs::path& source, RunContext* run = nullptr) {
    // Checked in order: a regular file, at most 64 MiB, readable, then nesting no deeper than
    // kDeepestPage.
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return makeError(ErrorCode::Missing, "no page " + source.string());
    if (fs::file_size(source, ec) > kLargestPage || ec)
        return makeError(ErrorCode::Refused, std::string(kTooLarge) + ": " + source.string());
    auto bytes = text::readWholeFile(source, kLargestPage);
    if (!bytes) return makeError(ErrorCode::Io, "cannot read " + source.string());
    if (nestingDepth(*bytes, kDeepestPage) > kDeepestPage)
        return makeError(
            ErrorCode::Refused,
            std::string(kTooDeep) + " (" + std::to_string(kDeepestPage) + "): " + source.string());
    const PageText page{pages::detectEncoding(*bytes) == pages::TextEncoding::Utf8};
    // The <base> goes, but where it (or the saved-from mark) says the page
    // came from stays known.
    if (run && run->base.empty()) run->base = pageWebAddress(*bytes);
    // <base> tags go so that references resolve against the page's own folder.
    std::string html = withoutBase(*bytes, page);
    // Nothing taken out: the first pass knows the text's encoding.
    if (run && html.size() == bytes->size()) {
        run->utf8 = page.utf8;
        run->detectedFor = std::move(*bytes);
    }
    return html;
}

// The page's side folder when it lies in the page's folder (a side folder
// that is a link to elsewhere is not the page's).
std::optional<fs::path> ownSideFolder(FileFacts& facts, const fs::path& source,
                                      CaptureReport* report) {
    // A side folder counts only when it resolves inside the page's folder with no hidden part
    // below it; otherwise it is reported as outside and not copied.
    auto side = sourceSideFolder(facts, source);
    if (!side) return std::nullopt;
    const fs::path folder =
        facts.weaklyCanonical(facts.absolute(source.parent_path())).value_or(fs::path());
    if (facts.isInside(*side, folder) &&
        !hiddenBelow(facts.weaklyCanonical(*side).value_or(fs::path()), folder))
        return side;
    if (report) report->left.insert({*side, kOutside});
    return std::nullopt;
}

// The capture of `source` to `target` in `place` (see savehtml).
Result<std::string> capture(Place& place, FileFacts& facts, const fs::path& source,
                            const fs::path& target, const CaptureOptions& options,
                            CaptureReport* report) {
    // One deadline from options.timeLimit covers every pass and its list cleanup.
    RunContext run{.report = report,
                   .deadline = std::chrono::steady_clock::now() + options.timeLimit,
                   .place = &place,
                   .facts = &facts,
                   .base = options.baseAddress};
    auto text = pageForCapture(source, &run);
    if (!text) return text.error();

    // The page's own side folder goes along whole, under the target's name.
    if (auto side = ownSideFolder(facts, source, report)) {
        const std::string suffix =
            side->filename().string().ends_with("_files") ? "_files" : ".files";
        const fs::path targetSide = target.parent_path() / (target.stem().string() + suffix);
        if (!place.sameFolder(targetSide, *side)) {
            place.removeAll(targetSide);
            if (!place.copyFolderIn(*side, targetSide))
                return makeError(ErrorCode::Write, "cannot copy " + side->string());
            // A copy of the source page that sat inside its side folder is not kept.
            place.remove(targetSide / source.filename());
        }
    }

    std::string html = std::move(*text);
    const fs::path folder = place.sideFolderOf(target);
    // Names from qzimagelist3.txt join qzimagelist.txt before the passes, so the "src=" pass's
    // cleanup treats them as its own; a failed merge write is let go.
    if (place.exists(folder / "qzimagelist3.txt")) {
        auto more = listLines(place.read(folder / "qzimagelist3.txt", kLargestList));
        auto images = listLines(place.read(folder / "qzimagelist.txt", kLargestList));
        images.insert(images.end(), more.begin(), more.end());
        place.write(folder / "qzimagelist.txt", listBytes(images));
        place.remove(folder / "qzimagelist3.txt");
    }
    CopyMap copies;
    for (const auto& pass : kPasses) {
        html =
            rewrite(source, html, target, pass.mode, pass.pattern, pass.list, copies, options, run);
        // A timeout refuses the whole capture, giving the limit in ms; files already copied stay.
        if (run.timedOut)
            return makeError(ErrorCode::Refused, std::string(kTooSlow) + " (" +
                                                     std::to_string(options.timeLimit.count()) +
                                                     " ms): " + source.string());
    }
    html = text::replaceAll(html, "http:ml-", "http://ml-");
    // The zoom script is appended only when zoom marks and the script are both wanted and the page
    // does not define CheckComment already; otherwise the zoom is removed.
    if (options.zoomMarks && options.keepZoomScript) {
        if (html.find("function CheckComment(){") == std::string::npos) html += pages::zoomScript();
    } else {
        html = pages::withoutZoom(html);
    }
    // The target is made writable first so a read-only earlier copy can be replaced.
    place.makeWritable(target);
    if (!place.write(target, html))
        return makeError(ErrorCode::Write, "cannot write " + target.string());
    return html;
}

// Names in the side folder's qzmusiclist.txt that the page no longer mentions (ASCII case ignored)
// are removed. Then every "<programFolder>/qzomusic/" becomes "qzwsexepath+", and the page is
// rewritten only when one is found.
Status prepare(Place& place, const fs::path& page, const fs::path& programFolder) {
    auto bytes = place.read(page, kLargestPage);
    if (!bytes) return makeError(ErrorCode::Io, "cannot read " + page.string());
    if (auto side = place.existingSideFolder(page)) {
        const fs::path list = *side / "qzmusiclist.txt";
        if (place.exists(list)) {
            const std::string lower = text::lowerAscii(*bytes);
            for (const auto& name : listLines(place.read(list, kLargestList))) {
                if (lower.find(text::lowerAscii(name)) != std::string::npos) continue;
                if (auto f = place.listed(*side, name)) place.remove(*f);
            }
        }
    }
    if (programFolder.empty()) return Ok{};
    const std::string media = (programFolder / "qzomusic").string() + "/";
    if (bytes->find(media) == std::string::npos) return Ok{};
    if (!place.write(page, text::replaceAll(*bytes, media, "qzwsexepath+")))
        return makeError(ErrorCode::Write, "cannot write " + page.string());
    return Ok{};
}

}  // namespace

// A side folder holding only regular files and folders is returned as it is. Otherwise its links
// and other entries are reported, and a copy without them is made in `scratch`, replacing any
// earlier copy, and returned.
std::optional<fs::path> storableSideFolder(const fs::path& page, const fs::path& scratch,
                                           CaptureReport* report) {
    FileFacts facts;
    auto side = ownSideFolder(facts, page, report);
    if (!side) return std::nullopt;
    std::error_code ec;
    bool plain = true;
    for (auto it = fs::recursive_directory_iterator(*side, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        if (fs::is_regular_file(status) || fs::is_directory(status)) continue;
        plain = false;
        if (report) report->left.insert({it->path(), fs::is_symlink(status) ? kLink : kNotRegular});
    }
    if (plain && !ec) return side;
    const fs::path copy = scratch / side->filename();
    fs::remove_all(copy, ec);
    if (!copySideFolder(*side, copy)) return std::nullopt;
    return copy;
}

// A probe run with the source as its own target: nothing is copied, written or listed, and each
// pass adds the canonical paths of outside files it meets. No deadline applies.
Result<std::set<fs::path>> outsideFiles(const fs::path& source, const CaptureOptions& options) {
    auto html = pageForCapture(source);
    if (!html) return html.error();
    std::set<fs::path> found;
    DiskPlace place;
    FileFacts own;
    RunContext run{
        .probe = &found, .place = &place, .facts = options.facts ? options.facts.get() : &own};
    CopyMap copies;
    for (const auto& pass : kPasses)
        rewrite(source, *html, source, pass.mode, pass.pattern, pass.list, copies, options, run);
    return found;
}

// A capture on disk, sharing the options' FileFacts when one is given.
Result<std::string> savehtml(const fs::path& source, const fs::path& target,
                             const CaptureOptions& options, CaptureReport* report) {
    DiskPlace place;
    FileFacts own;
    return capture(place, options.facts ? *options.facts : own, source, target, options, report);
}

Status prepareForStoring(const fs::path& page, const fs::path& programFolder) {
    DiskPlace place;
    return prepare(place, page, programFolder);
}

// The same capture into held.target, with every file kept in `held` rather than on disk.
Result<std::string> captureHeld(const fs::path& source, HeldPage& held,
                                const CaptureOptions& options, CaptureReport* report) {
    HeldPlace place(held);
    FileFacts own;
    return capture(place, options.facts ? *options.facts : own, source, held.target, options,
                   report);
}

Status prepareHeldForStoring(HeldPage& held, const fs::path& programFolder) {
    HeldPlace place(held);
    return prepare(place, held.target, programFolder);
}

std::optional<fs::path> existingSideFolder(const HeldPage& held) {
    // existingSideFolder only calls isFolder, which reads the map and changes nothing.
    HeldPage& h = const_cast<HeldPage&>(held);  // looked at only
    return HeldPlace(h).existingSideFolder(held.target);
}

// Folder entries are made, files held by path are copied from their source, and held bytes are
// written. The first failure returns an error, and entries already written stay on disk.
Status writeHeldPage(const HeldPage& held) {
    std::error_code ec;
    for (const auto& [path, file] : held.files) {
        if (!file) {
            fs::create_directories(path, ec);
        } else if (!file->from.empty()) {
            fs::create_directories(path.parent_path(), ec);
            fs::copy_file(file->from, path, fs::copy_options::overwrite_existing, ec);
        } else {
            fs::create_directories(path.parent_path(), ec);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(file->bytes.data(), static_cast<std::streamsize>(file->bytes.size()));
            if (!out) return makeError(ErrorCode::Write, "cannot write " + path.string());
        }
        if (ec) return makeError(ErrorCode::Write, "cannot write " + path.string());
    }
    return Ok{};
}

}  // namespace qz::import
