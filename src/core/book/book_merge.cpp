/*
 * Merges another Book file into the open one in two phases. prepareMerge makes the refusals in the
 * order the user meets them, opens the other Book read-only, verifies every one of its
 * Directories, then copies each top-level sub-tree through a per-process copy file into the
 * session files, collecting the stored nodes with their original GUIDs. commitMerge restores the
 * GUIDs that do not clash, checks room for all nodes, and pastes the sub-trees one by one.
 * mergeBook chains the two, and only commitMerge touches the tree.
 */
#include "book/book_merge.h"

#include <unistd.h>

#include <iterator>
#include <string>
#include <unordered_set>

#include "book/book_check.h"
#include "book/directory_copy.h"
#include "common/ids_and_times.h"
#include "format/password_field.h"
#include "text/version.h"

namespace qz::store {

namespace fs = std::filesystem;

// The name depends only on the work root, so every instance sharing that root names the same file.
fs::path copyHandOffFile(const fs::path& workRoot) {
    return workRoot / "copyqzfile.qzd";
}

namespace {

// Told to the user, and returned as already told.
Error refuse(const OpenBook& book, ErrorCode code, std::string text) {
    // The error is marked shown even without a prompter, so callers never tell it a second time.
    if (Prompter* p = book.context().prompter) p->message(text);
    return shownError(code, std::move(text));
}

// Only the last decimal digit of the music selector byte selects where the music lies: 20 passes,
// 21 counts as outside.
bool anyItemOutsideBookFile(const DirectoryRecord& r) {
    // A Book file holds every item of its Directories itself: a record that
    // points at session files or data volumes points at files of another
    // machine's session, never at anything of this Book.
    return r.pageSelector() != 0 || r.linkSelector() != 0 || r.summarySelector() != 0 ||
           r.attachmentSelector() != 0 || r.musicSelectorByte() % 10 != 0;
}

}  // namespace

Result<MergeOutcome> mergeBook(OpenBook& book, tree::TreeEditor& editor, const fs::path& other,
                               MergeMode mode, std::optional<std::size_t> before,
                               Progress* progress) {
    auto prepared = prepareMerge(book, editor, other, mode, progress);
    if (!prepared) return prepared.error();
    return commitMerge(book, editor, std::move(*prepared), mode, before);
}

Result<PreparedMerge> prepareMerge(OpenBook& book, tree::TreeEditor& editor, const fs::path& other,
                                   MergeMode mode, Progress* progress) {
    // The checks, in the order the user meets them.
    if (book.readingMode()) return refuse(book, ErrorCode::ReadingMode, msg::kMergeReadingMode);
    // This is the Book's own length from locateBook, which an embedded footer can make shorter
    // than the file.
    std::uint64_t otherSize = 0;
    {
        // With reading set, locateBook takes a shared lock. The located file is closed at the end
        // of this block, before source.open opens the file again.
        auto located = locateBook(other, std::nullopt, true);
        if (!located)
            return refuse(book, located.error().code,
                          std::string(msg::kMergeBadFormat) + "\n" + located.error().message);
        const BookHeader& h = located->header;
        if (text::versionLess(h.version(), "7.3.1"))
            return refuse(book, ErrorCode::Format, msg::kMergeOldVersion);
        // Only Import refuses here on the signature or header checksum. Paste relies on the checks
        // that source.open makes.
        if (mode == MergeMode::Import && (!h.signatureAccepted() || !h.headerChecksumValid()))
            return refuse(book, ErrorCode::Format, msg::kMergeBadFormat);
        if (h.openMode() != OpenMode::Normal)
            return refuse(book, ErrorCode::Refused, msg::kMergeOpenMode);
        // Only Import demands that both passwords be empty. A pasted Book may ask for them through
        // the prompter chosen below.
        if (mode == MergeMode::Import &&
            (passwordState(h.openPasswordField()) != PasswordState::None ||
             passwordState(h.editPasswordField()) != PasswordState::None))
            return refuse(book, ErrorCode::Password, msg::kMergePasswords);
        otherSize = located->length;
    }
    if (!book.withinSizeLimit(otherSize))
        return refuse(book, ErrorCode::TooLarge, msg::kMergeTooLarge);

    // The other Book, read whole before anything here changes.
    FixedPrompter quiet(Answer::No);
    // The quiet prompter answers No to every question. The source is read-only and keeps no index
    // backup or recovery folder.
    OpenBook source(BookContext{.workRoot = book.context().workRoot,
                                // A pasted sub-tree of a Book with passwords asks for them.
                                .prompter = mode == MergeMode::Paste && book.context().prompter
                                                ? book.context().prompter
                                                : &quiet,
                                .programName = book.context().programName,
                                .readOnly = true,
                                .indexBackup = false,
                                .recoverable = false});
    if (progress) progress->setText("正在加截目录树数据...");
    if (auto opened = source.open(other); !opened) {
        // A cancel is passed on without a message, because the user chose it.
        if (opened.error().code == ErrorCode::Cancelled) return opened.error();
        return refuse(book, opened.error().code,
                      std::string(msg::kMergeBadFormat) + "\n" + opened.error().message);
    }
    if (source.openMode() != OpenMode::Normal)
        return refuse(book, ErrorCode::Refused, msg::kMergeOpenMode);
    const auto& theirs = source.tree().main();
    if (theirs.empty()) return refuse(book, ErrorCode::Empty, msg::kMergeBadFormat);
    // The room check is made on the main-tree size before any copying, so a merge that cannot fit
    // stores nothing.
    if (auto fits = editor.pasteAllowed(theirs.size()); !fits) return fits.error();
    // absoluteCount includes hidden Directories, so they are checked too. The message counts them
    // from 1.
    for (std::size_t i = 0; i < source.tree().absoluteCount(); ++i)
        if (anyItemOutsideBookFile(source.tree().node(i)->record))
            return refuse(book, ErrorCode::Damaged,
                          std::string(msg::kMergeBadFormat) + "\n" + "第" + std::to_string(i + 1) +
                              "个目录的数据不在文件中");
    if (progress)
        progress->setText("正在处理目录树数据，总共要处理：" + std::to_string(theirs.size()) +
                          " 个目录数据");
    std::string damage;
    // Reports arrive in Directory order, so the one kept is the damage with the lowest index.
    const std::size_t bad =
        checkDirectories(source, 0, [&](std::size_t index, std::string_view what) {
            if (damage.empty())
                damage = "第" + std::to_string(index + 1) + "个目录：" + std::string(what);
        });
    if (bad)
        return refuse(book, ErrorCode::Damaged, std::string(msg::kMergeBadFormat) + "\n" + damage);

    // Each top-level sub-tree through a copy file, then into the session
    // files; the tree is touched once everything is stored.
    if (progress) {
        progress->setText("正在处理数据文件...");
        progress->setRange(theirs.size());
    }
    // The process id keeps this copy file apart from any other process's.
    const fs::path copyFile =
        book.session().folder() / ("merge-" + std::to_string(::getpid()) + ".da");
    std::vector<tree::TreeNode> nodes;
    nodes.reserve(theirs.size());
    std::vector<std::string> guids;  // the other Book's, in tree order
    guids.reserve(theirs.size());
    auto dropCopy = [&] {
        std::error_code ec;
        fs::remove(copyFile, ec);
    };
    // top jumps to subtreeEnd, so each pass handles one top-level Directory with its descendants.
    // With depths 0,1,1,0 the passes start at 0 and 3.
    for (std::size_t top = 0; top < theirs.size(); top = theirs.subtreeEnd(top)) {
        if (progress && progress->cancelled()) {
            dropCopy();
            return makeError(ErrorCode::Cancelled, "");
        }
        auto copied = copyDirectories(source, top, copyFile);
        if (!copied) {
            dropCopy();
            return refuse(book, copied.error().code, copied.error().message);
        }
        auto stored = storeCopied(book, *copied);
        if (!stored) {
            dropCopy();
            // An error already shown by storeCopied is returned as it is.
            if (stored.error().shown) return stored.error();
            return refuse(book, stored.error().code, stored.error().message);
        }
        // commitMerge pairs guids[k] with nodes[k], so both get this sub-tree's Directories in the
        // same tree order.
        for (std::size_t k = top; k < theirs.subtreeEnd(top); ++k)
            guids.push_back(theirs[k].record.directoryId());
        for (auto& n : *stored) nodes.push_back(std::move(n));
        // The step is the sub-tree's Directory count, matching the range of theirs.size() set
        // above.
        if (progress) progress->step(theirs.subtreeEnd(top) - top);
    }
    // The copy file is removed on success as well as on every failure.
    dropCopy();
    PreparedMerge prepared{std::move(nodes), std::move(guids), source.annotations()};
    return prepared;
}

Result<MergeOutcome> commitMerge(OpenBook& book, tree::TreeEditor& editor, PreparedMerge prepared,
                                 MergeMode mode, std::optional<std::size_t> before) {
    auto& nodes = prepared.nodes;
    const auto& guids = prepared.guids;
    // The merged Directories keep their GUIDs (their Pages' links name
    // each other by them) unless one is taken here already.
    std::unordered_set<std::string> taken;
    // Every Directory of the tree, hidden ones included, and every recycle-bin entry reserve their
    // GUIDs.
    const auto& t = book.tree();
    for (std::size_t i = 0; i < t.absoluteCount(); ++i)
        taken.insert(t.node(i)->record.directoryId());
    for (const auto& n : t.bin().nodes()) taken.insert(n.record.directoryId());
    MergeOutcome outcome;
    outcome.count = nodes.size();
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        // An empty GUID or one already taken leaves the new GUID storeCopied gave.
        if (!guids[k].empty() && !taken.contains(guids[k])) {
            nodes[k].record.setDirectoryId(guids[k]);
        } else {
            ++outcome.newGuids;  // storeCopied gave it a new one
        }
    }
    // The Book's annotation box, when empty, takes the other Book's.
    const bool takeNotes = book.annotations().empty() && !prepared.annotations.empty();
    // Returning here on empty guarantees that first is set once the loop below ends.
    if (nodes.empty()) return makeError(ErrorCode::Empty, "");
    // Checked for all first: no half-merged tree.
    if (auto fits = editor.pasteAllowed(nodes.size()); !fits) return fits.error();
    // One sub-tree at a time: the tree announces each as one insertion.
    std::optional<std::size_t> at;
    // A before index past the main tree is dropped, and a missing at makes paste append at the
    // end.
    if (mode == MergeMode::Paste && before && *before < book.tree().main().size()) at = before;
    std::optional<std::size_t> first;
    std::size_t from = 0;
    while (from < nodes.size()) {
        // A sub-tree runs until the next depth-0 node: depths 0,1,2,0 give the sub-trees [0,3) and
        // [3,4).
        std::size_t end = from + 1;
        while (end < nodes.size() && nodes[end].depth > 0) ++end;
        std::vector<tree::TreeNode> subtree(std::make_move_iterator(nodes.begin() + from),
                                            std::make_move_iterator(nodes.begin() + end));
        auto put = editor.paste(std::move(subtree), at);
        if (!put) return put.error();
        if (!first) first = *put;
        // Moving at on by the sub-tree's size puts the next sub-tree after this one, keeping their
        // order.
        if (at) *at += end - from;
        from = end;
    }
    book.tree().setCurrent(static_cast<long>(*first));
    // takeNotes was decided before the pastes, and the annotations are set only after all of them
    // succeeded.
    if (takeNotes) book.setAnnotations(prepared.annotations);
    outcome.first = *first;
    return outcome;
}

}  // namespace qz::store
