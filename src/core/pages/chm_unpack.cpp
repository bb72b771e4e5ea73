/*
 * Unpacks a CHM archive into a folder and picks the page to show first. unpackChm opens the
 * archive with libchm and gathers its ordinary files through the collect callback, converting GBK
 * names to UTF-8 on the way. It refuses the whole unpack when their total size passes the budget
 * or the free space. It then copies each file in 64 KiB chunks to a path that confinedPath keeps
 * inside the folder. The start page comes from the "#SYSTEM" default topic, else a usual
 * start-page name, else the first HTML entry.
 */
#include "pages/chm_unpack.h"

#include <chm_lib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/confined_path.h"
#include "pages/text_encoding.h"
#include "text/gbk_codec.h"
#include "text/path_lookup.h"

namespace qz::pages {

namespace fs = std::filesystem;

namespace {

// Keeps the unit info from enumeration, so each file can be retrieved later without resolving its
// name again.
struct Entry {
    std::string path;  // as the archive names it, without the leading '/'
    chmUnitInfo info;
};

// The name the archive gives a file, as it was unpacked.
std::string unpackedName(std::string path) {
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    // Valid UTF-8 passes unchanged; any other bytes are taken as GBK.
    if (!isValidUtf8(path)) path = text::gbkToUtf8Lossy(path);
    return path;
}

int collect(chmFile*, chmUnitInfo* ui, void* context) {
    auto& entries = *static_cast<std::vector<Entry>*>(context);
    std::string path = ui->path;
    // Directories, and the archive's own files ("#SYSTEM", "$OBJINST"...).
    if (path.empty() || path.back() == '/') return CHM_ENUMERATOR_CONTINUE;
    // Archives made on Chinese Windows name their files in GBK; the pages
    // refer to them by characters, which the browser looks up in UTF-8.
    path = unpackedName(std::move(path));
    // Checked after conversion, dropping the archive's "#" and "$" bookkeeping files.
    if (path.empty() || path.front() == '#' || path.front() == '$') return CHM_ENUMERATOR_CONTINUE;
    entries.push_back({path, *ui});
    return CHM_ENUMERATOR_CONTINUE;
}

bool isPage(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".htm" || ext == ".html";
}

std::string readObject(chmFile* file, const char* name, std::size_t most) {
    chmUnitInfo ui;
    if (chm_resolve_object(file, name, &ui) != CHM_RESOLVE_SUCCESS) return {};
    // At most `most` bytes are read; a missing object gives an empty string, and a failed read
    // shrinks the result to nothing.
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(ui.length, most)), '\0');
    const LONGINT64 got = chm_retrieve_object(
        file, &ui, reinterpret_cast<unsigned char*>(bytes.data()), 0, bytes.size());
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

}  // namespace

std::string chmDefaultTopic(std::string_view system) {
    auto word = [&](std::size_t at) {
        // A little-endian 16-bit value: the bytes 0x0A 0x00 read as 10.
        return static_cast<std::size_t>(static_cast<unsigned char>(system[at]) |
                                        static_cast<unsigned char>(system[at + 1]) << 8);
    };
    // A version, then entries: code, length, data.
    for (std::size_t at = 4; at + 4 <= system.size();) {
        const std::size_t code = word(at), length = word(at + 2);
        at += 4;
        // An entry claiming more bytes than remain ends the scan with no topic.
        if (length > system.size() - at) break;
        // Example: after the version, the bytes 02 00 0A 00 followed by "index.htm\0" give code 2,
        // length 10 and the topic "index.htm", cut at its NUL.
        if (code == 2) {
            std::string_view topic = system.substr(at, length);
            topic = topic.substr(0, topic.find('\0'));
            return unpackedName(std::string(topic));
        }
        at += length;
    }
    return {};
}

Result<UnpackedChm> unpackChm(const fs::path& chm, const fs::path& folder, std::uint64_t budget) {
    // chm_close runs on every return path, including the errors below.
    std::unique_ptr<chmFile, void (*)(chmFile*)> file(chm_open(chm.c_str()), chm_close);
    if (!file) return makeError(ErrorCode::Format, "not a CHM file: " + chm.string());
    std::vector<Entry> entries;
    chm_enumerate(file.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collect, &entries);
    std::uint64_t total = 0;
    for (const Entry& e : entries) total += e.info.length;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const auto space = fs::space(folder, ec);
    // If the space query fails, only the budget applies; no file is written before this check
    // passes.
    if (total > budget || (!ec && total > space.available))
        return makeError(ErrorCode::NoSpace, "磁盘空间不足，不能展开CHM文件!");

    UnpackedChm out;
    std::vector<unsigned char> buffer(1 << 16);
    for (Entry& e : entries) {
        // Names that confinedPath rejects are listed in refused and skipped, not treated as
        // errors.
        auto target = confinedPath(folder, e.path);
        if (!target) {
            out.refused.push_back(e.path);
            continue;
        }
        fs::create_directories(target->parent_path(), ec);
        std::FILE* f = std::fopen(target->c_str(), "wb");
        // Returns at the first failure; files already written stay in the folder.
        if (!f) return makeError(ErrorCode::Write, "cannot write " + target->string());
        bool ok = true;
        for (std::uint64_t at = 0; ok && at < e.info.length;) {
            const auto want =
                static_cast<LONGINT64>(std::min<std::uint64_t>(buffer.size(), e.info.length - at));
            const LONGINT64 got = chm_retrieve_object(file.get(), &e.info, buffer.data(), at, want);
            // A read of zero or less, or a short write, ends this file's loop, and after closing
            // the file the unpack fails as Damaged.
            ok = got > 0 && std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), f) ==
                                static_cast<std::size_t>(got);
            at += got > 0 ? static_cast<std::uint64_t>(got) : 0;
        }
        if (std::fclose(f) != 0 || !ok)
            return makeError(ErrorCode::Damaged,
                             "the CHM file's part " + e.path + " cannot be read");
        ++out.files;
    }
    // The archive's default topic, else the usual start pages, else its
    // first page.
    const std::string topic = chmDefaultTopic(readObject(file.get(), "/#SYSTEM", 1 << 20));
    // The topic's "#fragment" is cut off, and the confined path is looked up with findNoCase,
    // relative to the folder.
    if (!topic.empty())
        if (auto p = confinedPath(folder, topic.substr(0, topic.find('#'))))
            if (auto found = findNoCase(folder, p->lexically_relative(folder).string())) {
                out.startPage = *found;
                return out;
            }
    for (const char* name : {"index.htm", "index.html", "default.htm", "default.html", "main.htm"})
        if (auto p = findNoCase(folder, name)) {
            out.startPage = *p;
            return out;
        }
    // Falls back to the first .htm or .html entry, in enumeration order, that confinedPath
    // accepts.
    for (const Entry& e : entries)
        if (isPage(e.path))
            if (auto p = confinedPath(folder, e.path)) {
                out.startPage = *p;
                break;
            }
    if (out.startPage.empty()) return makeError(ErrorCode::Format, "the CHM file holds no page");
    return out;
}

}  // namespace qz::pages
