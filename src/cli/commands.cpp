/*
 * Carries out the Book commands of qzdoc-cli that make a Book, report on it, edit its Directory
 * tree, save a copy, check it and print a Page's bytes or text. Each command parses argv from
 * index 2, checks how many positional words it got, and opens the Book named by the first one
 * through a Session. The reading commands (info, tree, cat, check, text) build their Session with
 * a second argument of true, and the editing ones do not. An edit goes through s.editor() and is
 * written back only after it has worked, through finish or saveBack. Errors go to stderr and give
 * kUsage or kFailed, while results go to stdout through writeOut.
 */
#include "cli/commands.h"
#include "cli/cli_session.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "book/book_check.h"
#include "book/open_book.h"
#include "cli/cli_support.h"
#include "format/book_writer.h"
#include "format/data_file.h"
#include "format/page_kinds.h"
#include "import/import_sources.h"
#include "import/importer.h"
#include "pages/rtf/rtf_reader.h"
#include "pages/rtf/rtf_text.h"
#include "pages/text_encoding.h"
#include "tree/tree_editor.h"

namespace qz::cli {
namespace {

namespace fs = std::filesystem;
using store::OpenBook;

// Index of a main-tree Directory given on the command line.
std::optional<std::size_t> directoryIndex(const Session& s, const std::string& word) {
    // Only main-tree Directories pass, because hidden ones are numbered after them. For example,
    // with 10 main Directories, "10" is refused even when a hidden Directory 10 exists, and the
    // caller turns the nullopt into kUsage.
    auto i = parseIndex(word);
    if (!i || *i >= s.book->tree().main().size()) {
        std::fprintf(stderr, "qzdoc-cli: no Directory %s (see 'qzdoc-cli tree')\n", word.c_str());
        return std::nullopt;
    }
    return i;
}

// An edit of the tree: saved when it worked, reported when not.
int finish(Session& s, const Status& r) {
    // A failed Status goes to failWith and nothing is saved. A Status that worked leaves the
    // command's exit code to saveBack.
    return r ? saveBack(s) : failWith(r.error());
}

// Where --parent/--before put a new Directory (default: last at the top).
struct Placement {
    // With neither option, mode After and no anchor are passed on unchanged to the editor or the
    // import.
    tree::AddMode mode = tree::AddMode::After;
    std::optional<std::size_t> anchor;
};
// --parent is looked at first, so when both options are given --before is ignored. A bad index has
// already been reported by directoryIndex when nullopt comes back.
std::optional<Placement> placement(const Session& s, const Args& a) {
    Placement p;
    if (auto parent = a.value("--parent")) {
        auto i = directoryIndex(s, *parent);
        if (!i) return std::nullopt;
        p = {tree::AddMode::Child, *i};
    } else if (auto before = a.value("--before")) {
        auto i = directoryIndex(s, *before);
        if (!i) return std::nullopt;
        p = {tree::AddMode::Before, *i};
    }
    return p;
}

// A header with no recognised open mode is shown as "unknown (normal)". The trailing "?" is
// reached only by a value outside the three enumerators.
const char* modeName(std::optional<store::OpenMode> m) {
    if (!m) return "unknown (normal)";
    switch (*m) {
        case store::OpenMode::Normal:
            return "normal";
        case store::OpenMode::ReadOnly:
            return "read-only";
        case store::OpenMode::Browse:
            return "browse";
    }
    return "?";
}

}  // namespace

int cmdNew(int argc, char** argv) {
    // The set passed to parseArgs names the options that take a value. Options left out of it,
    // such as mv's --child, are flags that are only tested with has().
    auto a = parseArgs(argc, argv, 2, {"--mode"});
    if (!a || a->positional.size() != 1) return usage("new BOOK [--mode normal|large|very-large]");
    // Any mode word other than "normal" or "0" goes to cmdNewLarge, which also rejects names it
    // does not know.
    if (auto mode = a->value("--mode"); mode && *mode != "normal" && *mode != "0")
        return cmdNewLarge(*a, *mode);
    const fs::path path = a->positional[0];
    std::error_code ec;
    // An existing path is never overwritten. When the existence test itself fails, ec is set and
    // the command carries on to open the file.
    if (fs::exists(path, ec)) {
        std::fprintf(stderr, "qzdoc-cli: %s exists already\n", path.c_str());
        return kFailed;
    }
    auto file = store::DataFile::open(path, store::DataFile::Mode::ReadWrite);
    if (!file) {
        std::fprintf(stderr, "qzdoc-cli: %s\n", file.error().message.c_str());
        return kFailed;
    }
    // A new Book consists of a fresh header and settings that carry a newly made bookmark file
    // name, written in one writeBook call.
    store::BookSections s;
    s.header = store::BookHeader::makeNew("qzdoc");
    s.settings.setBookmarkFileName(store::newBookmarkFileName());
    auto r = store::writeBook(*file, s);
    if (!r) {
        // The partly written file is removed so that a later `new` on the same path is not refused
        // by the existence check.
        fs::remove(path, ec);
        std::fprintf(stderr, "qzdoc-cli: %s\n", r.error().message.c_str());
        return kFailed;
    }
    return kOk;
}

int cmdInfo(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 1) return usage("info BOOK");
    // All lines are collected into one string and written at the end, so the Book's warnings,
    // printed to stderr just before, never mix into the report.
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    const auto& h = s.book->header();
    const auto& l = s.book->layout();
    std::string out;
    auto line = [&](const char* label, const std::string& value) {
        out += std::string(label) + value + "\n";
    };
    auto num = [](auto v) { return std::to_string(v); };
    line("title:          ", forTerminal(toUtf8(h.title())));
    line("format version: ", forTerminal(h.version()));
    line("author:         ", forTerminal(toUtf8(h.author())));
    line("saved:          ", forTerminal(h.saveDate()));
    line("signature:      ", forTerminal(h.signature()));
    line("open mode:      ", modeName(h.openMode()));
    line("page turning:   ", h.pageTurning() ? "yes" : "no");
    line("data mode:      ", num(unsigned{h.dataModeByte()}));
    line("record size:    ", num(h.recordSize()));
    // The Book's start value is shown as it is, beside the header fields.
    line("start (E):      ", num(s.book->start()));
    // The header's Directory count is printed beside the counts the loaded tree really has, so
    // that a mismatch shows.
    line("directories:    ", num(h.directoryCount()) + " (tree " +
                                 num(s.book->tree().main().size()) + ", hidden " +
                                 num(s.book->tree().hidden().size()) + ")");
    line("book id:        ", forTerminal(s.book->bookId()));
    line("page area:      ", num(l.pageArea.length) + " bytes");
    line("link area:      ", num(l.linkArea.length) + " bytes");
    line("music area:     ", num(l.musicArea.length) + " bytes");
    line("attachments:    ",
         num(l.attachmentIndex.length) + " + " + num(l.attachmentData.length) + " bytes");
    line("summaries:      ", num(l.summaryArea.length) + " bytes");
    // The 2G rule's figure: the fullest file the Book's items lie in, in
    // units of 1,024,000,000 bytes; at most 2.
    {
        const std::uint64_t fullest = s.book->fullestDataFile();
        char figure[32];
        // For example, a fullest data file of 1,536,000,000 bytes prints "1.500 of 2".
        std::snprintf(figure, sizeof figure, "%.3f", static_cast<double>(fullest) / 1024000000.0);
        line("data figure:    ",
             std::string(figure) + " of 2 (" + num(fullest) + " bytes in the fullest data file)");
    }
    for (const auto& w : s.book->warnings()) std::fprintf(stderr, "warning: %s\n", w.c_str());
    writeOut(out);
    return kOk;
}

int cmdTree(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 1) return usage("tree BOOK");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    const auto& t = s.book->tree();
    // Main and hidden Directories share one index space up to absoluteCount. Each row shows the
    // index right-aligned in six columns, then two spaces per depth level, then the name.
    for (std::size_t i = 0; i < t.absoluteCount(); ++i) {
        const auto* n = t.node(i);
        char number[24];
        std::snprintf(number, sizeof number, "%6zu  ", i);
        std::string row = number + std::string(static_cast<std::size_t>(n->depth) * 2, ' ') +
                          forTerminal(toUtf8(n->name)) +
                          (i >= t.main().size() ? "  (hidden)" : "") + "\n";
        // Listing stops at the first failed write, for example a closed pipe, and the command
        // still returns kOk.
        if (!writeOut(row)) break;
    }
    return kOk;
}

int cmdAdd(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"--parent", "--before", "--title"});
    if (!a || a->positional.size() != 2)
        return usage("add BOOK FILE [--parent N | --before N] [--title T]");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    // The placement is checked before the file, so a bad --parent or --before is a usage error
    // even when FILE is missing.
    auto where = placement(s, *a);
    if (!where) return kUsage;
    const fs::path file = a->positional[1];
    std::error_code ec;
    // Only a regular file is accepted, so a folder or a missing path is refused here.
    if (!fs::is_regular_file(file, ec)) {
        std::fprintf(stderr, "qzdoc-cli: no file %s\n", file.c_str());
        return kFailed;
    }
    tree::NewDirectory wanted;
    wanted.source = file;
    if (auto title = a->value("--title")) {
        // Titles are stored in GBK. A title that cannot be converted ends the command before any
        // edit is made.
        auto g = toGbk(*title);
        if (!g) return kFailed;
        wanted.name = *g;
    }
    // A web page comes with the pictures and files it uses, as an import
    // takes it.
    std::size_t index = 0;
    // A web page goes through the import path, which names the Directory by its file name, so a
    // --title is applied afterwards as a rename.
    if (store::importForm(file.extension().string()) == store::ImportForm::WebPage) {
        auto taken = addWebPage(s, file, where->mode, where->anchor);
        if (!taken) return kFailed;
        index = *taken;
        if (wanted.name)
            if (auto r = s.editor().rename(index, *wanted.name); !r) return failWith(r.error());
    } else {
        // The Directory is added first and its Page stored second. If storing fails, the command
        // returns before saveBack, so nothing is written to the Book.
        auto added = s.editor().add(where->mode, where->anchor, wanted);
        if (!added) return failWith(added.error());
        index = *added;
        if (auto r = storeFilePage(s, index, file); !r) return failWith(r.error());
    }
    if (int rc = saveBack(s); rc != kOk) return rc;
    // The new Directory's index is printed only after the Book has been saved.
    writeOut(std::to_string(index) + "\n");
    return kOk;
}

int cmdMkdir(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"--parent", "--before", "--title"});
    if (!a || a->positional.size() != 1 || !a->value("--title"))
        return usage("mkdir BOOK --title T [--parent N | --before N]");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto where = placement(s, *a);
    if (!where) return kUsage;
    auto title = toGbk(*a->value("--title"));
    if (!title) return kFailed;
    // Only a name is given and no source, so the new Directory has no Page.
    auto added = s.editor().add(where->mode, where->anchor, {.name = *title});
    if (!added) return failWith(added.error());
    if (int rc = saveBack(s); rc != kOk) return rc;
    writeOut(std::to_string(*added) + "\n");
    return kOk;
}

int cmdMove(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    // The three placement options are flags, so TARGET is positional. For example, "mv BOOK 4
    // --before 1" gives positional {BOOK, 4, 1}, while --end takes just BOOK and N. Exactly one
    // flag must be present.
    const bool child = a && a->has("--child"), before = a && a->has("--before"),
               toEnd = a && a->has("--end");
    if (!a || child + before + toEnd != 1 || a->positional.size() != (toEnd ? 2u : 3u))
        return usage("mv BOOK N (--child TARGET | --before TARGET | --end)");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto node = directoryIndex(s, a->positional[1]);
    if (!node) return kUsage;
    std::size_t target = 0;
    if (!toEnd) {
        auto t = directoryIndex(s, a->positional[2]);
        if (!t) return kUsage;
        target = *t;
    }
    // Moving a Directory into itself or before itself is refused here, before the editor is asked.
    if (!toEnd && target == *node) {
        std::fprintf(stderr, "qzdoc-cli: Directory %zu cannot move %s itself\n", *node,
                     child ? "into" : "before");
        return kFailed;
    }
    // With --end, target stays 0 and the mode is Add.
    auto mode = child ? tree::AttachMode::AddChild
                      : (before ? tree::AttachMode::Insert : tree::AttachMode::Add);
    return finish(s, s.editor().move(*node, target, mode));
}

int cmdRemove(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 2) return usage("rm BOOK N");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto node = directoryIndex(s, a->positional[1]);
    if (!node) return kUsage;
    return finish(s, s.editor().remove(*node));
}

int cmdRename(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 3) return usage("rename BOOK N TITLE");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto node = directoryIndex(s, a->positional[1]);
    if (!node) return kUsage;
    auto title = toGbk(a->positional[2]);
    if (!title) return kFailed;
    return finish(s, s.editor().rename(*node, *title));
}

int cmdCat(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {"-o"});
    if (!a || a->positional.size() != 2) return usage("cat BOOK N [-o OUT]");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto i = parseIndex(a->positional[1]);
    // Unlike the editing commands, cat accepts hidden Directories too: any index below
    // absoluteCount.
    if (!i || *i >= s.book->tree().absoluteCount()) {
        std::fprintf(stderr, "qzdoc-cli: no Directory %s\n", a->positional[1].c_str());
        return kUsage;
    }
    if (auto out = a->value("-o")) {
        // isTheBook refuses an output path that is the open Book itself.
        if (isTheBook(s, *out)) return kFailed;
        // The Page's bytes are streamed piece by piece into writeStreamAtomically instead of being
        // held whole in memory.
        auto written = text::writeStreamAtomically(
            *out,
            [&](const text::ChunkWriter& write) -> Status { return readPageBytes(s, *i, write); });
        return written ? kOk : failWith(written.error());
    }
    // Without -o, raw bytes go to stdout. Each piece's callback returns writeOut's result, and
    // false from the callback stops the reading, as the detector pass in cmdText relies on.
    auto r = readPageBytes(s, *i, [](std::span<const std::uint8_t> piece) {
        return writeOut({reinterpret_cast<const char*>(piece.data()), piece.size()});
    });
    return r ? kOk : failWith(r.error());
}

int cmdSave(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 2) return usage("save BOOK OUT");
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    TerminalProgress bar;
    // The open Book is written to OUT in SaveAs mode, with a terminal progress bar.
    auto r = s.book->save(a->positional[1], store::SaveMode::SaveAs, bar.get());
    return r ? kOk : failWith(r.error());
}

int cmdCheck(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 1) return usage("check BOOK");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    // Every stored item must be readable where its record says it is, and
    // every stream must decode to its end with its checksum right. The
    // Directories are decoded on every core; their reports come in order.
    std::size_t damagedDirectories = 0;
    std::optional<std::size_t> lastDamaged;
    const auto& t = s.book->tree();
    const std::size_t bad =
        store::checkDirectories(*s.book, 0, [&](std::size_t i, std::string_view what) {
            std::fprintf(stderr, "Directory %zu (%s): %.*s\n", i,
                         forTerminal(toUtf8(t.node(i)->name)).c_str(),
                         static_cast<int>(what.size()), what.data());
            if (lastDamaged != i) ++damagedDirectories;
            lastDamaged = i;
        });
    for (const auto& w : s.book->warnings()) std::fprintf(stderr, "warning: %s\n", w.c_str());
    // A linked file lies outside the Book: its absence is no damage to the
    // Book, but the Directory shows nothing until it is back.
    std::size_t missingLinks = 0;
    for (std::size_t i = 0; i < t.absoluteCount(); ++i) {
        // A linkType of 1 marks a Directory whose Page is a linked file. When linkedFile fails, it
        // has put the path it looked for into target.
        if (t.node(i)->record.linkType() != 1) continue;
        std::string target;
        if (linkedFile(s, i, target)) continue;
        ++missingLinks;
        std::fprintf(stderr, "warning: Directory %zu (%s): the linked file %s is missing\n", i,
                     forTerminal(toUtf8(t.node(i)->name)).c_str(), forTerminal(target).c_str());
    }
    // Only damaged items make check fail. Missing linked files are warned about and counted in the
    // "ok" line.
    if (bad) {
        std::fprintf(stderr, "qzdoc-cli: %zu damaged items in %zu of %zu Directories\n", bad,
                     damagedDirectories, t.absoluteCount());
        return kFailed;
    }
    writeOut("ok: " + std::to_string(t.absoluteCount()) + " Directories, format " +
             s.book->header().version() +
             (missingLinks ? ", " + std::to_string(missingLinks) + " linked files missing" : "") +
             "\n");
    return kOk;
}

int cmdText(int argc, char** argv) {
    auto a = parseArgs(argc, argv, 2, {});
    if (!a || a->positional.size() != 2) return usage("text BOOK N");
    Session s(*a, true);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());
    auto i = parseIndex(a->positional[1]);
    if (!i || *i >= s.book->tree().absoluteCount()) {
        std::fprintf(stderr, "qzdoc-cli: no Directory %s\n", a->positional[1].c_str());
        return kUsage;
    }
    const auto& r = s.book->tree().node(*i)->record;
    // Only content kinds whose reader is RichText have a text form. An unknown kind gives a null
    // pointer and is refused the same way.
    const store::PageKind* kind = store::pageKind(r.istxt());
    if (!kind || kind->reader != store::TextReader::RichText) {
        std::fprintf(stderr,
                     "qzdoc-cli: Directory %zu is of content kind %u, which has no text yet\n", *i,
                     r.istxt());
        return kFailed;
    }
    // A plain-text Page (or linked text file) in the encoding its file had.
    std::string target;
    // A linked Page is plain text when its file's extension is a plain-text import form. The
    // resolved path is used, or the target string when the file is missing. A stored Page is plain
    // text when lks() is -1.
    const bool plain = r.linkType() == 1
                           ? store::importForm(linkedFile(s, *i, target)
                                                   .value_or(std::filesystem::path(target))
                                                   .extension()
                                                   .string()) == store::ImportForm::PlainText
                           : r.lks() == -1;
    // last starts as a newline, so empty output gets no added newline, while text not ending in
    // one gets a final newline.
    char last = '\n';
    auto emit = [&](std::string_view utf8) {
        if (!utf8.empty()) last = utf8.back();
        return writeOut(utf8);
    };
    if (plain) {
        // Read twice, in pieces: once to tell the encoding, once to convert,
        // so that a Page of any size takes constant memory.
        pages::EncodingDetector detector;
        // Returning false once the detector has decided stops the first pass early.
        auto looked = readPageBytes(s, *i, [&](std::span<const std::uint8_t> p) {
            detector.feed({reinterpret_cast<const char*>(p.data()), p.size()});
            return !detector.decided();  // the rest cannot change it
        });
        // Stopping early makes readPageBytes report a failure, so its error counts only while the
        // detector is still undecided.
        if (!looked && !detector.decided()) return failWith(looked.error());
        // Bytes that look like RTF fall through to the rich-text route below, even when the Page
        // counts as plain text.
        if (!pages::rtf::looksLikeRtf(detector.head())) {
            // The second pass converts with the detected encoding, streaming each piece to stdout
            // as it is decoded.
            pages::Utf8Decoder decoder(detector.result());
            auto r2 = readPageBytes(s, *i, [&](std::span<const std::uint8_t> p) {
                return emit(decoder.feed({reinterpret_cast<const char*>(p.data()), p.size()}));
            });
            if (!r2) return failWith(r2.error());
            // finish() emits whatever the decoder still holds after the last piece.
            emit(decoder.finish());
            if (last != '\n') writeOut("\n");
            return kOk;
        }
    }
    // Rich text is converted as a whole document.
    std::string bytes;
    // The rich-text route reads the whole Page into memory, unlike the two-pass plain-text route.
    auto read = readPageBytes(s, *i, [&](std::span<const std::uint8_t> p) {
        bytes.append(reinterpret_cast<const char*>(p.data()), p.size());
        return true;
    });
    if (!read) return failWith(read.error());
    // plain tells the conversion whether these bytes came from a plain-text Page whose head looked
    // like RTF.
    emit(pages::pageTextUtf8(bytes, plain));
    if (last != '\n') writeOut("\n");
    return kOk;
}

}  // namespace qz::cli
