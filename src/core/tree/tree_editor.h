// The editor's operations on the Directory tree: add, rename, delete to
// the recycle bin and back, move, sort, hide, clear, batch rename, jump and
// count. Every operation is refused in reading mode, asks its questions
// through the Prompter, announces each change to the tree's listeners and
// marks the Book modified when it changes it. Operations name their target
// Directory; the kept routines that work on the current one
// (`addtreeml`, `restore` without a place) say so.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/prompter.h"
#include "common/result.h"
#include "format/change_state.h"
#include "tree/book_tree.h"
#include "tree/tree_settings.h"

namespace qz::tree {

enum class AddMode { After = 1, Child = 2, Before = 3 };

// Where a dragged Directory lands relative to the item under the pointer.
enum class AttachMode {
    AddChild,  // on the label or right of it: the item's last child
    Insert,    // on the icon, indent or button: before the item
    Add,       // below every item: after the last Directory, at its level
};

struct NewDirectory {
    std::optional<std::string> name{};              // GBK
    std::optional<std::filesystem::path> source{};  // the file that becomes the Page
    std::optional<std::string> editorText{};        // GBK text of the rich-text editor
    bool richText = true;                           // the rich-text editor is showing
    bool linked = false;                            // created as a link to `source`
};

struct BatchRename {
    std::string prefix{};  // GBK
    std::string start = "1";
    std::string digits = "1";
    std::string find{};     // GBK
    std::string replace{};  // GBK
};

class TreeEditor {
  public:
    TreeEditor(BookTree& tree, const TreeSettings& settings, Prompter& prompter,
               store::ChangeMarker state)
        : t_(tree), s_(settings), p_(prompter), state_(state), limit_(settings.directoryLimit) {}

    // The most Directories a Book may hold.
    void setLimit(std::size_t limit) { limit_ = limit; }

    // Adds a Directory relative to `anchor` (none, or an empty tree: last at
    // the top level); returns its index and makes it current.
    Result<std::size_t> add(AddMode mode, std::optional<std::size_t> anchor,
                            const NewDirectory& wanted);
    // Kept name: the same relative to the current Directory.
    Result<std::size_t> addtreeml(AddMode mode, const NewDirectory& wanted);
    Status rename(std::size_t index, std::string_view name);
    // Moves the Directory (or, during a multi-selection, every marked one)
    // with its sub-tree to the end of the recycle bin.
    Status remove(std::size_t index) { return deleteml(index); }
    // Kept name: the same.
    Status deleteml(std::size_t index);
    // Moves bin entry `binIndex` with its sub-tree back before main-tree
    // Directory `before` (none: last at the top level) and makes it current.
    Status restore(std::size_t binIndex, std::optional<std::size_t> before);
    // The same before the current Directory.
    Status restore(std::size_t binIndex);
    Status restoreAll();
    // Purge after asking.
    Status purge(std::size_t binIndex);
    Status emptyBin();
    // Moves `node` with its sub-tree; refuses dropping on itself or inside
    // its own sub-tree.
    Status move(std::size_t node, std::size_t target, AttachMode mode) {
        return Treemove(node, target, mode);
    }
    // Kept name: the same.
    Status Treemove(std::size_t node, std::size_t target, AttachMode mode);
    // Whether `count` more Directories fit into the Book ("粘贴目录"); tells
    // the user when not.
    Status pasteAllowed(std::size_t count);
    // Puts a copied sub-tree (its first node the copied Directory, at depth
    // 0) immediately before main-tree Directory `before` (none: last at the
    // top level) and makes it current; returns its index.
    Result<std::size_t> paste(std::vector<TreeNode> subtree, std::optional<std::size_t> before);
    Status sort(bool descending);
    // 0 shown, 1 hidden, 2 hidden and opened in a new window.
    Status setHidden(std::size_t index, std::uint8_t hidden);
    Status unhideAll();
    // Clears the stored data of a Directory and its sub-tree after asking.
    Status clearContents(std::size_t index);
    Status clearAll();
    // Moves Directories without children and data to the bin until none is
    // left; returns how many went.
    Result<std::size_t> deleteEmpty();
    // Renames the marked Directories; non-numeric start or digits fields
    // count as 1 and are set to "1".
    Status batchRename(BatchRename& wanted);

    // The index for a typed number from 1 to the count, else nullopt.
    std::optional<std::size_t> jump(std::string_view typed) const;
    // "目录总数：..." for the Directory at `index`.
    std::string countsText(std::size_t index) const;

  private:
    Status editable() const;
    void modified() { state_.mark(); }
    std::optional<std::size_t> currentIndex() const;
    // Each edit of a tree's shape, announced to the listeners.
    void moveToBin(std::size_t index);
    void putInBin(std::vector<TreeNode> subtree);
    std::vector<TreeNode> takeFrom(TreePart part, std::size_t index);
    void putInMain(std::size_t pos, int depth, std::vector<TreeNode> subtree);
    std::size_t deleteOne(std::size_t index);

    BookTree& t_;
    const TreeSettings& s_;
    Prompter& p_;
    store::ChangeMarker state_;
    std::size_t limit_;
};

// Clears what a Directory stores; names, kinds and link types stay.
void clearRecordContents(store::DirectoryRecord& r);

}  // namespace qz::tree
