// Directory bookmarks without a screen: the list the bookmark tab shows to
// this user, and adding or removing one.
#include <cstdio>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "settings/app_folders.h"
#include "tree/bookmarks.h"

namespace qz::cli {

namespace fs = std::filesystem;

// --add and --remove together are refused. Without either flag the command only lists, and its
// session is then read-only.
int cmdBookmarks(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"--add", "--remove"});
    if (!a || a->positional.size() != 1 || (a->has("--add") && a->has("--remove")))
        return usage("bookmarks BOOK [--add N | --remove N]");
    const auto add = a->value("--add");
    const auto remove = a->value("--remove");
    const bool changing = add || remove;
    Session s(*a, !changing);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto& t = s.book->tree();
    // The user's list, as the program keeps it, when there is one.
    const fs::path file = tree::marksFilePath(
        settings::AppFolders::standard().errorLog.parent_path(), s.book->bookId());
    tree::StoredMarks stored;
    // An empty path means there is no user file; the list is then loaded from an empty
    // StoredMarks.
    if (!file.empty()) {
        auto loaded = tree::loadMarksFile(file);
        if (!loaded) return failWith(loaded.error());
        stored = std::move(*loaded);
    }
    tree::Bookmarks marks;
    marks.load(t, stored);
    if (changing) {
        auto i = namedDirectory(s, add ? *add : *remove);
        if (!i) return kUsage;
        if (add) {
            if (!marks.addDirectory(t, *i)) {
                std::fprintf(stderr, "qzdoc-cli: Directory %zu is bookmarked already\n", *i);
                return kFailed;
            }
        } else {
            // removeDirectory takes a row of the list, not a Directory index, so the row holding N
            // is searched for. When N is not listed, row ends one past the last entry.
            const auto& ids = marks.directories();
            std::size_t row = 0;
            while (row < ids.size() && tree::Bookmarks::indexOf(t, ids[row]) != *i) ++row;
            if (!marks.removeDirectory(t, row)) {
                std::fprintf(stderr, "qzdoc-cli: Directory %zu is not bookmarked\n", *i);
                return kFailed;
            }
        }
        // The flags into the Book's records, the list into the user's file.
        s.book->setBookmarksChanged(true);
        if (auto r = s.book->updateRecordsInPlace(); !r) return failWith(r.error());
        if (!file.empty())
            if (auto r = tree::saveMarksFile(file, marks.stored(t)); !r) return failWith(r.error());
    }
    for (auto id : marks.directories()) {
        const auto i = tree::Bookmarks::indexOf(t, id);
        // A mark whose Directory is no longer found in the tree is left out of the listing.
        if (!i) continue;
        const auto* n = t.node(*i);
        std::string row = std::to_string(*i) + "\t" + forTerminal(n->record.directoryId()) + "\t" +
                          forTerminal(toUtf8(n->name)) + "\n";
        if (!writeOut(row)) break;
    }
    return kOk;
}

}  // namespace qz::cli
