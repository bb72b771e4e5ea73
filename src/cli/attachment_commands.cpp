// attach, attachments, detach: a Directory's Attachments from the command
// line, through the same store as the program's attachment panel; and
// password, which changes a Book's open or edit password.
#include <filesystem>

#include "book/attachments.h"
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "text/gbk_codec.h"

namespace qz::cli {

namespace fs = std::filesystem;

// The words are BOOK, N and one or more files. Every file is checked as a regular file before the
// store is touched, so one bad name fails the command with nothing imported.
int cmdAttach(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() < 3) return usage("attach BOOK N FILE...");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto i = namedDirectory(s, a->positional[1]);
    if (!i) return kUsage;
    std::vector<fs::path> files;
    for (std::size_t k = 2; k < a->positional.size(); ++k) {
        std::error_code ec;
        if (!fs::is_regular_file(a->positional[k], ec)) {
            std::fprintf(stderr, "qzdoc-cli: no file %s\n", a->positional[k].c_str());
            return kFailed;
        }
        files.emplace_back(a->positional[k]);
    }
    // Files the store could not take come back in notStored rather than failing the call; only an
    // error from import itself ends the command here.
    store::Attachments attachments(*s.book, s.prompter);
    auto report = attachments.import(*i, files);
    if (!report) return failWith(report.error());
    for (const auto& f : report->notStored)
        std::fprintf(stderr, "qzdoc-cli: not attached: %s\n", f.c_str());
    // When nothing was stored the Book is not saved at all.
    if (report->stored == 0) {
        std::fprintf(stderr, "qzdoc-cli: nothing was attached\n");
        return kFailed;
    }
    if (int rc = saveBack(s); rc != kOk) return rc;
    writeOut(std::to_string(report->stored) + " attached\n");
    // The Book is saved whenever at least one file went in. With three files and two stored, "2
    // attached" is printed and the exit is still kFailed.
    return report->stored == files.size() ? kOk : kFailed;
}

int cmdAttachments(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 2) return usage("attachments BOOK N");
    // Listing only reads, so the session is read-only and the Book is never written.
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto i = namedDirectory(s, a->positional[1]);
    if (!i) return kUsage;
    store::Attachments attachments(*s.book, s.prompter);
    auto list = attachments.list(*i);
    if (!list) return failWith(list.error());
    // Position (from 1, as the panel numbers them), size in KB, name.
    for (std::size_t k = 0; k < list->size(); ++k) {
        const auto& e = (*list)[k];
        // writeOut returns false once standard output has failed, and the loop stops instead of
        // writing into a broken pipe; the failure stays recorded in writeOut's state.
        if (!writeOut(std::to_string(k + 1) + "\t" + std::to_string(e.shownKb()) + " KB\t" +
                      forTerminal(toUtf8(e.name())) + "\n"))
            break;
    }
    return kOk;
}

int cmdDetach(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"-o"});
    if (!a || a->positional.size() != 3) return usage("detach BOOK N POS [-o FILE | --yes]");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto i = namedDirectory(s, a->positional[1]);
    if (!i) return kUsage;
    // The position is parsed here but checked only once the list is known. A non-number and a
    // position out of range then get the same message and exit 1.
    auto position = parseIndex(a->positional[2]);
    store::Attachments attachments(*s.book, s.prompter);
    auto list = attachments.list(*i);
    if (!list) return failWith(list.error());
    // Positions count from 1. With four Attachments, POS 4 takes entry 3, while 0 and 5 are
    // refused.
    if (!position || *position == 0 || *position > list->size()) {
        std::fprintf(stderr, "qzdoc-cli: Directory %zu has no Attachment %s\n", *i,
                     a->positional[2].c_str());
        return kFailed;  // a well-formed request the Book cannot answer
    }
    const auto& entry = (*list)[*position - 1];
    // Without -o: the Attachment's own name, made a plain file name, here.
    // That name comes from the Book: a file it names is never replaced
    // unless the user says so.
    const fs::path out =
        a->value("-o") ? fs::path(*a->value("-o")) : store::Attachments::openedPath(entry, ".");
    std::error_code ec;
    // This check runs only when the name comes from the Book and no --yes was given; an explicit
    // -o is written as named. symlink_status makes a dangling symlink at that name count as
    // existing too.
    if (!a->value("-o") && !a->has("--yes") && fs::exists(fs::symlink_status(out, ec))) {
        std::fprintf(stderr,
                     "qzdoc-cli: %s exists already: name the output with -o, or pass --yes\n",
                     forTerminal(out.string()).c_str());
        return kFailed;
    }
    // This guard holds for both an -o path and a name from the Book.
    if (isTheBook(s, out)) return kFailed;
    auto written = attachments.extract(*i, entry, out);
    if (!written) return failWith(written.error());
    writeOut(out.string() + "\n");
    return kOk;
}

// Exactly one of --open and --edit is required. Comparing edit with has("--open") catches both
// given (true == true) and neither given (false == false).
int cmdPassword(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    const bool edit = a && a->has("--edit");
    if (!a || a->positional.size() != 1 || edit == a->has("--open"))
        return usage("password BOOK (--open | --edit)   (old, new, new again: typed or on stdin)");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    std::string typed[3];
    const char* asked[3] = {"输入旧密码：", "输入新密码：", "确认新密码："};
    // All three lines are asked before anything changes. End of input on any of them gives
    // Cancelled, and all three go to changePassword as typed.
    for (int k = 0; k < 3; ++k) {
        auto line = s.prompter.password(asked[k]);
        if (!line) return failWith(makeError(ErrorCode::Cancelled, "no password was given"));
        typed[k] = *line;
    }
    auto r = s.book->changePassword(edit ? store::BookPassword::Edit : store::BookPassword::Open,
                                    typed[0], typed[1], typed[2]);
    return r ? kOk : failWith(r.error());
}

}  // namespace qz::cli
