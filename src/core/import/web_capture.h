// Capturing a web page from disk: the page is copied with every local file
// it refers to (pictures, movies, backgrounds, scripts, linked files) into
// its side folder, each copy under a fresh name, and the references in the
// page rewritten to the copies, so that the page and its folder can be
// stored as one Page. List files in the side folder remember which copies
// belong to which kind of reference, so that a later capture can clear out
// the ones no longer used.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qz::import {

struct CaptureOptions {
    // Only references with one of these extensions are rewritten (the
    // "htmlcl" setting; empty: all).
    std::string onlyExtensions{};
    // Pictures get the wheel-zoom mark, and the page the zoom script.
    bool zoomMarks = false;
    // Pages keep the zoom script (the Book's or the software's switch).
    bool keepZoomScript = false;
    // The program folder: references to its "qzomusic" media stay as written.
    std::filesystem::path programFolder{};
};

// Files copied during the capture of one page, by source, so that a file
// referred to by several kinds of reference is copied once.
using CopyMap = std::map<std::filesystem::path, std::string>;

// Reference patterns, their rewriting modes and list files, in the order a
// capture applies them.
enum class RewriteMode { Attribute = 0, LoaderComment = 1, CssUrl = 5 };

// One pass of the attribute rewriter over `html` for `pattern`: local files
// referred to from `source` (the page's original place) are copied into the
// side folder of `target` and the references rewritten ("page.files/xqz1.jpg").
std::string rewriteAttribute(const std::filesystem::path& source, std::string_view html,
                             const std::filesystem::path& target, RewriteMode mode,
                             std::string_view pattern, std::string_view listName, CopyMap& copies,
                             const CaptureOptions& options);

// The page `source` captured to `target` (its side folder beside it):
// returns the rewritten text, also written to `target`.
Result<std::string> savehtml(const std::filesystem::path& source,
                             const std::filesystem::path& target, const CaptureOptions& options);

// A captured page made ready for storing (it and its side folder are a
// working copy): references to the program's media folder become
// "qzwsexepath+", and music files "qzmusiclist.txt" names that the page no
// longer mentions leave its side folder.
Status prepareForStoring(const std::filesystem::path& page,
                         const std::filesystem::path& programFolder);

// The side folder beside a page: "x.files", else an existing "x_files"
// (`existingOnly`: nullopt when neither exists).
std::filesystem::path sideFolderOf(const std::filesystem::path& page);
std::optional<std::filesystem::path> existingSideFolder(const std::filesystem::path& page);

// A redirect page: small, with a side folder, and a refresh meta tag.
bool isRedirectPage(const std::filesystem::path& page, std::string_view html);

}  // namespace qz::import
