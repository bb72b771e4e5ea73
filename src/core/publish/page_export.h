// Writing one Directory's Page out of the Book as a file of its own kind:
// the stored file unchanged (a web page with its side files, a picture, a
// PDF, an Office file...), rich text as rich text or as its plain text, a
// web address as a page that leads there, a linked file as a copy.
//
// Every export is whole or not at all: a file is written unnamed (or under
// a hidden name) and flushed before it takes its name, and a web page with
// its side files is unpacked into a hidden folder first, so that a failure
// or a kill leaves no half-written file under the name the user sees.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_reader.h"
#include "book/open_book.h"
#include "common/result.h"
#include "format/directory_record.h"
#include "pages/link_files.h"

namespace qz::publish {

// What a rich-text Page becomes.
enum class RichTextAs {
    Stored,     // as stored: ".rtf" (".txt" for a Page kept as plain text)
    PlainText,  // its text in UTF-8: ".txt"
};

struct PageExportOptions {
    RichTextAs richText = RichTextAs::Stored;
    // Asked for a Directory guarded by a Directory password with the
    // absolute index of the Directory whose password guards it: whether the
    // user has opened it. Without it a guarded Page is refused.
    std::function<bool(std::size_t protector)> unlocked{};
    // Where the file a linked Directory names is looked for; without it a
    // linked Page is refused.
    std::optional<pages::LinkPlaces> linkPlaces{};
    // Whether a file already under the name is replaced (the user agreed);
    // otherwise the export fails with ErrorCode::State and writes nothing.
    bool replace = true;
    // Each file reaches the disk before it takes its name. A caller that
    // stages a whole output and flushes it once (a published site) or
    // throws it away (a compiler's scratch folder) turns it off.
    bool durable = true;
    const std::atomic<bool>* cancel = nullptr;
    // Side files of a web Page left out because their names would land
    // outside the folder (GBK), when the caller wants to tell the user.
    std::vector<std::string>* refused = nullptr;
};

// The extension (with its dot, lower case) the Page of `r` is exported
// with; empty for kinds without one. A web Page keeps its main page's own
// extension and a linked file its file's: for them this is the usual one.
std::string exportExtension(const store::DirectoryRecord& r, RichTextAs richText);

// Writes the Page of absolute Directory `index` into `folder` (which must
// exist) as `baseName` + its extension. `baseName` must already be a safe
// file name (publish/export_names). Returns the main file written: the
// file, or a web Page's main page (its side files beside it, or, when
// their names are taken in `folder`, all of it in a new sub-folder named
// after the Page). Fails without writing anything for an empty Page
// (ErrorCode::None), a guarded Directory not opened (ErrorCode::Password),
// a missing linked file (ErrorCode::Missing).
Result<std::filesystem::path> exportPage(const store::OpenBook& book, std::size_t index,
                                         const std::filesystem::path& folder,
                                         std::string_view baseName,
                                         const PageExportOptions& options = {});

// The same from a reader and a copy of the Directory's record, for a
// worker thread; the caller has settled the Directory password
// (`options.unlocked` is not asked).
Result<std::filesystem::path> exportPage(const store::BookReader& reader,
                                         const store::DirectoryRecord& record,
                                         const std::filesystem::path& folder,
                                         std::string_view baseName,
                                         const PageExportOptions& options = {});

// Writes whatever `produce` hands over to `target`, whole or not at all:
// into an unnamed file in the target's folder that takes the name only
// once flushed (`durable`; else the caller flushes). An existing target is
// replaced only with `replace`.
Status writeWholeFile(
    const std::filesystem::path& target, bool replace,
    const std::function<Status(const std::function<bool(std::string_view)>&)>& produce,
    bool durable = true);

}  // namespace qz::publish
