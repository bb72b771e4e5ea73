// Builds Books for tests through the same operations the program uses.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "book/open_book.h"
#include "common/byte_io.h"
#include "format/book_file.h"
#include "format/data_file.h"
#include "support/bytes.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include "tree/tree_editor.h"

namespace qz::test {

struct BookFixture {
    TempDir dir;
    ScriptedPrompter prompter;
    tree::TreeSettings settings;

    std::unique_ptr<store::OpenBook> makeBook() {
        return std::make_unique<store::OpenBook>(
            store::BookContext{dir / "work", &prompter, "qzdoc"});
    }

    // Adds a Directory (last at the top level, or as child of `parent`)
    // whose Page is a file of `bytes` named `name`; returns its index.
    std::size_t addPage(store::OpenBook& book, const std::string& name, const Bytes& bytes,
                        long parent = -1) {
        auto file = dir / ("src-" + name);
        writeFile(file, std::string(bytes.begin(), bytes.end()));
        auto& state = book.state();
        tree::TreeEditor editor(book.tree(), settings, prompter, state);
        book.tree().setCurrent(parent);
        auto at = editor.addtreeml(parent < 0 ? tree::AddMode::After : tree::AddMode::Child,
                                   {.source = file});
        EXPECT_TRUE(at.ok());
        auto stored = book.storePageFile(*at, file);
        EXPECT_TRUE(stored.ok()) << (stored.ok() ? "" : stored.error().message);
        return *at;
    }

    // The main tree's Pages are exactly `pages`, in order.
    static void expectPages(store::OpenBook& book, const std::vector<Bytes>& pages) {
        ASSERT_EQ(book.tree().main().size(), pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            auto p = book.readPage(i);
            ASSERT_TRUE(p.ok()) << i << ": " << p.error().message;
            EXPECT_EQ(*p, pages[i]) << i;
        }
    }

    // Rewrites the header with `change` applied, keeping both checksums valid.
    static void rewriteHeader(const std::filesystem::path& p,
                              const std::function<void(store::BookHeader&)>& change) {
        auto f = store::DataFile::open(p, store::DataFile::Mode::ReadWrite);
        store::BookHeader h = *store::readHeader(*f, 0);
        change(h);
        h.updateHeaderChecksum();
        ASSERT_TRUE(f->writeAt(0, h.bytes()));
        std::array<std::uint8_t, 4> sum{};
        writeLE<std::uint32_t>(sum, 0, store::computeBookChecksum(*f, 0, f->size()));
        ASSERT_TRUE(f->writeAt(228, sum));
    }

    // A saved Book at `path` with Pages of several kinds; returns their bytes
    // in tree order.
    std::vector<Bytes> makeSavedBook(const std::filesystem::path& path) {
        auto book = makeBook();
        EXPECT_TRUE(book->createNew().ok());
        std::vector<Bytes> pages = {textBytes(5000), randomBytes(70000, 2), textBytes(300),
                                    randomBytes(10, 3)};
        addPage(*book, "a.txt", pages[0]);
        addPage(*book, "b.jpg", pages[1], 0);
        addPage(*book, "c.pdf", pages[2]);  // a kind with a stamp block
        addPage(*book, "d.htm", pages[3]);
        EXPECT_TRUE(book->save(path, store::SaveMode::Save).ok());
        return {pages[0], pages[1], pages[2], pages[3]};
    }
};

}  // namespace qz::test
