/*
 * Carries out the Directory-tree edits declared in the header on the BookTree held in t_. Each
 * public operation first checks editable() and validates its indexes. It then builds a TreeChange
 * that describes the edit in the tree's pre-edit shape and performs the edit inside t_.change, so
 * listeners hear of it before and after. Removing from the main tree never destroys nodes:
 * takeFrom lifts a sub-tree out and putInBin appends it to the bin, while restore and paste put
 * nodes back through putInMain. Most operations then fix the current index, clear the marks and
 * call modified(); purge and emptyBin change only the bin.
 */
#include "tree/tree_editor.h"

#include <algorithm>
#include <charconv>

#include "format/content_kind.h"
#include "text/collation.h"
#include "text/gbk_bytes.h"
#include "tree/icons.h"
#include "tree/names.h"
#include "tree/new_record.h"

namespace qz::tree {
namespace {

Error refused(ErrorCode code, std::string message = {}) {
    return makeError(code, std::move(message));
}

// Accepts only a whole signed decimal number once the ends are trimmed: " 12 " gives 12, while
// "12a", "" and values outside long give nullopt, because any leftover character or from_chars
// error fails the check.
std::optional<long> parseNumber(std::string_view s) {
    s = text::trim(s);
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

}  // namespace

// Sets each listed field to 0 and isv to 1; the record's other fields, such as its istxt kind and
// icon, keep their values.
void clearRecordContents(store::DirectoryRecord& r) {
    r.setFt(0);
    r.setFlen(0);
    r.setHtl(0);
    r.setLks(0);
    r.setLinkLength(0);
    r.setMusicPosition(0);
    r.setMusicLength(0);
    r.setAttachmentCount(0);
    r.setAttachmentIndexPosition(0);
    r.setSummaryLength(0);
    r.setMusicSelectorByte(0);
    r.setBookmarkFlag(0);
    r.setInternalLinksFlag(0);
    r.setAutoExpand(0);
    r.setHidden(0);
    r.setTemplateFlag(0);
    r.setMusicType(0);
    r.setLinkSelector(0);
    r.setPageSelector(0);
    r.setAttachmentSelector(0);
    r.setSummarySelector(0);
    r.setIsv(1);
}

// Reading mode is the only condition that refuses an edit here; every mutating operation calls
// this first and returns its error unchanged.
Status TreeEditor::editable() const {
    if (s_.readingMode) return refused(ErrorCode::ReadingMode);
    return Ok{};
}

// Gives an index only when the tree's signed current index points into the main tree; -1 or an
// index past the end gives nullopt, which callers treat as having no anchor.
std::optional<std::size_t> TreeEditor::currentIndex() const {
    if (t_.current() >= 0 && static_cast<std::size_t>(t_.current()) < t_.main().size())
        return static_cast<std::size_t>(t_.current());
    return std::nullopt;
}

Result<std::size_t> TreeEditor::addtreeml(AddMode mode, const NewDirectory& wanted) {
    return add(mode, currentIndex(), wanted);
}

Result<std::size_t> TreeEditor::add(AddMode mode, std::optional<std::size_t> anchor,
                                    const NewDirectory& wanted) {
    if (auto e = editable(); !e) return e.error();
    DirectoryTree& m = t_.main();
    // The limit is checked before anything is built: with limit_ 30000 and 30000 Directories the
    // user is told and the add fails, so the main tree never grows past limit_ this way.
    if (m.size() >= limit_) {
        std::string msg = "已达到最大目录数，" + std::to_string(limit_) + "\n另新建一文件吧!";
        p_.message(msg);
        return shownError(ErrorCode::Limit, msg);
    }

    // The name comes from the first source present: an explicit name, then the source file (its
    // first line when the setting asks), then the editor text but only while the rich-text editor
    // shows; otherwise the unnamed placeholder.
    std::string name;
    if (wanted.name)
        name = zlmldata(*wanted.name);
    else if (wanted.source)
        name = getmlstr1(*wanted.source, s_.firstLineOfTextAsTitle);
    else if (wanted.editorText && wanted.richText)
        name = getmlstr(*wanted.editorText);
    else
        name = std::string(kUnnamed);

    std::size_t pos = 0;
    int depth = 0;
    // Traced for anchor c at depth 1 with parent p: After inserts at subtreeEnd(p) at depth 1, so
    // the new node becomes p's last child, and a top-level c sends it to the very end at depth 0.
    // Child appends after c's sub-tree at depth 2. Before takes c's own index and depth.
    if (!m.empty() && anchor && *anchor < m.size()) {
        const std::size_t c = *anchor;
        switch (mode) {
            case AddMode::After: {
                long parent = m.parent(c);
                pos = parent < 0 ? m.size() : m.subtreeEnd(static_cast<std::size_t>(parent));
                depth = m[c].depth;
                break;
            }
            case AddMode::Child:
                pos = m.subtreeEnd(c);
                depth = m[c].depth + 1;
                break;
            case AddMode::Before:
                pos = c;
                depth = m[c].depth;
                break;
        }
    } else if (!m.empty()) {
        pos = m.size();  // no current Directory: at the end of the top level
    }

    TreeNode n;
    n.depth = 0;
    initree1data(n.record, s_, wanted.richText, wanted.linked);
    // The record is initialised from the settings, the wanted editor state and the main tree's
    // size before the insert; a source file with a known content kind also sets istxt.
    initree2data(n.record, m.size());
    if (wanted.source) {
        if (auto k = store::kindForFile(*wanted.source)) n.record.setIstxt(*k);
    }
    n.name = std::move(name);
    // The fallback number is one more than the current size, which is the new node's one-based
    // count: with 4 Directories an unnamed add is numbered for 5.
    if (n.name == kUnnamed || n.name.empty()) n.name = numberedName(m.size() + 1);
    // The Inserted change is computed from pos and depth before put runs, so listeners get the
    // place in terms of the old tree; the node is moved into a one-element sub-tree inside the
    // callback.
    t_.change({.kind = TreeChange::Kind::Inserted, .at = m.placeFor(pos, depth), .count = 1},
              [&] { m.put(pos, depth, {std::move(n)}); });
    t_.setCurrent(static_cast<long>(pos));
    t_.clearMarks();
    modified();
    return pos;
}

Status TreeEditor::rename(std::size_t index, std::string_view name) {
    if (auto e = editable(); !e) return e;
    if (index >= t_.main().size()) return refused(ErrorCode::Index);
    std::string clean = zlmldata(name);
    // An empty cleaned name falls back to a number taken from the tree size. Only DataChanged is
    // announced because the shape stays the same.
    if (clean.empty()) clean = numberedName(t_.main().size());
    t_.main()[index].name = std::move(clean);
    t_.dataChanged(index);
    modified();
    return Ok{};
}

void TreeEditor::moveToBin(std::size_t index) {
    putInBin(takeFrom(TreePart::Main, index));
}

// Bin entries are appended at depth 0, so each removed sub-tree becomes the new last root of the
// bin; the change counts one root even when the sub-tree carries descendants.
void TreeEditor::putInBin(std::vector<TreeNode> subtree) {
    DirectoryTree& b = t_.bin();
    t_.change({.kind = TreeChange::Kind::Inserted,
               .part = TreePart::Bin,
               .at = b.placeFor(b.size(), 0),
               .count = 1},
              [&] { b.append(std::move(subtree)); });
}

// The place is read before take runs, and the removed nodes come back through the lambda's
// capture. The count is 1 because a root's descendants go with it.
std::vector<TreeNode> TreeEditor::takeFrom(TreePart part, std::size_t index) {
    std::vector<TreeNode> taken;
    DirectoryTree& d = t_.part(part);
    t_.change({.kind = TreeChange::Kind::Removed, .part = part, .at = d.place(index), .count = 1},
              [&] { taken = d.take(index); });
    return taken;
}

void TreeEditor::putInMain(std::size_t pos, int depth, std::vector<TreeNode> subtree) {
    DirectoryTree& m = t_.main();
    t_.change({.kind = TreeChange::Kind::Inserted, .at = m.placeFor(pos, depth), .count = 1},
              [&] { m.put(pos, depth, std::move(subtree)); });
}

// Picks the next current index from o, the old current, and n, the removed index clamped to the
// new end. With o 5 and index 2, o-n is 3 and next is 4; with o 2 and index 2, next stays 2;
// removing index 8 of 9 rows gives n 7. An empty main tree returns size_t(-1), which callers turn
// into no current Directory.
std::size_t TreeEditor::deleteOne(std::size_t index) {
    const long o = t_.current();
    moveToBin(index);
    if (t_.main().empty()) return static_cast<std::size_t>(-1);
    const long n = static_cast<long>(std::min(index, t_.main().size() - 1));
    long next = (o - n > 1) ? o - 1 : n;
    next = std::clamp<long>(next, 0, static_cast<long>(t_.main().size()) - 1);
    return static_cast<std::size_t>(next);
}

Status TreeEditor::deleteml(std::size_t index) {
    if (auto e = editable(); !e) return e;
    // During a multi-selection the index argument is ignored and the marks decide what goes.
    if (t_.multiSelecting() && !t_.marks().empty()) {
        // Marked Directories inside another marked one go with it.
        std::vector<std::size_t> roots;
        // A mark is dropped when it lies inside the root kept last, and marks out of range are
        // skipped.
        for (std::size_t m : t_.marks()) {
            if (m >= t_.main().size()) continue;
            if (!roots.empty() && t_.main().isDescendant(m, roots.back())) continue;
            roots.push_back(m);
        }
        // Roots are taken from the highest index down so that lower indexes stay valid while
        // taking. The sub-trees are then put in the bin in the reverse of that order, so they land
        // there in ascending index order.
        std::vector<std::vector<TreeNode>> taken;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            taken.push_back(takeFrom(TreePart::Main, *it));
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) putInBin(std::move(*it));
        t_.clearMarks();
        // The new current is the first root's old index clamped to the smaller tree, or -1 when
        // nothing is left.
        t_.setCurrent(t_.main().empty() ? -1
                                        : std::min<long>(static_cast<long>(roots.front()),
                                                         static_cast<long>(t_.main().size()) - 1));
        modified();
        return Ok{};
    }
    if (index >= t_.main().size()) return refused(ErrorCode::Index);
    std::size_t next = deleteOne(index);
    t_.setCurrent(next == static_cast<std::size_t>(-1) ? -1 : static_cast<long>(next));
    modified();
    return Ok{};
}

Status TreeEditor::restore(std::size_t binIndex) {
    return restore(binIndex, currentIndex());
}

Status TreeEditor::restore(std::size_t binIndex, std::optional<std::size_t> before) {
    if (auto e = editable(); !e) return e;
    if (binIndex >= t_.bin().size()) return refused(ErrorCode::Index);
    // The entry leaves the bin first. Its root is then inserted at before's index and depth, which
    // places it just ahead of that Directory as a sibling.
    auto sub = takeFrom(TreePart::Bin, binIndex);
    // Without a valid before it goes to the end at depth 0.
    std::size_t pos = t_.main().size();
    int depth = 0;
    if (before && *before < t_.main().size()) {
        pos = *before;
        depth = t_.main()[pos].depth;
    }
    putInMain(pos, depth, std::move(sub));
    t_.setCurrent(static_cast<long>(pos));
    t_.clearMarks();
    modified();
    return Ok{};
}

Status TreeEditor::pasteAllowed(std::size_t count) {
    if (auto e = editable(); !e) return e;
    // The sum must stay below the limit, as for a merged Book.
    if (t_.main().size() + count >= limit_) {
        std::string msg = "目录数相加超过最大目录数" + std::to_string(limit_) + ",添加失败！";
        p_.message(msg);
        return shownError(ErrorCode::Limit, msg);
    }
    return Ok{};
}

Result<std::size_t> TreeEditor::paste(std::vector<TreeNode> subtree,
                                      std::optional<std::size_t> before) {
    // An empty sub-tree is refused as an Index error before the limit is consulted.
    if (subtree.empty()) return refused(ErrorCode::Index);
    if (auto e = pasteAllowed(subtree.size()); !e) return e.error();
    std::size_t pos = t_.main().size();
    int depth = 0;
    // Same placement as restore: before's index and depth, else the end of the top level.
    if (before && *before < t_.main().size()) {
        pos = *before;
        depth = t_.main()[pos].depth;
    }
    putInMain(pos, depth, std::move(subtree));
    t_.setCurrent(static_cast<long>(pos));
    t_.clearMarks();
    modified();
    return pos;
}

Status TreeEditor::restoreAll() {
    if (auto e = editable(); !e) return e;
    if (t_.bin().empty()) return Ok{};
    std::size_t pos = t_.main().size();
    int depth = 0;
    if (t_.current() >= 0 && static_cast<std::size_t>(t_.current()) < t_.main().size()) {
        pos = static_cast<std::size_t>(t_.current());
        depth = t_.main()[pos].depth;
    }
    // Every bin node is copied, then the bin is cleared as one Relaid change before main is
    // rebuilt, so the bin's listeners see it empty before main grows.
    std::vector<TreeNode> all(t_.bin().nodes().begin(), t_.bin().nodes().end());
    t_.change({.kind = TreeChange::Kind::Relaid, .part = TreePart::Bin}, [&] { t_.bin().clear(); });
    // Bin depths are shifted by the current Directory's depth: with the current one at depth 2, a
    // bin root at 0 becomes 2 and its child at 1 becomes 3, so the restored roots sit at the
    // current Directory's level just before it.
    for (auto& n : all) n.depth += depth;
    // Every root entry keeps its place in the bin's order.
    DirectoryTree& m = t_.main();
    std::vector<TreeNode> merged;
    merged.reserve(m.size() + all.size());
    // Main nodes before pos, then the bin, then the rest of main are moved into merged. Main keeps
    // moved-from nodes until the Relaid callback clears it and puts merged back from index 0.
    for (std::size_t i = 0; i < pos; ++i) merged.push_back(std::move(m[i]));
    for (auto& n : all) merged.push_back(std::move(n));
    for (std::size_t i = pos; i < m.size(); ++i) merged.push_back(std::move(m[i]));
    t_.change({.kind = TreeChange::Kind::Relaid}, [&] {
        m.clear();
        m.put(0, 0, std::move(merged));
    });
    // The first restored node now sits at pos, so it becomes current; with no current Directory,
    // pos is the old size of main.
    t_.setCurrent(static_cast<long>(pos));
    t_.clearMarks();
    modified();
    return Ok{};
}

Status TreeEditor::purge(std::size_t binIndex) {
    if (auto e = editable(); !e) return e;
    if (binIndex >= t_.bin().size()) return refused(ErrorCode::Index);
    // Nothing changes when the user cancels. Otherwise the taken nodes are discarded, so the entry
    // and its sub-tree are gone for good.
    if (p_.ask("是否要删除选中的节点??", Buttons::OkCancel) != Answer::Ok)
        return refused(ErrorCode::Cancelled);
    (void)takeFrom(TreePart::Bin, binIndex);
    return Ok{};
}

Status TreeEditor::emptyBin() {
    if (auto e = editable(); !e) return e;
    if (p_.ask("是否要清空回收站??", Buttons::OkCancel) != Answer::Ok)
        return refused(ErrorCode::Cancelled);
    // The bin is emptied as a single Relaid change whatever its size.
    t_.change({.kind = TreeChange::Kind::Relaid, .part = TreePart::Bin}, [&] { t_.bin().clear(); });
    return Ok{};
}

Status TreeEditor::Treemove(std::size_t node, std::size_t target, AttachMode mode) {
    if (auto e = editable(); !e) return e;
    DirectoryTree& m = t_.main();
    if (node >= m.size()) return refused(ErrorCode::Index);
    // Add ignores target, so the range, self and descendant checks apply only to AddChild and
    // Insert. Dropping a node on itself does nothing, and dropping it into its own sub-tree is
    // refused.
    if (mode != AttachMode::Add) {
        if (target >= m.size()) return refused(ErrorCode::Index);
        if (target == node) return Ok{};
        if (m.isDescendant(target, node))
            return refused(ErrorCode::Descendant, "a Directory cannot move into its own sub-tree");
    }
    // Where it lands, as the views see the tree before the move.
    TreeChange moved{.kind = TreeChange::Kind::Moved, .at = m.place(node), .count = 1};
    // moved.to is computed on the unchanged tree: AddChild names target's id with its child count,
    // which is the row after its last child, and Insert names target's own place.
    switch (mode) {
        case AttachMode::AddChild:
            moved.to = {m[target].id, m.children(target).size()};
            break;
        case AttachMode::Insert:
            moved.to = m.place(target);
            break;
        case AttachMode::Add: {
            // After the last Directory outside the moving sub-tree.
            std::size_t last = m.size() - 1;
            // Add aims after the last row outside the moving sub-tree: with 10 rows and node 6
            // owning rows 6 to 9, last starts at 9, which lies inside that sub-tree, so it becomes
            // 5 and the row after 5 is the destination.
            if (last >= node && last < m.subtreeEnd(node)) last = node == 0 ? node : node - 1;
            moved.to = m.place(last);
            ++moved.to.row;
            break;
        }
    }
    // count is the size of the moving block. The block is taken out before target is used again,
    // so a target behind it shifts back by count: node 2 with two descendants and target 7 gives
    // target 4 in the shortened tree.
    const std::size_t count = m.getchildnum(node) + 1;
    // Listeners are notified by hand here, so the Moved change with its pre-move places goes out
    // before take and again after put.
    for (auto* l : t_.listeners()) l->aboutToChange(moved);
    auto sub = m.take(node);
    if (mode != AttachMode::Add && target > node) target -= count;
    std::size_t pos = 0;
    int depth = 0;
    switch (mode) {
        case AttachMode::AddChild:
            pos = m.subtreeEnd(target);
            depth = m[target].depth + 1;
            break;
        case AttachMode::Insert:
            pos = target;
            depth = m[target].depth;
            break;
        case AttachMode::Add:
            // Add appends at the end at the depth of the row that is now last, or at depth 0 when
            // the tree held only the moving sub-tree.
            pos = m.size();
            depth = m.empty() ? 0 : m[m.size() - 1].depth;
            break;
    }
    m.put(pos, depth, std::move(sub));
    for (auto* l : t_.listeners()) l->changed(moved);
    // During a multi-selection the current index is left as it is.
    if (!t_.multiSelecting()) t_.setCurrent(static_cast<long>(pos));
    modified();
    return Ok{};
}

Status TreeEditor::sort(bool descending) {
    if (auto e = editable(); !e) return e;
    text::NameCollator coll;
    // The current Directory stays current wherever the sort puts it.
    const auto current = currentIndex();
    // The current node is remembered by id because sortAll reorders indexes. An id of 0 means no
    // current Directory and skips the lookup, and a failed lookup leaves the current index
    // unchanged.
    const DirectoryId kept = current ? t_.main()[*current].id : 0;
    t_.change({.kind = TreeChange::Kind::Relaid}, [&] {
        // Names are compared by the collator's sort keys, and the whole main tree is sorted inside
        // one Relaid change.
        t_.main().sortAll([&](const TreeNode& n) { return coll.sortKey(n.name); }, descending);
    });
    if (kept)
        if (auto i = t_.main().indexOf(kept)) t_.setCurrent(static_cast<long>(*i));
    t_.clearMarks();
    modified();
    return Ok{};
}

Status TreeEditor::setHidden(std::size_t index, std::uint8_t hidden) {
    if (auto e = editable(); !e) return e;
    // Values above 2 are refused like a bad index. A nonzero value forces the hidden icon; 0
    // resets the icon to 0 only when it was the hidden icon, so an icon the user chose survives
    // unhiding.
    if (index >= t_.main().size() || hidden > 2) return refused(ErrorCode::Index);
    auto& r = t_.main()[index].record;
    r.setHidden(hidden);
    if (hidden != 0)
        r.setIcon(kIconHidden);
    else if (r.icon() == kIconHidden)
        r.setIcon(0);
    t_.dataChanged(index);
    modified();
    return Ok{};
}

Status TreeEditor::unhideAll() {
    if (auto e = editable(); !e) return e;
    // All flags are cleared first, and the tree is announced once as relaid rather than node by
    // node.
    for (std::size_t i = 0; i < t_.main().size(); ++i) t_.main()[i].record.setHidden(0);
    t_.relaid(TreePart::Main);
    modified();
    return Ok{};
}

Status TreeEditor::clearContents(std::size_t index) {
    if (auto e = editable(); !e) return e;
    if (index >= t_.main().size()) return refused(ErrorCode::Index);
    if (p_.ask("是否清空当前目录及子目录内容??", Buttons::OkCancel) != Answer::Ok)
        return refused(ErrorCode::Cancelled);
    // Clearing records leaves the shape unchanged, so the range covers the Directory and every
    // descendant, each announced as DataChanged.
    for (std::size_t i = index; i < t_.main().subtreeEnd(index); ++i) {
        clearRecordContents(t_.main()[i].record);
        t_.dataChanged(i);
    }
    modified();
    return Ok{};
}

Status TreeEditor::clearAll() {
    if (auto e = editable(); !e) return e;
    if (p_.ask("是否要清空所有目录内容??", Buttons::OkCancel) != Answer::Ok)
        return refused(ErrorCode::Cancelled);
    // Every record is cleared, and the whole main tree is announced once as Relaid.
    for (std::size_t i = 0; i < t_.main().size(); ++i) clearRecordContents(t_.main()[i].record);
    t_.relaid(TreePart::Main);
    modified();
    return Ok{};
}

Result<std::size_t> TreeEditor::deleteEmpty() {
    if (auto e = editable(); !e) return e.error();
    DirectoryTree& m = t_.main();
    std::size_t removed = 0;
    // Each pass removes the empty leaves; parents emptied by it go in a
    // later pass. Removing from the back keeps the indexes ahead valid.
    bool again = true;
    // Passes repeat until one removes nothing.
    while (again) {
        again = false;
        for (std::size_t i = m.size(); i-- > 0;) {
            const auto& r = m[i].record;
            // A Directory counts as empty only when it has no children and zero flen, musicLength,
            // attachmentCount and summaryLength. deleteOne moves it to the bin, and the index it
            // returns becomes current.
            if (m.hasChildren(i) || r.flen() != 0 || r.musicLength() != 0 ||
                r.attachmentCount() != 0 || r.summaryLength() != 0)
                continue;
            t_.setCurrent(static_cast<long>(deleteOne(i)));
            ++removed;
            again = true;
        }
    }
    // An emptied tree ends with no current Directory.
    if (m.empty()) t_.setCurrent(-1);
    // The Book is marked modified only when something was removed; the count is returned even when
    // it is zero.
    if (removed) modified();
    return removed;
}

Status TreeEditor::batchRename(BatchRename& wanted) {
    if (auto e = editable(); !e) return e;
    // A start or digits field that is not a whole number is rewritten to "1" in the caller's
    // struct and counts as 1.
    auto start = parseNumber(wanted.start);
    if (!start) wanted.start = "1";
    auto digits = parseNumber(wanted.digits);
    if (!digits) wanted.digits = "1";
    long number = start.value_or(1);
    const long width = digits.value_or(1);
    for (std::size_t i : t_.marks()) {
        if (i >= t_.main().size()) continue;
        std::string name;
        // A positive width numbers the marks in their iteration order with zero padding: prefix
        // "A", start 7 and digits 3 give A007, A008, and a number longer than the width is kept
        // whole. A width of 0 or below keeps each name instead, replaces find with replace in it
        // and puts the prefix in front.
        if (width > 0) {
            std::string num = std::to_string(number);
            if (static_cast<long>(num.size()) < width)
                num.insert(0, static_cast<std::size_t>(width) - num.size(), '0');
            name = wanted.prefix + num;
        } else {
            name = wanted.prefix + text::replaceAll(t_.main()[i].name, wanted.find, wanted.replace);
        }
        t_.main()[i].name = zlmldata(name);
        t_.dataChanged(i);
        // The number advances for each marked Directory in range, even in the find-and-replace
        // branch.
        ++number;
    }
    modified();
    return Ok{};
}

// Typed numbers are one-based: "1" gives index 0 and the count gives the last index; 0, negatives,
// values past the count and non-numbers give nullopt.
std::optional<std::size_t> TreeEditor::jump(std::string_view typed) const {
    auto n = parseNumber(typed);
    if (!n || *n < 1 || static_cast<std::size_t>(*n) > t_.main().size()) return std::nullopt;
    return static_cast<std::size_t>(*n - 1);
}

std::string TreeEditor::countsText(std::size_t index) const {
    // An index past the end reports 0 children but still prints the index as the number of
    // Directories before it; lines end in CR LF.
    std::size_t below = index < t_.main().size() ? t_.main().getchildnum(index) : 0;
    return "目录总数：" + std::to_string(t_.main().size()) + "\r\n" + "当前目录的子目录数：" +
           std::to_string(below) + "\r\n" + "当前目录前面的目录数：" + std::to_string(index);
}

}  // namespace qz::tree
