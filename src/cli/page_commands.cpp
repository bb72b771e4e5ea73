// Pages as the viewer gets them: `show` prints the display plan of a
// Directory's Page, `extract` writes the Page to a file; `put` replaces it.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_session.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "format/page_kinds.h"
#include "pages/edit_rules.h"
#include "pages/page_plan.h"
#include "pages/rtf/rtf_reader.h"
#include "pages/rtf/rtf_text.h"
#include "pages/text_encoding.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::cli {

namespace {

const char* sourceName(pages::PageSource s) {
    switch (s) {
        case pages::PageSource::Stored:
            return "stored in the Book";
        case pages::PageSource::LinkedFile:
            return "linked outside file";
        case pages::PageSource::WebAddress:
            return "web address";
        case pages::PageSource::None:
            return "none";
    }
    return "";
}

// The Directory (absolute index) a command names, told on stderr when none.

}  // namespace

int cmdShow(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 2) return usage("show BOOK N");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto i = namedDirectory(s, a->positional[1]);
    if (!i) return kUsage;
    const auto* node = s.book->tree().node(*i);
    pages::TempNames names;
    const auto plan =
        pages::planPage(node->record, *i, names, "hhnnsszz", "a kind of a newer version");
    // Values from the Book are made safe for a terminal; the lines are ours.
    std::string out;
    auto line = [&](const char* label, const std::string& value) {
        out += std::string(label) + forTerminal(value) + "\n";
    };
    line("kind: ", std::to_string(plan.kind));
    line("surface: ",
         std::string(pages::surfaceName(plan.surface)) +
             (pages::pictureInWrapper(node->record) ? " (through its wrapper page, in the web view)"
                                                    : ""));
    line("source: ", sourceName(plan.source));
    if (!plan.fileName.empty()) line("work file: ", plan.fileName);
    if (plan.source == pages::PageSource::LinkedFile ||
        plan.source == pages::PageSource::WebAddress)
        if (auto link = s.book->readLinkText(*i)) line("link: ", toUtf8(*link));
    if (plan.source == pages::PageSource::Stored)
        if (auto size = s.book->pageSize(*i)) line("size: ", std::to_string(*size));
    if (!plan.message.empty()) line("message: ", plan.message);
    writeOut(out);
    return kOk;
}

int cmdExtract(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 3) return usage("extract BOOK N OUT");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto i = namedDirectory(s, a->positional[1]);
    if (!i) return kUsage;
    const auto* node = s.book->tree().node(*i);
    const std::filesystem::path out = a->positional[2];
    if (isTheBook(s, out)) return kFailed;
    if (node->record.linkType() != 0) {
        std::fprintf(stderr, "qzdoc-cli: Directory %zu links to its Page; nothing is stored\n", *i);
        return kFailed;
    }
    // A web Page is a page with its side folder: OUT is the folder they go to.
    if (store::storedAsPackedFolder(node->record.istxt())) {
        // A failed extraction leaves nothing of its own behind: what was
        // in OUT before stays, what it added goes.
        namespace fs = std::filesystem;
        std::error_code ec;
        const bool existed = fs::exists(fs::symlink_status(out, ec));
        std::set<fs::path> before;
        if (existed && fs::is_directory(fs::symlink_status(out, ec)))
            for (const auto& e : fs::recursive_directory_iterator(out, ec)) before.insert(e.path());
        std::vector<std::string> refused;
        auto page = s.book->unpackWebPage(node->record, out, &refused);
        if (!page) {
            if (!existed) {
                fs::remove_all(out, ec);
            } else {
                std::vector<fs::path> added;
                for (const auto& e : fs::recursive_directory_iterator(out, ec))
                    if (!before.count(e.path())) added.push_back(e.path());
                // Deepest first, so that folders are empty when their turn comes.
                for (auto it = added.rbegin(); it != added.rend(); ++it) fs::remove_all(*it, ec);
            }
            return failWith(page.error());
        }
        for (const auto& name : refused)
            std::fprintf(stderr, "qzdoc-cli: not extracted (its name leads outside %s): %s\n",
                         out.c_str(), forTerminal(toUtf8(name)).c_str());
        writeOut(page->string() + "\n");
        return refused.empty() ? kOk : kFailed;
    }
    auto written = s.book->copyPageToFile(*i, out);
    return written ? kOk : failWith(written.error());
}

}  // namespace qz::cli

namespace qz::cli {

// put: a file becomes Directory N's Page: a web page with the files it
// uses, rich text through the editor's store, text in GBK (or UTF-8 where
// GBK lacks characters), any other file as it is.
int cmdPut(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 3) return usage("put BOOK N FILE");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto index = mainDirectory(s, a->positional[1]);
    if (!index) return kFailed;
    const std::filesystem::path file = a->positional[2];
    // A FIFO or a device would block or never end: only files are Pages.
    std::error_code ec;
    const auto type = std::filesystem::status(file, ec).type();
    if (type != std::filesystem::file_type::regular) {
        std::fprintf(stderr,
                     type == std::filesystem::file_type::not_found
                         ? "qzdoc-cli: no file %s\n"
                         : "qzdoc-cli: %s is not a regular file\n",
                     file.c_str());
        return kFailed;
    }
    std::optional<store::RichTextPage> page;
    // Only rich text is read here; other files are copied in pieces.
    if (store::importForm(file.extension().string()) == store::ImportForm::RichText) {
        auto bytes = text::readWholeFile(file, store::kMaxBookData);
        if (!bytes) {
            std::fprintf(stderr, "qzdoc-cli: cannot read %s\n", file.c_str());
            return kFailed;
        }
        if (pages::rtf::looksLikeRtf(*bytes)) {
            page.emplace();
            page->content = std::move(*bytes);
            page->text = pages::rtf::rtfToPlainText(page->content);
        }
    }
    if (store::importForm(file.extension().string()) == store::ImportForm::WebPage) {
        // With the pictures and files it uses, as import and add take it.
        if (!putWebPage(s, *index, file)) return kFailed;
    } else if (page) {
        auto stored = s.book->storeRichTextPage(*index, *page);
        if (!stored) return failWith(stored.error());
        if (!*stored) {
            std::fprintf(stderr, "qzdoc-cli: Directory %zu links to a file or address\n", *index);
            return kFailed;
        }
    } else if (auto r = storeFilePage(s, *index, file); !r) {
        return failWith(r.error());
    }
    return saveBack(s);
}

int cmdLinks(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 2) return usage("links BOOK N");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto i = namedDirectory(s, a->positional[1]);
    if (!i) return kUsage;
    auto data = s.book->readPageLinkData(*i);
    if (!data) return failWith(data.error());
    // The linked words and where they lead, one link a line.
    for (const auto& link : pages::richLinks(*data))
        if (!writeOut(forTerminal(toUtf8(link.words)) + "\t" + forTerminal(toUtf8(link.target)) +
                      "\n"))
            break;
    return kOk;
}

int cmdLink(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || (a->positional.size() != 3 && a->positional.size() != 4))
        return usage("link BOOK N WORDS [TARGET]");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto index = namedDirectory(s, a->positional[1]);
    if (!index) return kFailed;
    const auto words = text::utf8ToGbk(a->positional[2]);
    const auto target = text::utf8ToGbk(a->positional.size() == 4 ? a->positional[3] : "");
    if (!words.ok || !target.ok) {
        std::fprintf(stderr, "qzdoc-cli: the words or the target do not fit in GBK\n");
        return kFailed;
    }
    switch (pages::richLinkProblem(words.text, target.text)) {
        case pages::RichLinkProblem::None:
            break;
        case pages::RichLinkProblem::TargetTooLong:
            std::fprintf(stderr, "qzdoc-cli: a link target holds at most %zu bytes\n",
                         pages::kLongestLinkTarget);
            return kFailed;
        case pages::RichLinkProblem::BadWords:
            std::fprintf(stderr, "qzdoc-cli: linked words cannot be empty or hold \"!@\"\n");
            return kFailed;
    }
    // The Page is stored again as it is, with the new link data.
    auto bytes = *index < s.book->tree().main().size()
                     ? s.book->readPage(*index)
                     : Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{});
    if (!bytes) return failWith(bytes.error());
    store::RichTextPage page;
    page.content.assign(bytes->begin(), bytes->end());
    if (!pages::rtf::looksLikeRtf(page.content)) {
        std::fprintf(stderr, "qzdoc-cli: Directory %zu has no rich-text Page\n", *index);
        return kFailed;
    }
    page.text = pages::rtf::rtfToPlainText(page.content);
    auto old = s.book->readPageLinkData(*index);
    if (!old) return failWith(old.error());
    page.linkData = pages::setRichLink(*old, words.text, target.text);
    auto stored = s.book->storeRichTextPage(*index, page);
    if (!stored) return failWith(stored.error());
    if (!*stored) {
        std::fprintf(stderr, "qzdoc-cli: Directory %zu links to a file or address\n", *index);
        return kFailed;
    }
    return saveBack(s);
}

}  // namespace qz::cli
