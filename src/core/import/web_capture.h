// Capturing a web page from disk: the page is copied with every local file
// it refers to (pictures, movies, backgrounds, scripts, linked files) into
// its side folder, each copy under a fresh name, and the references in the
// page rewritten to the copies, so that the page and its folder can be
// stored as one Page. List files in the side folder remember which copies
// belong to which kind of reference, so that a later capture can clear out
// the ones no longer used.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "format/packed_folder.h"

namespace qz::import {

// What a capture does with a local file the page names that lies outside
// the page's own folder tree and the folder being imported (files in
// system folders, hidden files and anything but regular files are never
// carried, whatever this says).
enum class OutsideFiles {
    Carry,     // copied like the page's own files
    Leave,     // left as links
    Approved,  // copied when in the options' approved list, else left
};

// What captures learn about the files their pages name (kinds, resolved
// paths), kept so that a file named by many pages is looked at once. One
// is shared by the captures of an import, on any thread.
class FileFacts {
  public:
    // nullopt: the file's status could not be read.
    std::optional<std::filesystem::file_status> status(const std::filesystem::path& p);
    // std::filesystem's canonical and weakly_canonical; nullopt on error.
    std::optional<std::filesystem::path> canonical(const std::filesystem::path& p);
    std::optional<std::filesystem::path> weaklyCanonical(const std::filesystem::path& p);
    // std::filesystem::absolute, the working folder asked once.
    std::filesystem::path absolute(const std::filesystem::path& p);
    // isInside, each path resolved once.
    bool isInside(const std::filesystem::path& p, const std::filesystem::path& root);

  private:
    using Found = std::optional<std::filesystem::path>;
    // canonical from the parent's (remembered) when the name itself is no
    // link: a folder's files cost one look each, not one per folder above.
    Found canonicalFromParent(const std::filesystem::path& absolute);
    std::mutex m_;
    std::optional<std::filesystem::path> cwd_;
    std::unordered_map<std::string, std::optional<std::filesystem::file_status>> status_;
    std::unordered_map<std::string, Found> canonical_, weakly_, resolved_;
};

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
    OutsideFiles outside = OutsideFiles::Carry;
    std::set<std::filesystem::path> approved{};  // real paths, for Approved
    // The folder the user is importing: its files are the page's own too.
    std::filesystem::path importFolder{};
    // The address of a page captured from the web: what it names that is
    // not beside it is referred to there. Empty: the address the page
    // names itself (pageWebAddress), if any.
    std::string baseAddress{};
    // A capture running longer than this is given up.
    std::chrono::milliseconds timeLimit{std::chrono::minutes(2)};
    // Shared by the captures of one import; none: each capture learns anew.
    std::shared_ptr<FileFacts> facts{};
};

// A local file a page names that the capture left as a link.
struct LeftFile {
    std::filesystem::path file;
    std::string reason;  // UTF-8
    bool operator<(const LeftFile& o) const { return file < o.file; }
};
struct CaptureReport {
    std::set<LeftFile> left;
};

// The local files the page `source` names that lie outside its folder tree
// and the import folder and that an Approved capture would carry if asked
// (real paths). Reads the page only; copies nothing.
Result<std::set<std::filesystem::path>> outsideFiles(const std::filesystem::path& source,
                                                     const CaptureOptions& options);

// Pages nested deeper than this many open elements are refused.
inline constexpr std::size_t kDeepestPage = 4096;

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
                             const CaptureOptions& options, CaptureReport* report = nullptr);

// The page `source` captured to `target` (its side folder beside it):
// returns the rewritten text, also written to `target`. Files left as links
// are added to `report`. A page too large, nested too deep or taking too
// long is refused (Refused), and `target` is not written.
Result<std::string> savehtml(const std::filesystem::path& source,
                             const std::filesystem::path& target, const CaptureOptions& options,
                             CaptureReport* report = nullptr);

// A capture held in memory: the page and side folder savehtml would write
// below `target`'s folder, nothing of which is written; files copied from
// disk are read at once, up to kHeldBytes in all (the rest are named by
// their files and `large` is set: such a page is written out to be stored).
struct HeldPage {
    std::filesystem::path target;
    store::HeldTree files{};
    std::uint64_t heldBytes = 0;
    bool large = false;
};
inline constexpr std::uint64_t kHeldBytes = 32u << 20;

// savehtml into `held` (its target set): the page and its side folder in
// memory.
Result<std::string> captureHeld(const std::filesystem::path& source, HeldPage& held,
                                const CaptureOptions& options, CaptureReport* report = nullptr);
// prepareForStoring for a held capture.
Status prepareHeldForStoring(HeldPage& held, const std::filesystem::path& programFolder);
// existingSideFolder of a held capture's page.
std::optional<std::filesystem::path> existingSideFolder(const HeldPage& held);
// Writes a held capture out where its paths say.
Status writeHeldPage(const HeldPage& held);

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

// The side folder of a page stored as it is (without capture): none when
// the page has none or it is a link out of the page's folder; a copy under
// `scratch` without the links and special files it holds, when it holds
// any (else the folder itself). What is left out is added to `report`.
std::optional<std::filesystem::path> storableSideFolder(const std::filesystem::path& page,
                                                        const std::filesystem::path& scratch,
                                                        CaptureReport* report = nullptr);

// The web address a page came from: its "<base href>", else the "saved from
// url=(N)" mark browsers write into saved pages; empty when neither names
// an http(s) address.
std::string pageWebAddress(std::string_view html);
// `reference` (relative, "/rooted" or "//host/...") read against the page
// address `base`, its "." and ".." steps resolved.
std::string joinWebAddress(std::string_view base, std::string_view reference);

// A redirect page: small, with a side folder, and a refresh meta tag.
bool isRedirectPage(const std::filesystem::path& page, std::string_view html);

}  // namespace qz::import
