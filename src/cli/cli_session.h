// A command's open Book and the few helpers every command shares.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "book/open_book.h"
#include "cli/cli_support.h"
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
                                                                    .indexBackup = false});
    }
    Status open(const std::string& path) { return book->open(path); }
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

}  // namespace qz::cli
