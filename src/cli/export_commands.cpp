// export: Directory N's Page as a file of its kind, N with its sub-tree as
// folders (--tree), their rich-text Pages as one text file (--text), their
// titles as an outline (--outline).
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/cli_session.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "publish/export_names.h"
#include "publish/export_rules.h"
#include "publish/page_export.h"
#include "publish/tree_export.h"
#include "tree/directory_password.h"

namespace qz::cli {

namespace {

namespace fs = std::filesystem;

// read_symlink fails without throwing because of ec, leaving programFolder as the parent of an
// empty path, which is empty. The book folder is the folder that holds the open Book file.
pages::LinkPlaces linkPlaces(const Session& s) {
    pages::LinkPlaces places;
    places.bookFolder = s.book->path().parent_path();
    std::error_code ec;
    places.programFolder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    places.workRoot = s.book->context().workRoot;
    return places;
}

// A Directory password asked for on the terminal (or a line of stdin).
std::function<bool(std::size_t)> askPasswords(Session& s) {
    // The returned function holds a reference to s, so the Session must outlive it. It is called
    // with the index of the Directory whose password guards the Page. A missing or wrong password
    // prints the "wrong password" message and returns false.
    return [&s](std::size_t protector) {
        const auto* node = s.book->tree().node(protector);
        auto typed = s.prompter.password("qzdoc-cli-" + toUtf8(node->name));
        if (typed && tree::directoryPasswordMatches(s.book->tree(), protector, *typed)) return true;
        std::fprintf(stderr, "qzdoc-cli: %s: 密码错误\n", forTerminal(toUtf8(node->name)).c_str());
        return false;
    };
}

// Only ASCII letters are lowered, so other bytes, such as multibyte characters, pass through
// unchanged.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

int cmdExport(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    // At most one of the three mode flags may be given. With none, a single Page is exported.
    const int modes = a ? a->has("--tree") + a->has("--text") + a->has("--outline") : 0;
    if (!a || a->positional.size() != 3 || modes > 1)
        return usage("export BOOK N OUT [--tree | --text | --outline]");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    // "all" stands for the whole tree where many Directories are exported.
    std::optional<std::size_t> index;
    // "all" is accepted only with one of the mode flags. It leaves index empty, which the snapshot
    // takes as the whole tree.
    if (!(modes == 1 && a->positional[1] == "all")) {
        index = namedDirectory(s, a->positional[1]);
        if (!index) return kUsage;
        if (*index >= s.book->tree().main().size()) {
            std::fprintf(stderr, "qzdoc-cli: Directory %zu is hidden\n", *index);
            return kFailed;
        }
    }
    // A Book that hides exports is refused before any output exists.
    if (publish::exportsHidden(*s.book)) {
        std::fprintf(stderr, "qzdoc-cli: this Book allows no exports\n");
        return kFailed;
    }
    // --tree and --text need mayExportMany, while --outline and a single Page do not.
    if ((a->has("--tree") || a->has("--text")) && !publish::mayExportMany(*s.book)) {
        std::fprintf(stderr, "qzdoc-cli: %s\n", "当前文件要处于可修改模式下才可导出文件!");
        return kFailed;
    }
    const fs::path out = a->positional[2];
    if (isTheBook(s, out)) return kFailed;
    const bool replace = a->has("--yes") || a->has("--force");
    auto refuseExisting = [&]() {
        std::error_code ec;
        // symlink_status makes a dangling symbolic link count as existing too.
        if (replace || !fs::exists(fs::symlink_status(out, ec))) return false;
        std::fprintf(stderr, "qzdoc-cli: %s exists (--yes replaces it)\n", out.c_str());
        return true;
    };

    if (a->has("--outline")) {
        if (refuseExisting()) return kFailed;
        // The outline only needs titles, so the snapshot is given an empty unlock function and no
        // passwords are asked for.
        const std::string text = publish::outlineText(publish::snapshot(*s.book, index, {}));
        auto w = publish::writeWholeFile(out, true, [&](const auto& write) -> Status {
            return write(text) ? Status(Ok{}) : Status(makeError(ErrorCode::Write));
        });
        return w ? kOk : failWith(w.error());
    }
    const auto unlocked = askPasswords(s);
    if (a->has("--text")) {
        if (refuseExisting()) return kFailed;
        TerminalProgress progress;
        auto done =
            publish::exportText(*s.book->reader(), publish::snapshot(*s.book, index, unlocked), out,
                                true, progress.get());
        if (!done) return failWith(done.error());
        if (done->locked)
            std::fprintf(stderr, "qzdoc-cli: %zu locked Pages left out\n", done->locked);
        // Locked Pages left out still make the command fail, even though the text file has been
        // written.
        return done->locked ? kFailed : kOk;
    }
    publish::PageExportOptions options;
    options.linkPlaces = linkPlaces(s);
    if (a->has("--tree")) {
        std::error_code ec;
        // --tree does not use refuseExisting: it exports into OUT whether or not the folder is
        // already there.
        fs::create_directories(out, ec);
        if (!fs::is_directory(out, ec)) {
            std::fprintf(stderr, "qzdoc-cli: cannot make the folder %s\n", out.c_str());
            return kFailed;
        }
        const auto items = publish::snapshot(*s.book, index, unlocked);
        TerminalProgress progress;
        auto done = publish::exportSubtree(*s.book->reader(), items, out, options, progress.get());
        if (!done) return failWith(done.error());
        for (const auto& f : done->failures)
            std::fprintf(stderr, "qzdoc-cli: 目录%zu:%s出错! %s\n", items[f.item].index,
                         forTerminal(toUtf8(items[f.item].name)).c_str(),
                         forTerminal(f.error.message).c_str());
        writeOut(done->shown.string() + "\n");
        return done->failures.empty() ? kOk : kFailed;
    }
    // One Page: OUT names the file; the kind's extension is added unless
    // OUT ends with it.
    options.unlocked = unlocked;
    options.replace = replace;
    std::vector<std::string> refused;
    options.refused = &refused;
    const auto& record = s.book->tree().node(*index)->record;
    const std::string extension = publish::exportExtension(record, publish::RichTextAs::Stored);
    std::string base = out.filename().string();
    // For example, with extension ".txt", OUT "Notes.TXT" gives base "Notes" and the file
    // Notes.txt. An OUT that is exactly ".txt" keeps its name, because base must be longer than
    // the extension.
    if (!extension.empty() && base.size() > extension.size() &&
        lower(base.substr(base.size() - extension.size())) == extension)
        base.resize(base.size() - extension.size());
    const fs::path folder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
    if (isTheBook(s, folder / (base + extension))) return kFailed;
    auto written = publish::exportPage(*s.book, *index, folder, base, options);
    if (!written) {
        // An error with code State is told as the output file already existing. Every other error
        // goes to failWith.
        if (written.error().code == ErrorCode::State)
            std::fprintf(stderr, "qzdoc-cli: %s exists (--yes replaces it)\n",
                         (folder / (base + extension)).c_str());
        else
            return failWith(written.error());
        return kFailed;
    }
    for (const auto& name : refused)
        std::fprintf(stderr, "qzdoc-cli: not exported (its name leads outside the folder): %s\n",
                     forTerminal(toUtf8(name)).c_str());
    writeOut(written->string() + "\n");
    // Files refused because their names lead outside the folder make the exit code kFailed, even
    // though the Page itself was written.
    return refused.empty() ? kOk : kFailed;
}

}  // namespace qz::cli
