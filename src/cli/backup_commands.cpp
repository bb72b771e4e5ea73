// backup and merge: a verified backup of a Book, another Book merged in.
#include <cstdio>
#include <filesystem>

#include "book/book_backup.h"
#include "book/book_merge.h"
#include "cli/cli_session.h"
#include "cli/commands.h"

namespace qz::cli {

namespace fs = std::filesystem;

int cmdBackup(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"--generations"});
    if (!a || a->positional.empty() || a->positional.size() > 2)
        return usage("backup BOOK [FOLDER] [--generations N] [--auto]");
    const fs::path book = a->positional[0];
    unsigned generations = store::kDefaultBackupGenerations;
    if (auto g = a->value("--generations")) {
        auto n = parseIndex(*g);
        if (!n || *n < 1 || *n > store::kMostBackupGenerations)
            return usage("backup BOOK [FOLDER] [--generations 1..99] [--auto]");
        generations = static_cast<unsigned>(*n);
    }
    // Opened first as any command opens it: a Book with an open password
    // asks for it here, and the check lends it to the verification.
    Session s(*a, true);
    if (auto r = s.open(book.string()); !r) {
        if (r.error().code == ErrorCode::Cancelled) return failWith(r.error());
        std::fprintf(stderr, "qzdoc-cli: %s\n", store::msg::kBackupUnverified);
        return failWith(r.error());
    }
    const auto field = s.book->header().openPasswordField();
    const std::vector<std::uint8_t> password(field.begin(), field.end());
    s.book->close();
    store::BackupRequest request{
        .folder = store::backupFolder(book, a->positional.size() > 1 ? a->positional[1] : ""),
        .date = a->has("--auto") ? std::string() : store::backupDate(),
        .generations = generations,
        .openPasswordField = std::span<const std::uint8_t>(password)};
    TerminalProgress bar;
    request.progress = bar.get();
    auto made = store::makeBackup(book, request, s.book->context());
    if (!made) return failWith(made.error());
    writeOut(made->string() + "\n");
    return kOk;
}

int cmdMerge(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"--under"});
    if (!a || a->positional.size() != 2) return usage("merge BOOK OTHER [--under N]");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    std::optional<std::size_t> under;
    if (auto u = a->value("--under")) {
        under = mainDirectory(s, *u);
        if (!under) return kUsage;
    }
    auto editor = s.editor();
    TerminalProgress bar;
    auto merged = store::mergeBook(*s.book, editor, a->positional[1], store::MergeMode::Import,
                                   std::nullopt, bar.get());
    if (!merged) return failWith(merged.error());
    if (under) {
        // The merged top-level Directories become the last children of N,
        // in their order. Each move puts one inside N's sub-tree, which lies
        // before them: the rest shift by nothing, the next one starts right
        // after the one moved.
        auto& m = s.book->tree().main();
        for (std::size_t next = merged->first; next < m.size();) {
            const std::size_t size = m.subtreeEnd(next) - next;
            auto moved = editor.move(next, *under, tree::AttachMode::AddChild);
            if (!moved) return failWith(moved.error());
            next += size;
        }
    }
    std::fprintf(stderr, "qzdoc-cli: %zu Directories merged (%zu new GUIDs)\n", merged->count,
                 merged->newGuids);
    return saveBack(s);
}

}  // namespace qz::cli
