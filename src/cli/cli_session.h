// A command's open Book and the few helpers every command shares.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "book/open_book.h"
#include "cli/cli_support.h"
#include "format/page_kinds.h"
#include "pages/link_files.h"
#include "pages/text_encoding.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "tree/tree_editor.h"

namespace qz::cli {

struct Session {
    CliPrompter prompter;
    std::unique_ptr<store::OpenBook> book;
    tree::TreeSettings settings;

    // `reading`: the command only reads the Book, which is then never
    // written (not even to bring an old format up to date).
    Session(const Args& a, bool reading = false) : prompter(a.has("--yes")) {
        prompter.setVerbose(a.has("--verbose"));
        // A command's session ends with it: nothing to recover, no index backup.
        book = std::make_unique<store::OpenBook>(store::BookContext{.workRoot = workRoot(),
                                                                    .prompter = &prompter,
                                                                    .readOnly = reading,
                                                                    .indexBackup = false,
                                                                    .recoverable = false});
    }
    Status open(const std::string& path) {
        auto r = book->open(path);
        if (r && book->besideWriter())
            std::fprintf(stderr, "qzdoc-cli: %s\n",
                         "文件已被另一个程序打开：读取的是上次保存的内容");
        return r;
    }
    tree::TreeEditor editor() {
        return tree::TreeEditor(book->tree(), settings, prompter, book->state());
    }
};

// The Directory a command's argument names; nullopt (and said) when none.
inline std::optional<std::size_t> namedDirectory(const Session& s, const std::string& word) {
    auto i = parseIndex(word);
    if (!i || !s.book->tree().node(*i)) {
        std::fprintf(stderr, "qzdoc-cli: no Directory %s\n", word.c_str());
        return std::nullopt;
    }
    return i;
}

// The same for a Directory of the main tree: a hidden one is refused (and said).
inline std::optional<std::size_t> mainDirectory(const Session& s, const std::string& word) {
    auto i = namedDirectory(s, word);
    if (i && *i >= s.book->tree().main().size()) {
        std::fprintf(stderr, "qzdoc-cli: Directory %s is hidden\n", word.c_str());
        return std::nullopt;
    }
    return i;
}

// Whether `out` is the open Book's own file (said when it is): a command
// never writes over the Book it reads.
inline bool isTheBook(const Session& s, const std::filesystem::path& out) {
    if (!s.book->holdsFile(out)) return false;
    std::fprintf(stderr, "qzdoc-cli: %s is the Book itself\n", out.c_str());
    return true;
}

// The file a Directory linked to a file shows, looked for where the
// program looks (as written, beside the Book, ...); nullopt when none of
// those places holds it. `target` gets the link as written (UTF-8).
inline std::optional<std::filesystem::path> linkedFile(const Session& s, std::size_t index,
                                                       std::string& target) {
    auto link = s.book->readLinkText(index);
    target = link ? toUtf8(*link) : std::string();
    if (!link || link->empty()) return std::nullopt;
    pages::LinkPlaces places;
    places.bookFolder = s.book->path().parent_path();
    std::error_code ec;
    places.programFolder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    places.workRoot = s.book->context().workRoot;
    return pages::getexistsfile(target, "data", places);
}

// The bytes of Directory `index`'s Page, in pieces: stored in the Book, or
// the file it links to. A link to a missing file or to a web address has
// no bytes to give, and says so.
inline Status readPageBytes(const Session& s, std::size_t index, const store::ByteSink& sink) {
    const auto& r = s.book->tree().node(index)->record;
    if (r.linkType() == 0) {
        auto copied = s.book->copyPage(index, sink);
        if (!copied) return copied.error();
        return Ok{};
    }
    std::string target;
    if (r.linkType() != 1) {
        (void)linkedFile(s, index, target);
        return makeError(ErrorCode::Refused, "Directory " + std::to_string(index) +
                                                 " links to the web address " + target);
    }
    auto file = linkedFile(s, index, target);
    if (!file)
        return makeError(ErrorCode::Missing, "Directory " + std::to_string(index) + " links to " +
                                                 target + ", which is missing");
    return text::readFileInPieces(*file, sink);
}

// Stores `file` as the Page of main-tree Directory `index`. A text file
// goes in GBK, or as UTF-8 where GBK would lose characters (said on
// stderr); never as mojibake.
inline Status storeFilePage(Session& s, std::size_t index, const std::filesystem::path& file) {
    if (store::importForm(file.extension().string()) != store::ImportForm::PlainText)
        return s.book->storePageFile(index, file);
    auto bytes = text::readWholeFile(file, pages::kLargestNormalizedText);
    if (!bytes) return s.book->storePageFile(index, file);  // too large: as it is
    const auto stored = pages::textForStoring(*bytes);
    const std::filesystem::path normalized = s.book->session().folder() / file.filename();
    if (!text::writeFileAtomically(normalized, stored.bytes))
        return makeError(ErrorCode::Write, "cannot write " + normalized.string());
    auto r = s.book->storePageFile(index, normalized);
    std::error_code ec;
    std::filesystem::remove(normalized, ec);
    if (r && stored.utf8)
        std::fprintf(stderr,
                     "qzdoc-cli: %s holds characters GBK lacks (%s): kept as UTF-8, nothing lost\n",
                     file.c_str(), stored.missing.c_str());
    return r;
}

// Saves the Book where it was opened from, with a progress bar.
inline int saveBack(Session& s) {
    TerminalProgress bar;
    auto r = s.book->save(s.book->path(), store::SaveMode::Save, bar.get());
    return r ? kOk : failWith(r.error());
}

inline int usage(const char* text) {
    std::fprintf(stderr, "usage: qzdoc-cli %s\n", text);
    return kUsage;
}

// A web page as a new Directory, taken with the files it uses as `import`
// takes it (what it left out told on stderr); its index, nullopt when it
// was not taken.
std::optional<std::size_t> addWebPage(Session& s, const std::filesystem::path& file,
                                      tree::AddMode mode, std::optional<std::size_t> anchor);
// A web page, taken the same way, as main-tree Directory `index`'s Page;
// false when it was not taken (the old Page stays).
bool putWebPage(Session& s, std::size_t index, const std::filesystem::path& file);

}  // namespace qz::cli
