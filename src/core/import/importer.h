// An import: chosen files or a folder taken into the Book as Directories.
// Worker threads read, convert, capture and compress the files and append
// their Pages to the session Page file; the thread that owns the tree
// (the GUI's, or the CLI's) makes the Directories, in the order the files
// were chosen or found, as the Pages become ready. A Directory is made only
// with its Page complete, so a cancelled import leaves the Directories
// already made and nothing half-made.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "book/open_book.h"
#include "common/progress.h"
#include "import/web_capture.h"
#include "tree/tree_editor.h"

namespace qz::import {

// Where the imported Directories go relative to the current one.
enum class Placement : int { After = 1, Child = 2, Before = 3 };

// What web pages may bring along from outside their own folder tree and the
// imported folder (see OutsideFiles): leave those files as links, carry
// them, or ask once, with their list, before the import starts.
enum class OutsidePolicy { Leave, Carry, Ask };

struct ImportRequest {
    std::vector<std::filesystem::path> files{};     // chosen files, in import order
    std::optional<std::filesystem::path> folder{};  // or a folder, with its sub-folders
    Placement placement = Placement::After;         // files only: a folder goes after
    std::optional<std::size_t> anchor{};            // the current Directory
    bool linked = false;                            // store the paths, not the files
    bool relative = false;                          // linked paths relative to the Book's folder
    bool webProcessing = true;                      // capture web pages with their pictures
    std::string typeFilter{};                       // a folder import's file types
    CaptureOptions capture{};
    OutsidePolicy outside = OutsidePolicy::Leave;
    bool keepFileNames = false;  // web pages keep their file names, not their titles
    // One file, stored (not linked), whose Page replaces this Directory's
    // (main tree): no Directory is made and the Directory keeps its name.
    std::optional<std::size_t> into{};
    unsigned threads = 0;  // 0: one per core
};

struct ImportFailure {
    std::filesystem::path file;
    std::string reason;  // UTF-8
};

struct ImportReport {
    std::size_t directories = 0;  // Directories made
    std::size_t pages = 0;        // of them with a stored or linked Page
    std::vector<ImportFailure> failures;
    std::vector<std::string> notes;    // UTF-8, e.g. text kept as UTF-8
    std::optional<std::size_t> first;  // the first Directory made
    bool cancelled = false;
    bool stopped = false;  // the Book is full (Directories or data)
};

class ImportJob {
  public:
    ImportJob(store::OpenBook& book, ImportRequest request, Progress* progress = nullptr);
    ~ImportJob();
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    // Starts the workers.
    void start();
    // Makes the Directories whose Pages are ready, in order, through
    // `editor` (on the thread that owns the tree). `wait`: blocks until
    // something more is ready. False once the import has ended.
    bool apply(tree::TreeEditor& editor, bool wait);
    void cancel();
    const ImportReport& report() const { return report_; }

  private:
    struct Shared;
    store::OpenBook& book_;
    ImportRequest request_;
    Progress* progress_;
    std::shared_ptr<Shared> shared_;
    ImportReport report_;
    // The applier's place: the anchor, the mode, the folders entered.
    std::optional<std::size_t> anchor_;
    Placement mode_;
    std::vector<bool> madeInside_;
    std::size_t next_ = 0;
    bool ended_ = false;
    bool ranged_ = false;  // the progress knows how many files
};

// Paths of files and folders (given on a command line, dropped on the
// tree) as imports: the files in import order as one, then each folder
// as its own; `base` gives the rest of every request.
std::vector<ImportRequest> requestsFor(const std::vector<std::filesystem::path>& paths,
                                       const ImportRequest& base);

// The local files outside their own folder tree (and the imported folder)
// that the request's web pages name: what an Ask import asks about.
std::set<std::filesystem::path> outsideFilesOf(const ImportRequest& request);

// The whole import on this thread (workers prepare the Pages meanwhile).
ImportReport runImport(store::OpenBook& book, tree::TreeEditor& editor, ImportRequest request,
                       Progress* progress = nullptr);

// A linked file's stored path: relative to the Book's folder when asked
// and the file lies below it, else absolute (GBK).
std::string linkedPath(const std::filesystem::path& file, const std::filesystem::path& bookFolder,
                       bool relative);

// The line an import adds to the error list for a file it could not take.
inline constexpr std::string_view kErrorListPrefix = "导入文件出错:";
inline constexpr const char* kErrorListName = "qzdata.txt";

}  // namespace qz::import
