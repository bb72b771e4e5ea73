// Exports of several Directories: a Directory with its descendants as a
// folder tree of files, the rich-text Pages as one text file, the tree as
// a text outline; and a Directory's background music or video.
//
// They work on a copy of the Directories taken on the thread that owns the
// Book (`snapshot`), with the Directory passwords settled there, and read
// through a BookReader, so they may run on a worker.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "book/book_reader.h"
#include "book/open_book.h"
#include "common/progress.h"
#include "common/result.h"
#include "pages/link_files.h"
#include "publish/page_export.h"

namespace qz::publish {

struct ExportItem {
    std::size_t index = 0;  // absolute
    int depth = 0;          // relative to the first item
    std::string name;       // GBK
    store::DirectoryRecord record;
    bool locked = false;  // guarded by a Directory password the user did not give
};

// Main-tree Directory `index` with its descendants (`withDescendants`), or
// the whole main tree (`index` nullopt). `unlocked` is asked once for each
// Directory whose password guards one of them (see PageExportOptions);
// without it guarded ones are locked.
std::vector<ExportItem> snapshot(const store::OpenBook& book, std::optional<std::size_t> index,
                                 const std::function<bool(std::size_t protector)>& unlocked);

struct SubtreeFailure {
    std::size_t item = 0;  // in the snapshot
    Error error;
};
struct SubtreeResult {
    std::size_t written = 0;
    std::vector<SubtreeFailure> failures;
    // The folder of the first item's descendants (the chosen folder when it
    // has none): what is shown to the user afterwards.
    std::filesystem::path shown;
};

// Writes each item's Page into `folder`: the first item's into `folder`
// itself, each descendant's into the folder of its parent's name below
// its parent's folder. Names come from the titles (cleanGbkTitle), made
// distinct among siblings and from what the folders held before; nothing
// there is replaced. A Directory that fails (locked, unreadable) is
// reported and the walk goes on; empty Pages are skipped. Cancelling
// through `progress` stops after the Page being written.
Result<SubtreeResult> exportSubtree(const store::BookReader& reader,
                                    std::span<const ExportItem> items,
                                    const std::filesystem::path& folder,
                                    const PageExportOptions& options, Progress* progress = nullptr);

struct TextExportResult {
    std::size_t pages = 0;   // Pages written
    std::size_t locked = 0;  // rich-text Pages left out: their Directory stayed locked
};
// Every rich-text Page of `items` with text, in order, into one UTF-8 text
// file: a line with the Directory's title (cut to 50 characters), then the
// whole text of the Page. Written whole or not at all.
Result<TextExportResult> exportText(const store::BookReader& reader,
                                    std::span<const ExportItem> items,
                                    const std::filesystem::path& target, bool replace,
                                    Progress* progress = nullptr);
inline constexpr std::size_t kTitleLineCharacters = 50;

// The titles of `items` (UTF-8), one a line, indented by one tab a level.
std::string outlineText(std::span<const ExportItem> items);

// The extension of a media type (".mp3" for 2); empty when unknown.
std::string musicExtension(std::uint8_t type);
// Whether a Directory carries media of its own.
bool hasMusic(const store::DirectoryRecord& r);
// The Directory's media into `target`, whole or not at all: a media file
// kept as a link to an outside file (type 15) is copied from where it is
// found (`places`).
Status exportMusic(const store::BookReader& reader, const store::DirectoryRecord& r,
                   const std::filesystem::path& target, bool replace,
                   const std::optional<pages::LinkPlaces>& places);
// The name of the outside file linked media names (UTF-8); empty when the
// media is stored.
Result<std::string> linkedMusicName(const store::BookReader& reader,
                                    const store::DirectoryRecord& r);

}  // namespace qz::publish
