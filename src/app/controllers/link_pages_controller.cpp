/*
 * Builds HTML pages of links from the Book's Directory tree and puts them into the Book. The tree
 * is held as a flat list of nodes in which each node's descendants follow it directly, each node
 * carrying its depth. A page is written into the session's work folder by writePage, then either
 * imported as a new Directory through ImportController::importDropped, or stored as an existing
 * Directory's own Page with storePageFile. Each command does nothing in reading mode or while the
 * session does not allow edits.
 */
#include "app/controllers/link_pages_controller.h"

#include <QMenu>

#include "app/controllers/import_controller.h"
#include "app/controllers/tree_controller.h"
#include "app/directory_tree_view.h"
#include "app/reading_mode.h"
#include "app/session/book_session.h"
#include "pages/link_pages.h"
#include "pages/page_wrappers.h"
#include "text/atomic_file.h"

namespace qz::app {

namespace fs = std::filesystem;

LinkPagesController::LinkPagesController(BookSession& session, ImportController& imports,
                                         TreeController& tree, DirectoryTreeView& view,
                                         QObject* parent)
    : QObject(parent), s_(session), imports_(imports), tree_(tree), view_(view) {}

// Only the submenu is marked author-only; its four actions are reached through it.
void LinkPagesController::fillMenu(QMenu& menu) {
    QMenu* links = menu.addMenu(QStringLiteral("生成目录链接"));
    markAuthorOnly(links->menuAction());
    links->addAction(QStringLiteral("生成所有目录链接"), this, [this] { (void)allDirectories(); });
    links->addAction(QStringLiteral("生成同级目录链接"), this, [this] { (void)siblings(); });
    links->addAction(QStringLiteral("生成同级目录链接到父目录"), this,
                     [this] { (void)siblingsToParent(); });
    links->addAction(QStringLiteral("生成所有空目录的子目录链接"), this,
                     [this] { (void)emptyParents(); });
}

// The name's bytes are handed to the path as UTF-8 through char8_t, so they are not read in the
// platform's narrow encoding. The page is written atomically; on failure the user sees the path
// and the result is empty.
std::optional<fs::path> LinkPagesController::writePage(std::string_view name,
                                                       const std::string& page) {
    const fs::path file =
        s_.book().session().folder() /
        fs::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
    if (!text::writeFileAtomically(file, page)) {
        s_.prompter().message("不能写入文件 " + file.string());
        return std::nullopt;
    }
    return file;
}

// Collects the direct children of `parent` by scanning forward from it while nodes are deeper than
// it and keeping those exactly one level below. Example: parent 2 at depth 1, then nodes 3 (depth
// 2), 4 (depth 3), 5 (depth 2), 6 (depth 1) gives lines for 3 and 5 and stops at 6. With -1 the
// scan starts at 0 with depth 0, never stops early, and keeps every top-level node.
std::optional<fs::path> LinkPagesController::writeChildrenPage(long parent) {
    const auto& main = s_.book().tree().main();
    const auto& nodes = main.nodes();
    const std::size_t from = parent < 0 ? 0 : static_cast<std::size_t>(parent) + 1;
    // `parent`, when not -1, must be a valid node index, since it is used to index nodes directly.
    const int depth = parent < 0 ? 0 : nodes[static_cast<std::size_t>(parent)].depth + 1;
    std::vector<pages::LinkPageLine> lines;
    for (std::size_t j = from; j < nodes.size() && nodes[j].depth >= depth; ++j)
        if (nodes[j].depth == depth)
            lines.push_back({nodes[j].record.directoryId(), nodes[j].name, nodes[j].depth});
    return writePage(pages::kSiblingsPageName,
                     pages::siblingsLinkPage(pages::kPageHead, lines,
                                             s_.softwareSettings().linkPagesNumbered()));
}

// Lists every node with its depth, so the page can indent by level, and imports the page before
// Directory 0.
bool LinkPagesController::allDirectories() {
    if (s_.book().readingMode() || !s_.mayEdit()) return false;
    const auto& nodes = s_.book().tree().main().nodes();
    if (nodes.empty()) return false;
    std::vector<pages::LinkPageLine> lines;
    lines.reserve(nodes.size());
    for (const auto& n : nodes) lines.push_back({n.record.directoryId(), n.name, n.depth});
    const auto file = writePage(
        pages::kContentsPageName,
        pages::contentsLinkPage(pages::kPageHead, lines, s_.softwareSettings().linkPagesIndented(),
                                s_.softwareSettings().linkPagesNumbered()));
    if (!file) return false;
    (void)imports_.importDropped({QString::fromStdString(file->string())}, 0,
                                 import::Placement::Before);
    return true;
}

bool LinkPagesController::siblings() {
    if (s_.book().readingMode() || !s_.mayEdit()) return false;
    const auto& main = s_.book().tree().main();
    const long selected = view_.currentCoreIndex();
    // A valid selection is required; the view answers -1 when there is none.
    if (selected < 0 || static_cast<std::size_t>(selected) >= main.size()) return false;
    const long parent = main.parent(static_cast<std::size_t>(selected));
    const auto file = writeChildrenPage(parent);
    if (!file) return false;
    // The parent's children begin right after it, so the new Directory goes before its first
    // child. Example: parent 4 puts the page before node 5; with no parent it goes before 0.
    const long first = parent < 0 ? 0 : parent + 1;
    (void)imports_.importDropped({QString::fromStdString(file->string())}, first,
                                 import::Placement::Before);
    return true;
}

bool LinkPagesController::siblingsToParent() {
    if (s_.book().readingMode() || !s_.mayEdit()) return false;
    const auto& main = s_.book().tree().main();
    const long selected = view_.currentCoreIndex();
    if (selected < 0 || static_cast<std::size_t>(selected) >= main.size()) return false;
    const long parent = main.parent(static_cast<std::size_t>(selected));
    if (parent < 0) return false;  // the top level has no parent to take it
    const auto file = writeChildrenPage(parent);
    // The page replaces the parent's own Page rather than making a new Directory; the parent is
    // then selected so it is shown.
    if (!file || !s_.book().storePageFile(static_cast<std::size_t>(parent), *file).ok())
        return false;
    tree_.select(parent);
    return true;
}

// Considers only Directories that have children and whose record's flen is 0. Every page is
// written under the same file name, each one overwriting the last before it is stored. The first
// failure stops the loop, and the count covers only the Directories that were stored.
int LinkPagesController::emptyParents() {
    if (s_.book().readingMode() || !s_.mayEdit()) return 0;
    const auto& main = s_.book().tree().main();
    int given = 0;
    for (std::size_t i = 0; i < main.size(); ++i) {
        if (!main.hasChildren(i) || main[i].record.flen() != 0) continue;
        const auto file = writeChildrenPage(static_cast<long>(i));
        if (!file || !s_.book().storePageFile(i, *file).ok()) break;
        ++given;
    }
    return given;
}

}  // namespace qz::app
