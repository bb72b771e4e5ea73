/*
 * Turns main-tree Directories into files on disk. `snapshot` runs where the Book is open: it
 * copies each Directory's name, record and relative depth, and settles passwords there. The other
 * functions use only that copy and a BookReader. `exportSubtree` mirrors the tree as nested
 * folders, and a FolderNames set in each folder keeps the names apart. `exportText` and
 * `exportMusic` stream bytes into writeWholeFile, and `outlineText` works on strings alone.
 * Cancelling through a Progress is checked between items, and exportSubtree gives its Pages no
 * cancel hook of their own.
 */
#include "publish/tree_export.h"

#include <map>
#include <system_error>

#include "format/content_kind.h"
#include "pages/text_encoding.h"
#include "publish/export_names.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"
#include "tree/directory_password.h"

namespace qz::publish {

namespace fs = std::filesystem;

// Copies the range from `first` to `end`, where `end` is subtreeEnd of `index`; an index past the
// tree gives an empty list. Depths are made relative to the first item: a Directory at depth 3
// exported alone gets depth 0, and its children get 1.
std::vector<ExportItem> snapshot(const store::OpenBook& book, std::optional<std::size_t> index,
                                 const std::function<bool(std::size_t protector)>& unlocked) {
    const auto& main = book.tree().main();
    std::size_t first = 0, end = main.size();
    if (index) {
        if (*index >= main.size()) return {};
        first = *index;
        end = main.subtreeEnd(first);
    }
    // Keyed by the protecting Directory, so several Directories under one password cause a single
    // `unlocked` call, and every later one reuses the stored answer.
    std::map<std::size_t, bool> answers;  // one question per password
    std::vector<ExportItem> items;
    items.reserve(end - first);
    // The guard keeps main[first] from being read when the range is empty, as for a whole tree
    // with no Directories.
    const int base = first < end ? main[first].depth : 0;
    for (std::size_t i = first; i < end; ++i) {
        ExportItem item{.index = i,
                        .depth = main[i].depth - base,
                        .name = main[i].name,
                        .record = main[i].record};
        if (auto p = tree::passwordProtector(book.tree(), i)) {
            auto [at, fresh] = answers.try_emplace(*p, false);
            // try_emplace stores false first, so with no `unlocked` callback, or one that says no,
            // every guarded item stays locked.
            if (fresh) at->second = unlocked && unlocked(*p);
            item.locked = !at->second;
        }
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

bool stopped(Progress* p) {
    // A null Progress is never cancelled.
    return p && p->cancelled();
}

// A folder the export writes into, with the names given in it so far.
struct OutFolder {
    fs::path path;
    // Every name handed out in this folder or found there on disk; claim returns a name this set
    // does not yet hold.
    FolderNames names;
    bool listed = false;

    // What was there before is never replaced: its names are taken.
    void listOnce() {
        // The folder is read only once; after that, new names are tracked by `names` alone.
        if (listed) return;
        listed = true;
        std::error_code ec;
        // A folder that cannot be listed sets ec and yields no entries, so nothing is reserved.
        for (const auto& e : fs::directory_iterator(path, ec)) {
            // Both the full name and the stem are reserved, so an existing "a.htm" or folder "a"
            // keeps a new Page from getting the base name "a".
            names.reserve(e.path().filename().string());
            names.reserve(e.path().stem().string());
        }
    }
};

}  // namespace

Result<SubtreeResult> exportSubtree(const store::BookReader& reader,
                                    std::span<const ExportItem> items, const fs::path& folder,
                                    const PageExportOptions& options, Progress* progress) {
    SubtreeResult result;
    // Stays the chosen folder unless a first-level child folder is made below it.
    result.shown = folder;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return makeError(ErrorCode::OpenTarget, "no folder " + folder.string());
    if (progress) progress->setRange(items.size());
    PageExportOptions page = options;
    // Replacing is always off, so files already there are kept. The per-Page cancel hook is
    // removed, so cancelling is seen only at the check at the top of each item.
    page.replace = false;
    page.cancel = nullptr;
    // levels[d]: the folder the items of depth d go to; each item's own
    // base name, which names the folder of its children.
    std::vector<std::unique_ptr<OutFolder>> levels;
    // levels[0] is the chosen folder itself, which holds the items of relative depth 0.
    levels.push_back(std::make_unique<OutFolder>());
    levels[0]->path = folder;
    // bases[s] is the name claimed for item s; it is also the name of the folder its children go
    // into.
    std::vector<std::string> bases(items.size());
    std::vector<std::size_t> lastAt;  // the latest item of each depth
    for (std::size_t s = 0; s < items.size(); ++s) {
        if (stopped(progress)) return makeError(ErrorCode::Cancelled);
        const ExportItem& item = items[s];
        const std::string title = cleanGbkTitle(item.name);
        if (progress) {
            progress->setText(std::to_string(item.index + 1) + ":" +
                              text::gbkToUtf8Lossy(item.name));
            progress->step();
        }
        // Negative depths are treated as 0.
        const std::size_t d = static_cast<std::size_t>(std::max(0, item.depth));
        lastAt.resize(d + 1);
        lastAt[d] = s;
        // Deeper levels belong to an earlier Directory: forgotten.
        if (levels.size() > d + 1) levels.resize(d + 1);
        if (levels.size() < d + 1) {
            // The first child of the item before: its folder is made now.
            for (std::size_t l = levels.size(); l <= d; ++l) {
                auto& parent = *levels[l - 1];
                // lastAt[l-1] is the latest item one level up, which is the parent of the item
                // being placed.
                const std::string& base = bases[lastAt[l - 1]];
                auto next = std::make_unique<OutFolder>();
                next->path = parent.path / base;
                // create_directories also returns false when the folder already exists, so only a
                // set ec counts as a failure. The item is then recorded and skipped by the
                // continue below, and the next item that needs this level tries again.
                if (!fs::create_directories(next->path, ec) && ec) {
                    result.failures.push_back(
                        {s, makeError(ErrorCode::OpenTarget,
                                      "cannot make " + next->path.string() + ": " + ec.message())});
                    next.reset();
                    break;
                }
                // Only a first-level folder is shown: the folder of the first item's children.
                if (l == 1) result.shown = next->path;
                levels.push_back(std::move(next));
            }
            if (levels.size() < d + 1) continue;
        }
        OutFolder& here = *levels[d];
        here.listOnce();
        if (item.locked) {
            // A locked item still claims a name, because bases[s] is what any descendant's folder
            // path is built from.
            bases[s] = here.names.claim(title);
            result.failures.push_back(
                {s, makeError(ErrorCode::Password, "the Directory is locked by its password")});
            continue;
        }
        // A name taken meanwhile (by a web Page's own folder) gets the next.
        Result<fs::path> written = makeError(ErrorCode::State);
        // At most 20 names are tried. A State error means the name was taken meanwhile, so the
        // next claim gives a fresh one; any other outcome ends the loop.
        for (int attempt = 0; attempt < 20; ++attempt) {
            bases[s] = here.names.claim(title);
            written = exportPage(reader, item.record, here.path, bases[s], page);
            if (written || written.error().code != ErrorCode::State) break;
        }
        if (written) {
            ++result.written;
        } else if (written.error().code != ErrorCode::None) {
            result.failures.push_back({s, written.error()});
        }
    }
    return result;
}

Result<TextExportResult> exportText(const store::BookReader& reader,
                                    std::span<const ExportItem> items, const fs::path& target,
                                    bool replace, Progress* progress) {
    TextExportResult result;
    if (progress) progress->setRange(items.size());
    // Every Page goes through one writeWholeFile callback, and any error returned from it,
    // Cancelled included, fails the whole write.
    Status written = writeWholeFile(target, replace, [&](const auto& w) -> Status {
        for (const auto& item : items) {
            if (stopped(progress)) return makeError(ErrorCode::Cancelled);
            if (progress) progress->step();
            const auto& r = item.record;
            // Only unlinked rich-text Pages with a stored length and a nonzero ft are considered;
            // the rest are passed over without being counted.
            if (r.istxt() != store::kind::kText || r.linkType() != 0 || r.flen() == 0 ||
                r.ft() == 0)
                continue;
            if (item.locked) {
                ++result.locked;
                continue;
            }
            std::string content;
            // The sink always returns true, so the Page is gathered whole before it is converted.
            auto copied = reader.copyPage(r, [&](std::span<const std::uint8_t> piece) {
                content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                return true;
            });
            if (!copied) return copied.error();
            // The whole text, however long the Page.
            std::string body = pages::pageTextUtf8(content, r.lks() == -1);
            // Pages that are empty or only whitespace add nothing, not even a title line.
            if (body.find_first_not_of(" \t\r\n") == std::string::npos) continue;
            // body is not empty here, so back() is valid; the newline keeps the next title on a
            // line of its own.
            if (body.back() != '\n') body += '\n';
            const std::string title =
                cutCharacters(text::gbkToUtf8Lossy(item.name), kTitleLineCharacters) + "\n";
            if (!w(title) || !w(body)) return makeError(ErrorCode::Write);
            ++result.pages;
        }
        return Ok{};
    });
    if (!written) return written.error();
    return result;
}

std::string outlineText(std::span<const ExportItem> items) {
    std::string out;
    for (const auto& item : items) {
        // One tab per level: an item at depth 2 becomes two tabs, its title and a newline.
        out.append(static_cast<std::size_t>(std::max(0, item.depth)), '\t');
        // A title never breaks its line.
        for (char c : text::gbkToUtf8Lossy(item.name)) out += (c == '\r' || c == '\n') ? ' ' : c;
        out += '\n';
    }
    return out;
}

std::string musicExtension(std::uint8_t type) {
    // Any type not listed, 15 included, gives an empty string.
    switch (type) {
        case 1:
            return ".mid";
        case 2:
            return ".mp3";
        case 3:
            return ".avi";
        case 4:
            return ".wmv";
        case 5:
            return ".mpg";
        case 6:
            return ".asf";
        case 11:
            return ".wav";
        case 12:
            return ".wma";
        case 14:
            return ".mp4";
        case 21:
            return ".rm";
        case 22:
            return ".rmvb";
        case 50:
            return ".rar";
        case 51:
            return ".zip";
        default:
            return "";
    }
}

bool hasMusic(const store::DirectoryRecord& r) {
    // Media needs both a length and a position above zero.
    return r.musicLength() > 0 && r.musicPosition() > 0;
}

namespace {

constexpr std::uint8_t kOutsideMusic = 15;

bool compressedMusic(const store::DirectoryRecord& r) {
    return r.isv() == 3 || r.isv() == 4;
}

// The media item, decoded, handed to `sink` in pieces.
Status copyMusic(const store::BookReader& reader, const store::DirectoryRecord& r,
                 const store::ByteSink& sink) {
    // Records with isv 3 or 4 are streamed in pieces by copyRecord. All others are read whole by
    // readItemBytes and handed to the sink in one call, whose false answer becomes a Write error.
    if (compressedMusic(r)) {
        auto copied = reader.copyRecord(store::ItemKind::Music, r.musicSelector(),
                                        r.musicPosition(), 0, r.musicLength(), sink, &r);
        return copied ? Status(Ok{}) : Status(copied.error());
    }
    auto bytes = reader.readItemBytes(store::ItemKind::Music, r.musicSelector(), r.musicPosition(),
                                      r.musicLength(), &r);
    if (!bytes) return bytes.error();
    return sink(*bytes) ? Status(Ok{}) : Status(makeError(ErrorCode::Write));
}

}  // namespace

Result<std::string> linkedMusicName(const store::BookReader& reader,
                                    const store::DirectoryRecord& r) {
    // Only linked media (type 15) names a file. Stored media and Directories without media give an
    // empty name, not an error.
    if (!hasMusic(r) || r.musicType() != kOutsideMusic) return std::string();
    std::string data;
    if (auto s = copyMusic(reader, r,
                           [&](std::span<const std::uint8_t> piece) {
                               data.append(reinterpret_cast<const char*>(piece.data()),
                                           piece.size());
                               // Returning false once 65536 bytes are gathered stops the copy. A
                               // copy stopped this way reports failure, but as long as some bytes
                               // arrived the name is still taken from them.
                               return data.size() < 65536;
                           });
        !s && data.empty())
        return s.error();
    // The first line holds the file's path.
    const auto end = data.find_first_of("\r\n");
    // With no line break, find_first_of gives npos and all the data is the name.
    return text::gbkToUtf8Lossy(data.substr(0, end));
}

Status exportMusic(const store::BookReader& reader, const store::DirectoryRecord& r,
                   const fs::path& target, bool replace,
                   const std::optional<pages::LinkPlaces>& places) {
    // Missing media is an error coded None that carries the message to show.
    if (!hasMusic(r)) return makeError(ErrorCode::None, "该目录没有背景音乐或视频");
    if (r.musicType() == kOutsideMusic) {
        auto name = linkedMusicName(reader, r);
        if (!name) return name.error();
        std::optional<fs::path> file;
        // Without `places` the file is never looked for, so the result is Missing.
        if (places) file = pages::getexistsfile(*name, "data", *places);
        if (!file)
            return makeError(ErrorCode::Missing, "!!!当前位置调用的文件" + *name + "不存在!");
        return writeWholeFile(target, replace, [&](const auto& w) -> Status {
            return text::readFileInPieces(*file, [&](std::span<const std::uint8_t> piece) {
                return w(
                    std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
            });
        });
    }
    // Stored media is decoded straight into the target, piece by piece.
    return writeWholeFile(target, replace, [&](const auto& w) -> Status {
        return copyMusic(reader, r, [&](std::span<const std::uint8_t> piece) {
            return w(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        });
    });
}

}  // namespace qz::publish
