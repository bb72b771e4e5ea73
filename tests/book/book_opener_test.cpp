// The opener on its own: the Book open before is given up only once every
// check passed, a browse-mode Book moves the session before reading on, and
// what was read up to a failure is handed over with it.
#include "book/book_opening.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "book/open_book.h"
#include "support/book_builder.h"

namespace qz::store {
namespace {

namespace fs = std::filesystem;

// Fixture for driving a BookOpener directly. It counts calls to the two callbacks handed to the
// opener and can make either one fail, so each case can check which callbacks ran and in what
// order.
class Opener : public ::testing::Test, public test::BookFixture {
  public:
    fs::path path() { return dir / "book.qzd"; }

    // Reset by the case loop before every case; giveUps counts calls to giveUpOpenBook and browses
    // counts calls to enterBrowseFolder.
    int giveUps = 0, browses = 0;
    bool giveUpFails = false, browseFails = false;

    // Opens path() with a work folder under dir and no password (std::nullopt), filling `out`. It
    // returns the opener's status unchanged.
    Status openWith(OpenedBook& out) {
        BookContext ctx{dir / "work", &prompter, "qzdoc"};
        BookOpener opener(ctx,
                          {.giveUpOpenBook = [this]() -> Status {
                               ++giveUps;
                               // The browse folder comes after the old Book went.
                               EXPECT_EQ(browses, 0);
                               // The "the old Book cannot go" case sets giveUpFails; the error
                               // then comes back as OpenFailed, with its message starting "step 1:
                               // no session".
                               if (giveUpFails) return makeError(ErrorCode::Io, "no session");
                               return Ok{};
                           },
                           .enterBrowseFolder = [this]() -> Status {
                               ++browses;
                               // Entering the browse folder is only correct after exactly one
                               // give-up.
                               EXPECT_EQ(giveUps, 1);
                               // The "no browse folder" case expects this Io error to come back as
                               // ReadFailed starting "step 7: no folder", with checked true and no
                               // tree.
                               if (browseFails) return makeError(ErrorCode::Io, "no folder");
                               return Ok{};
                           }},
                          nullptr);
        return opener.open(path(), std::nullopt, out);
    }
};

// Table-driven: each Case gives what the opener should return (no error, or a code plus the start
// of its message), how often each callback ran, and what `out` holds afterwards.
TEST_F(Opener, WhatEachOpeningHandsOver) {
    const struct Case {
        const char* name;
        std::function<void(Opener&)> prepare;
        std::optional<ErrorCode> error;  // none: opens
        const char* detail;              // the start of the error's message
        int giveUps, browses;
        bool checked, complete, tree;
    } cases[] = {
        {"a Book", [](Opener&) {}, std::nullopt, "", 1, 0, true, true, true},
        {"a Book to browse",
         [](Opener& t) {
             rewriteHeader(t.path(), [](BookHeader& h) { h.setOpenMode(OpenMode::Browse); });
         },
         std::nullopt, "", 1, 1, true, true, true},
        {"no browse folder",
         [](Opener& t) {
             rewriteHeader(t.path(), [](BookHeader& h) { h.setOpenMode(OpenMode::Browse); });
             t.browseFails = true;
         },
         ErrorCode::ReadFailed, "step 7: no folder", 1, 1, true, false, false},
        {"a changed Book",
         [](Opener& t) {
             std::string s = test::readFile(t.path());
             // Flipping the middle byte makes the Book fail its check. The case expects Changed
             // with zero give-ups, so the open Book is kept when the file is refused.
             s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x5A);
             test::writeFile(t.path(), s);
         },
         ErrorCode::Changed, msg::kChangedBook, 0, 0, false, false, false},
        {"no Book at all", [](Opener& t) { test::writeFile(t.path(), "not a Book"); },
         ErrorCode::Format, msg::kBadFormat, 0, 0, false, false, false},
        {"the old Book cannot go", [](Opener& t) { t.giveUpFails = true; }, ErrorCode::OpenFailed,
         "step 1: no session", 1, 0, false, false, false},
        {"no open password given",
         [](Opener& t) {
             // Gives the saved Book the open password "pw", then clears the prompter's passwords
             // so no answer is given. The open is then Cancelled after one give-up, with the file
             // checked but no tree.
             auto book = t.makeBook();
             ASSERT_TRUE(book->open(t.path()).ok());
             ASSERT_TRUE(book->changePassword(BookPassword::Open, "", "pw", "pw").ok());
             book.reset();
             t.prompter.passwords.clear();
         },
         ErrorCode::Cancelled, "", 1, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean: counters and failure flags reset, and the work folder is
        // removed. makeSavedBook then rewrites the Book, which the previous case's prepare may
        // have damaged.
        giveUps = browses = 0;
        giveUpFails = browseFails = false;
        std::error_code ec;
        fs::remove_all(dir / "work", ec);
        makeSavedBook(path());
        c.prepare(*this);
        OpenedBook out;
        auto r = openWith(out);
        if (c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().code, *c.error);
            // rfind(detail, 0) == 0 is a prefix test. An empty detail (the Cancelled case) matches
            // any message.
            EXPECT_EQ(r.error().message.rfind(c.detail, 0), 0u) << r.error().message;
        } else {
            ASSERT_TRUE(r.ok()) << r.error().message;
        }
        EXPECT_EQ(giveUps, c.giveUps);
        EXPECT_EQ(browses, c.browses);
        EXPECT_EQ(out.checked, c.checked);
        EXPECT_EQ(out.complete, c.complete);
        EXPECT_EQ(out.tree.has_value(), c.tree);
        if (c.checked) {
            // The file, held locked, and its header come with a checked Book.
            ASSERT_TRUE(out.file && out.file->isOpen());
            EXPECT_EQ(out.path, path());
            EXPECT_EQ(out.start, 0u);
            EXPECT_EQ(out.length, fs::file_size(path()));
            // A second exclusive lock must fail while `out` holds the file.
            EXPECT_FALSE(DataFile::open(path(), DataFile::Mode::Read)->tryLockExclusive());
        } else {
            EXPECT_FALSE(out.file);
        }
        if (c.tree) {
            // The Book from makeSavedBook has four entries in its tree.
            EXPECT_EQ(out.tree->size(), 4u);
            // Browse mode is expected exactly when enterBrowseFolder ran.
            EXPECT_EQ(out.openMode, c.browses ? OpenMode::Browse : OpenMode::Normal);
            EXPECT_TRUE(out.layout.pageArea.length > 0);
        }
    }
}

// The open Book takes over what its opener read; a failed reading leaves
// no Book open but the session made for it.
TEST_F(Opener, TheOpenBookTakesOverItsReading) {
    makeSavedBook(path());
    auto book = makeBook();
    ASSERT_TRUE(book->open(path()).ok());
    EXPECT_TRUE(book->isOpen());
    EXPECT_TRUE(book->holdsFile(path()));
    EXPECT_EQ(book->tree().main().size(), 4u);
    EXPECT_EQ(book->tree().current(), 0);
    EXPECT_EQ(book->state(), ChangeState::Unchanged);

    // A changed file is refused before the open Book is given up.
    std::string s = test::readFile(path());
    // The same middle-byte flip, written to a separate file so the Book opened at path() stays
    // untouched.
    s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x5A);
    test::writeFile(dir / "changed.qzd", s);
    // The refused open leaves the first Book open, still holding its file and all four entries.
    ASSERT_FALSE(book->open(dir / "changed.qzd").ok());
    EXPECT_TRUE(book->isOpen());
    EXPECT_TRUE(book->holdsFile(path()));
    EXPECT_EQ(book->tree().main().size(), 4u);
}

}  // namespace
}  // namespace qz::store
