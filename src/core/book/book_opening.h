// Opening a Book file: the checks (where the Book starts, its header, its
// checksums), the open password, and reading what the open Book then takes
// over (the file, header, settings, layout, tree, ...).
#pragma once

#include "book/large_data.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "book/book_context.h"
#include "common/progress.h"
#include "common/result.h"
#include "format/book_file.h"
#include "format/data_file.h"
#include "tree/directory_tree.h"

namespace qz::store {

// A Book file found and checked as far as its header (the cheap checks of
// opening: not a folder, not open elsewhere, where the Book starts, a
// header of a format this program reads), held locked.
struct LocatedBook {
    DataFile file;
    std::uint64_t start = 0, length = 0;
    BookHeader header;
    // Opened to read while another program has it open to write: what is
    // read is the Book as last saved (the writer's edits live in its
    // session files until it saves).
    bool besideWriter = false;
};
// `reading`: the caller only reads, and may do so beside a writer.
Result<LocatedBook> locateBook(const std::filesystem::path& path,
                               std::optional<std::uint64_t> start, bool reading = false);
// Whether `path` will open, as far as those checks tell, before the open
// Book is given up for it. The error's message is the one opening shows.
Status probeBook(const std::filesystem::path& path);

// What an opening read. Once `checked`, the Book open before was given up
// and the open Book takes this over even when reading failed later on: it
// then holds what was read up to the failure.
struct OpenedBook {
    bool checked = false;   // every check passed; reading began
    bool complete = false;  // everything was read
    std::shared_ptr<DataFile> file;
    std::filesystem::path path;
    std::uint64_t start = 0, length = 0;
    BookHeader header;
    bool headerUpgraded = false;  // a header below "2.2", upgraded in memory
    OpenMode openMode = OpenMode::Normal;
    BookLayout layout;
    SettingsBlock settings;
    std::string bookId;
    std::string notice;
    std::vector<std::string> warnings;  // non-fatal: the ".bj" check, a repaired tree
    bool besideWriter = false;          // see LocatedBook
    std::optional<tree::DirectoryTree> tree;
    std::vector<std::uint8_t> annotationRecord;  // stored form
    InterfaceBlock interface {};
    LargeData large;  // where a large-file Book's items lie
};

// What the open Book does for an opening while it runs.
struct OpeningHost {
    // The checks passed: the Book open so far is given up, the session
    // files made anew.
    std::function<Status()> giveUpOpenBook;
    // A Book published to browse: the session moves into a random work
    // folder of its own.
    std::function<Status()> enterBrowseFolder;
};

// One opening of a Book file. `progress`, when given, follows its steps
// (four) and can cancel it.
class BookOpener {
  public:
    BookOpener(const BookContext& context, OpeningHost host, Progress* progress = nullptr);

    // Checks the Book file at `path` (`start`: see OpenBook::open) and
    // reads it into `out`.
    Status open(const std::filesystem::path& path, std::optional<std::uint64_t> start,
                OpenedBook& out) {
        return openqzdfile(path, start, out);
    }

  private:
    // Kept name: checks a Book file and opens it.
    Status openqzdfile(const std::filesystem::path& path, std::optional<std::uint64_t> start,
                       OpenedBook& out);
    // Kept name: reads a Book whose checks passed.
    Status open1qzdfile(OpenedBook& b);
    // Asks for the open password until it is typed right or the user
    // gives up; a damaged field opens for no one.
    Status askOpenPassword(const OpenedBook& b) const;
    // The next step: its text to the progress; false when cancelled.
    bool openingStep(const char* text);
    void tell(std::string_view text) const;
    Error fail(ErrorCode code, int step, std::string detail) const;

    const BookContext& ctx_;
    OpeningHost host_;
    Progress* progress_ = nullptr;
};

}  // namespace qz::store
