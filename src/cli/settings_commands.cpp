// qzdoc-cli settings: what a Book tells its readers (title and tip, open
// mode, about information) and its e-book information, shown and set.
#include <cstdio>
#include <string>

#include "book/book_settings_files.h"
#include "book/ebook_info.h"
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "format/book_settings.h"
#include "text/ini_file.h"

namespace qz::cli {

namespace fs = std::filesystem;

namespace {

// The about box's values: option, key in the Book settings file, label.
struct AboutOption {
    const char* option;
    const char* key;
    const char* label;
};
// Each label is padded to the width of "title:          " so that show() lines its values up. The
// key names the entry in the wsabout section of the Book settings file, which show() reads and
// cmdSettings writes.
constexpr AboutOption kAbout[] = {
    {"--book-name", "bookname", "about name:     "},  {"--author", "markname", "about author:   "},
    {"--contact", "telqq", "about contact:  "},       {"--web", "web", "about web:      "},
    {"--copyright", "copyright", "about (c):      "},
};

// An empty optional and Normal both print as normal. Only ReadOnly prints read-only, a mode that
// cmdSettings can show but not set.
const char* modeWord(std::optional<store::OpenMode> m) {
    if (m == store::OpenMode::Browse) return "browse";
    if (m == store::OpenMode::ReadOnly) return "read-only";
    return "normal";
}

std::string show(Session& s) {
    std::string out;
    // Every value is held in GBK, so it is turned into UTF-8 and then made fit for the terminal
    // before it is printed.
    auto line = [&](const std::string& label, const std::string& gbk) {
        out += label + forTerminal(toUtf8(gbk)) + "\n";
    };
    const auto t = store::bookTitle(s.book->settings());
    line("title:          ", t.title);
    line("tip:            ", t.tip);
    out += std::string("open mode:      ") + modeWord(s.book->header().openMode()) + "\n";
    const fs::path session = s.book->session().folder();
    const fs::path ini = store::bookSettingsFile(session);
    for (const auto& a : kAbout) line(a.label, text::iniReadString(ini, "wsabout", a.key, ""));
    // The e-book lines appear only when readEbookInfo finds information; its values are matched to
    // kEbookFields by position.
    if (auto info = store::readEbookInfo(session))
        for (std::size_t i = 0; i < store::kEbookFields.size(); ++i)
            line("ebook " + std::string(store::kEbookFields[i].key) + ": ", info->values[i]);
    return out;
}

}  // namespace

int cmdSettings(int argc, char** argv) {
    constexpr const char* kUsageText =
        "settings BOOK [--title T] [--tip T] [--mode normal|browse] [--book-name T] [--author T]\n"
        "         [--contact T] [--web T] [--copyright T] [--eif-import FILE] [--eif-export FILE]";
    auto a = parseArgs(argc, argv, 2,
                       {"--title", "--tip", "--mode", "--book-name", "--author", "--contact",
                        "--web", "--copyright", "--eif-import", "--eif-export"});
    // A failed parse, or any count of positionals other than one (the BOOK), prints the usage
    // text.
    if (!a || a->positional.size() != 1) return usage(kUsageText);
    std::optional<store::OpenMode> mode;
    // Only normal and browse are accepted. Any other word, read-only included, ends in the usage
    // text.
    if (auto m = a->value("--mode")) {
        if (*m == "normal")
            mode = store::OpenMode::Normal;
        else if (*m == "browse")
            mode = store::OpenMode::Browse;
        else
            return usage(kUsageText);
    }
    // --eif-export is left out because it only reads, so an export-only run still counts as making
    // no change.
    bool changes = mode || a->has("--title") || a->has("--tip") || a->has("--eif-import");
    for (const auto& o : kAbout) changes = changes || a->has(o.option);
    // The second argument is true exactly when no option asks for a change.
    Session s(*a, !changes);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    if (auto taken = s.book->takeBookSettings(); !taken) return failWith(taken.error());
    const fs::path session = s.book->session().folder();

    if (changes) {
        auto t = store::bookTitle(s.book->settings());
        // When the option is absent, this leaves into untouched and returns true. When the value
        // cannot be converted to GBK, it also leaves into untouched but returns false, which ends
        // the run with kFailed.
        auto gbkOf = [&](const char* option, std::string& into) {
            auto v = a->value(option);
            if (!v) return true;
            auto gbk = toGbk(*v);
            if (gbk) into = *gbk;
            return gbk.has_value();
        };
        if (!gbkOf("--title", t.title) || !gbkOf("--tip", t.tip)) return kFailed;
        // The title and tip are written back even when neither option was given; they then hold
        // the values just read.
        store::setBookTitle(s.book->settings(), t.title, t.tip);
        // The mode is set only when it differs from the one in the header.
        if (mode && s.book->header().openMode() != mode) s.book->header().setOpenMode(*mode);
        // Each about option is written to the settings file as soon as it is converted, so a
        // failure on a later option leaves the earlier ones written.
        for (const auto& o : kAbout) {
            std::string value;
            if (!a->has(o.option)) continue;
            if (!gbkOf(o.option, value)) return kFailed;
            if (!text::iniWriteString(store::bookSettingsFile(session), "wsabout", o.key, value))
                return failWith(makeError(ErrorCode::Write, "cannot write the about information"));
        }
        if (auto eif = a->value("--eif-import"))
            if (auto in = store::importEbookInfo(session, *eif); !in) return failWith(in.error());
        s.book->state().mark();
        if (int rc = saveBack(s); rc != kOk) return rc;
    }
    // The export runs after any save, and also in runs that change nothing.
    if (auto eif = a->value("--eif-export"))
        if (auto out = store::exportEbookInfo(session, *eif); !out) return failWith(out.error());
    // The listing is printed last, so it shows the values as they stand after the changes.
    writeOut(show(s));
    return kOk;
}

}  // namespace qz::cli
