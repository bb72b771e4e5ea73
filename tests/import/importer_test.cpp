/*
 * Runs whole imports into a freshly created Book and checks the result through the tree, the
 * stored Pages, their records and the ImportReport. The Importing fixture makes the Book in SetUp,
 * which tests call again to start each case anew. It hands runImport a new TreeEditor over the
 * Book's tree, the fixture's settings and prompter, and the Book's state. Cases cover placement,
 * folders, web pages and their pictures, text encodings, text parts, linked paths, refused files,
 * outside pictures, cancelling and the Directory limit.
 */
#include "import/importer.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "format/content_kind.h"
#include "import/edited_web_page.h"
#include "import/import_sources.h"
#include "support/book_builder.h"
#include "text/gbk_codec.h"

namespace qz::import {
namespace {

namespace fs = std::filesystem;

using test::touch;

// Only the converted text is kept; anything else the conversion returns is ignored.
std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}

class Importing : public ::testing::Test, public test::BookFixture {
  protected:
    // Replaces book, so calling it again inside a test drops the earlier Book and starts on an
    // empty one.
    void SetUp() override {
        book = makeBook();
        ASSERT_TRUE(book->createNew().ok());
    }
    // A new editor on every call, so each run and each addEmpty gets its own.
    tree::TreeEditor editor() {
        return tree::TreeEditor(book->tree(), settings, prompter, book->state());
    }
    ImportReport run(ImportRequest r, Progress* progress = nullptr) {
        auto e = editor();
        return runImport(*book, e, std::move(r), progress);
    }
    // "name@depth" per Directory, in tree order.
    std::vector<std::string> shape() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < book->tree().main().size(); ++i) {
            const auto& n = book->tree().main()[i];
            out.push_back(text::gbkToUtf8Lossy(n.name) + "@" + std::to_string(n.depth));
        }
        return out;
    }
    // An unreadable Page adds a test failure and yields an empty string, so the comparison that
    // follows fails as well.
    std::string page(std::size_t i) const {
        auto p = book->readPage(i);
        EXPECT_TRUE(p.ok());
        return p ? std::string(p->begin(), p->end()) : std::string();
    }
    // Adds a bare Directory with the After mode and no anchor and returns its index. X, D and E
    // added in turn end at 0, 1 and 2.
    std::size_t addEmpty(const std::string& name) {
        auto e = editor();
        return *e.add(tree::AddMode::After, std::nullopt, {.name = gbk(name)});
    }

    std::unique_ptr<store::OpenBook> book;
};

TEST_F(Importing, ChosenFilesArePlacedAfterAsChildrenOrBeforeTheCurrentDirectory) {
    const auto a = touch(dir / "in" / "a.txt", "A"), b = touch(dir / "in" / "b.doc", "B"),
               c = touch(dir / "in" / "c.pdf", "C");
    struct Case {
        Placement placement;
        std::vector<std::string> shape;
    };
    // importOrder turns c, a, b into a, b, c. After puts them behind E, and Child makes them D's
    // children in that order. Before puts each one just before D in turn, so they end reversed.
    const Case cases[] = {
        {Placement::After, {"X@0", "D@0", "E@0", "a@0", "b@0", "c@0"}},
        {Placement::Child, {"X@0", "D@0", "a@1", "b@1", "c@1", "E@0"}},
        {Placement::Before, {"X@0", "c@0", "b@0", "a@0", "D@0", "E@0"}},
    };
    for (const auto& k : cases) {
        SetUp();
        addEmpty("X");
        const std::size_t d = addEmpty("D");
        addEmpty("E");
        auto report = run({.files = importOrder({c, a, b}), .placement = k.placement, .anchor = d});
        EXPECT_EQ(shape(), k.shape) << static_cast<int>(k.placement);
        EXPECT_EQ(report.directories, 3u);
        EXPECT_TRUE(report.failures.empty());
    }
    // Pages and kinds follow their files.
    const auto& m = book->tree().main();
    EXPECT_EQ(page(1), "C");
    EXPECT_EQ(m[1].record.istxt(), store::kind::kPdf);
    EXPECT_EQ(m[2].record.istxt(), store::kind::kWord);
    EXPECT_EQ(page(3), "A");
}

TEST_F(Importing, AFolderBecomesATreeWithoutItsSideFoldersAndLoops) {
    const fs::path f = dir / "Folder";
    touch(f / "page.htm", "<html><head><title>T</title></head><body>p</body></html>");
    touch(f / "page_files" / "pic.jpg", "jpg");
    fs::create_directories(f / "empty");
    touch(f / "sub" / "x.txt", "x");
    fs::create_symlink("..", f / "sub" / "up");  // a loop
    touch(f / "z.txt", "z");
    touch(f / "skip.xyz", "not a type asked for");
    touch(f / "~$lock.doc", "lock");
    const std::size_t d = addEmpty("D");
    // The folder becomes a Directory after D, with its entries below in name order. page.htm is
    // named by its title T, and page_files is not imported. skip.xyz and ~$lock.doc leave no
    // Directory and no failure.
    auto report = run({.folder = f, .anchor = d, .typeFilter = allTypes()});
    EXPECT_EQ(shape(), (std::vector<std::string>{"D@0", "Folder@0", "empty@1", "T@1", "sub@1",
                                                 "x@2", "z@1"}));
    EXPECT_TRUE(report.failures.empty());
    // Directory 6 is z.txt, the last of the seven.
    EXPECT_EQ(page(6), "z");
}

TEST_F(Importing, AWebPageIsStoredWithEveryPictureRewrittenAndSurvivesSaving) {
    const fs::path src = dir / "site";
    const std::string pic = "\xFF\xD8 picture", bg = "GIF89a bg";
    touch(src / "page_files" / "pic.jpg", pic);
    touch(src / "img" / "bg.gif", bg);
    touch(src / "page.htm",
          "<html><head><title>网页 标题</title><base href=\"http://x/\"></head>"
          "<body background=img/bg.gif><img src=\"page_files/pic.jpg\">"
          "<img src='img/bg.gif'><div style=\"background:url(img/bg.gif)\"></div>"
          "<a href=\"gone.htm\">x</a></body></html>");
    // Imported alone into the empty Book, the page's title becomes the only Directory name.
    run({.files = {src / "page.htm"}});
    ASSERT_EQ(shape(), (std::vector<std::string>{"网页 标题@0"}));
    // Saved, dropped and opened again, so everything checked below is read back from the saved
    // file.
    ASSERT_TRUE(book->save(dir / "b.qzd", store::SaveMode::Save).ok());
    book.reset();
    book = makeBook();
    ASSERT_TRUE(book->open(dir / "b.qzd").ok());
    const auto& r = book->tree().main()[0].record;
    EXPECT_EQ(r.istxt(), store::kind::kWeb);
    // verifyDirectory hands each problem it finds to the callback and returns their count; none is
    // expected.
    EXPECT_EQ(book->verifyDirectory(0, [](std::string_view what) { ADD_FAILURE() << what; }), 0u);
    auto main = book->unpackWebPage(r, dir / "out");
    ASSERT_TRUE(main.ok()) << main.error().message;
    const std::string html = test::readFile(*main);
    // The base tag is gone. bg.gif from img is copied into page_files as bgqz2.gif, and each of
    // its three uses is rewritten. The picture already in page_files keeps its path, and the link
    // to gone.htm stays as it was.
    EXPECT_EQ(html,
              "<html><head><title>网页 标题</title></head>"
              "<body background=page_files/bgqz2.gif><img src=\"page_files/pic.jpg\">"
              "<img src='page_files/bgqz2.gif'><div style=\"background:url(page_files/bgqz2.gif)\">"
              "</div><a href=\"gone.htm\">x</a></body></html>");
    const fs::path side = main->parent_path() / "page_files";
    EXPECT_EQ(test::readFile(side / "pic.jpg"), pic);
    EXPECT_EQ(test::readFile(side / "bgqz2.gif"), bg);
    // The copied picture's name is listed in qzbackimglist.txt, on a line ended by CRLF.
    EXPECT_EQ(test::readFile(side / "qzbackimglist.txt"), "bgqz2.gif\r\n");
    // The source is untouched.
    EXPECT_TRUE(fs::exists(src / "img" / "bg.gif"));
    EXPECT_FALSE(fs::exists(src / "page_files" / "qzimagelist.txt"));
}

TEST_F(Importing, TextFilesAreStoredInGbkOrAsUtf8WhenGbkLacksACharacter) {
    const std::string chinese = "第一章 文字";
    struct Case {
        const char* name;
        std::string bytes;
        std::string stored;
        bool note;
    };
    // GBK, and UTF-8 with or without BOM, all end stored as the same GBK bytes. UTF-16 with a
    // little-endian BOM is read as such. Text GBK cannot hold, like the emoji, is stored as UTF-8
    // with a BOM and named in the single note.
    const Case cases[] = {
        {"gbk.txt", gbk(chinese), gbk(chinese), false},
        {"utf8.txt", chinese, gbk(chinese), false},
        {"bom8.txt", "\xEF\xBB\xBF" + chinese, gbk(chinese), false},
        {"utf16.txt", std::string("\xFF\xFE", 2) + std::string("h\0i\0", 4), "hi", false},
        {"emoji.txt", "a😀b",
         "\xEF\xBB\xBF"
         "a😀b",
         true},
    };
    std::vector<fs::path> files;
    for (const auto& c : cases) files.push_back(touch(dir / "t" / c.name, c.bytes));
    auto report = run({.files = files});
    ASSERT_EQ(book->tree().main().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(page(i), cases[i].stored) << cases[i].name;
        // lks is -1 for each Page imported this way.
        EXPECT_EQ(book->tree().main()[i].record.lks(), -1) << cases[i].name;
    }
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_NE(report.notes[0].find("emoji.txt"), std::string::npos);
}

TEST_F(Importing, LargeRichTextGetsItsTextPart) {
    std::string small = "{\\rtf1 short}";
    std::string large = "{\\rtf1 ";
    // Appends numbers and paragraph marks until the text reaches 400000 bytes, far past the short
    // file.
    for (int i = 0; large.size() < 400000; ++i) large += std::to_string(i * 7919) + " \\par ";
    large += "}";
    run({.files = {touch(dir / "a.rtf", small), touch(dir / "b.rtf", large)}});
    // htl stays 0 for the short file and is above 0 for the large one, so the size at which a text
    // part is added lies between the two. The Page itself is kept byte for byte.
    EXPECT_EQ(book->tree().main()[0].record.htl(), 0u);
    EXPECT_GT(book->tree().main()[1].record.htl(), 0u);
    EXPECT_EQ(page(1), large);
}

// A web page edited and stored again keeps its body text behind it, for the
// searches that read no page.
TEST_F(Importing, AnEditedWebPageIsStoredWithItsTextPart) {
    const std::size_t at = addEmpty("网页");
    const fs::path edited =
        touch(dir / "edited.htm",
              gbk("<html><head><title>标题</title></head><body><p>第一段</p><p>A &amp; B</p></body>"
                  "</html>"));
    ASSERT_TRUE(storeEditedWebPage(*book, at, edited, dir / "scratch", {}).ok());
    const auto& record = book->tree().main()[at].record;
    // Stored as kind 10 with a text part. That part holds the body's text with tags removed and
    // &amp; read as &.
    EXPECT_EQ(record.istxt(), 10);
    EXPECT_GT(record.htl(), 0u);
    auto text = book->readTextPart(record);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find(gbk("第一段")), std::string::npos);
    EXPECT_NE(text->find("A & B"), std::string::npos);
    EXPECT_EQ(text->find("<p>"), std::string::npos);
    // The page itself is whole, its text part apart.
    auto page = book->readWebMainPage(record);
    ASSERT_TRUE(page.ok());
    EXPECT_NE(page->find(gbk("<p>第一段</p>")), std::string::npos);
}

TEST_F(Importing, LinkedFilesKeepTheirPathsRelativeOnlyBelowTheBooksFolder) {
    addEmpty("X");
    fs::create_directories(dir / "bk");
    auto saved = book->save(dir / "bk" / "b.qzd", store::SaveMode::Save);
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    const auto inside = touch(dir / "bk" / "sub" / "x.doc");
    // bk2 begins with the same letters as bk but lies outside it.
    const auto beside = touch(dir / "bk2" / "y.doc");  // shares a text prefix only
    // The Book was saved into bk first, so relative paths have a folder to be taken against.
    // Directory 0 is X, so the two imports are 1 and 2.
    auto report = run({.files = {inside, beside}, .linked = true, .relative = true});
    ASSERT_EQ(report.directories, 2u);
    EXPECT_EQ(book->tree().main()[1].record.linkType(), 1);
    EXPECT_EQ(*book->readLinkText(1), "sub/x.doc");
    // Outside the Book's folder the path is kept absolute, in weakly_canonical form.
    EXPECT_EQ(*book->readLinkText(2), fs::weakly_canonical(beside).string());
    EXPECT_EQ(book->tree().main()[2].record.istxt(), store::kind::kWord);
}

// Drops the right to read any file for the threads made meanwhile, so that
// a file without read permission fails even for root.
class WithoutReadOverride {
  public:
    WithoutReadOverride() {
        capget();
        // Both capabilities are numbered below 32, so they sit in the first of the two data words,
        // the only one saved and changed.
        saved_ = data_[0].effective;
        data_[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        capset();
    }
    ~WithoutReadOverride() {
        data_[0].effective = saved_;
        capset();
    }

  private:
    void capget() { syscall(SYS_capget, &header_, data_); }
    void capset() { syscall(SYS_capset, &header_, data_); }
    // Version 3 of the interface uses two data words, hence the array of two.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data_[2]{};
    std::uint32_t saved_ = 0;
};

TEST_F(Importing, FilesThatCannotBeTakenAreListedAndTheRestImported) {
    const auto good = touch(dir / "in" / "a.txt", "a");
    const auto locked = touch(dir / "in" / "b.txt", "b");
    const auto odd = touch(dir / "in" / "c.unknown", "c");
    // No permission bits at all. With the override rights dropped, the importer cannot open it
    // even when the test runs as root.
    fs::permissions(locked, fs::perms::none);
    ImportReport report;
    {
        WithoutReadOverride noOverride;
        // Only the run itself is made without the rights; the setup and the checks after it keep
        // them.
        report = run({.files = {good, locked, odd}});
    }
    EXPECT_EQ(shape(), (std::vector<std::string>{"a@0"}));
    // The readable file is imported. The locked one fails with a reason holding the checked
    // open-failure text, and c.unknown fails after it, in the order chosen.
    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_EQ(report.failures[0].file, locked);
    EXPECT_NE(report.failures[0].reason.find("文件不能打开"), std::string::npos);
    EXPECT_EQ(report.failures[1].file, odd);
    // The error list names them.
    const std::string list = test::readFile(dir / "work" / kErrorListName);
    EXPECT_NE(list.find(gbk(std::string(kErrorListPrefix)) + locked.string()), std::string::npos);
}

TEST_F(Importing, FilesOfWebPagesFromOutsideTheirFoldersAreAskedAboutOnce) {
    const fs::path site = dir / "site";
    touch(dir / "shared" / "one.png", "1");
    touch(dir / "shared" / "two.png", "2");
    touch(site / "own.png", "o");
    const auto a = touch(site / "a.htm", "<img src=\"own.png\"><img src=\"../shared/one.png\">");
    const auto b =
        touch(site / "b.htm", "<img src=\"../shared/two.png\"><img src=\"/etc/passwd\">");
    const std::string one = fs::canonical(dir / "shared" / "one.png").string(),
                      two = fs::canonical(dir / "shared" / "two.png").string();
    struct Case {
        OutsidePolicy policy;
        std::optional<Answer> answer;  // the one question's
        bool carried;
    };
    // Ask puts one question for both pages and follows the answer, while Leave and Carry never
    // ask. Carrying rewrites both links to the shared pictures; leaving keeps them and notes
    // two.png.
    const Case cases[] = {
        {OutsidePolicy::Ask, Answer::Yes, true},
        {OutsidePolicy::Ask, Answer::No, false},
        {OutsidePolicy::Leave, std::nullopt, false},
        {OutsidePolicy::Carry, std::nullopt, true},
    };
    for (const auto& k : cases) {
        SetUp();
        prompter.questions.clear();
        if (k.answer) prompter.answer(*k.answer);
        auto report = run({.files = {a, b}, .outside = k.policy});
        ASSERT_EQ(book->tree().main().size(), 2u);
        ASSERT_EQ(prompter.questions.size(), k.answer ? 1u : 0u);
        if (k.answer) {
            // The question names both shared pictures but never /etc/passwd. That path stays a
            // link under every policy and always appears in the notes.
            EXPECT_NE(prompter.questions[0].find(one), std::string::npos);
            EXPECT_NE(prompter.questions[0].find(two), std::string::npos);
            EXPECT_EQ(prompter.questions[0].find("passwd"), std::string::npos);
        }
        std::string html;
        for (std::size_t i = 0; i < 2; ++i) {
            auto main =
                book->unpackWebPage(book->tree().main()[i].record, dir / "out" / std::to_string(i));
            ASSERT_TRUE(main.ok());
            html += test::readFile(*main);
        }
        // own.png lies beside a.htm and is carried whatever the policy, as ownqz1.png in a.files.
        EXPECT_NE(html.find("a.files/ownqz1.png"), std::string::npos) << html;
        EXPECT_EQ(html.find("\"../shared/one.png\"") == std::string::npos, k.carried) << html;
        EXPECT_EQ(html.find("\"../shared/two.png\"") == std::string::npos, k.carried) << html;
        EXPECT_NE(html.find("\"/etc/passwd\""), std::string::npos) << html;
        // What stayed a link is in the report.
        std::string notes;
        for (const auto& n : report.notes) notes += n + "\n";
        EXPECT_NE(notes.find("/etc/passwd"), std::string::npos) << notes;
        EXPECT_EQ(notes.find("two.png") != std::string::npos, !k.carried) << notes;
        // Cleared so the next case unpacks into an empty out folder.
        fs::remove_all(dir / "out");
    }
}

TEST_F(Importing, LinksOutOfTheFolderPipesAndDevicesAreListedNotImported) {
    const fs::path f = dir / "Folder";
    touch(f / "a.txt", "a");
    touch(dir / "outside" / "passwd.txt", "secret");
    fs::create_directory_symlink(dir / "outside", f / "etclink");
    fs::create_symlink("/dev/zero", f / "zero.txt");
    ASSERT_EQ(::mkfifo((f / "pipe.txt").c_str(), 0600), 0);
    // Refusals come in name order with the reason the walk gave, and only a.txt is imported under
    // Folder.
    auto report = run({.folder = f, .typeFilter = allTypes()});
    EXPECT_EQ(shape(), (std::vector<std::string>{"Folder@0", "a@1"}));
    std::vector<std::string> refused;
    for (const auto& r : report.failures)
        refused.push_back(r.file.filename().string() + ": " + r.reason);
    EXPECT_EQ(refused, (std::vector<std::string>{"etclink: " + std::string(kLinkLeadsOut),
                                                 "pipe.txt: " + std::string(kNotRegularFile),
                                                 "zero.txt: " + std::string(kLinkLeadsOut)}));

    // Chosen one by one, they are refused at once too (never read).
    SetUp();
    // Chosen directly, both the pipe and the link to /dev/zero are refused as not regular files,
    // and nothing is added.
    report = run({.files = {f / "pipe.txt", f / "zero.txt"}});
    EXPECT_TRUE(book->tree().main().empty());
    ASSERT_EQ(report.failures.size(), 2u);
    for (const auto& r : report.failures) EXPECT_EQ(r.reason, kNotRegularFile) << r.file;
}

TEST_F(Importing, ASideFolderComesWithoutItsLinksAndSpecialFiles) {
    const fs::path site = dir / "site";
    const auto page = touch(site / "page.htm", "<img src=\"page.files/pic.jpg\">");
    touch(site / "page.files" / "pic.jpg", "P");
    touch(dir / "home" / ".ssh" / "id_rsa", "KEY");
    fs::create_symlink(dir / "home" / ".ssh" / "id_rsa", site / "page.files" / "id_rsa");
    fs::create_directory_symlink(dir / "home", site / "page.files" / "home");
    ASSERT_EQ(::mkfifo((site / "page.files" / "pipe").c_str(), 0600), 0);
    for (bool processed : {true, false}) {
        SetUp();
        auto report = run({.files = {page}, .webProcessing = processed});
        ASSERT_EQ(book->tree().main().size(), 1u) << processed;
        const fs::path out = dir / ("out" + std::to_string(processed));
        auto main = book->unpackWebPage(book->tree().main()[0].record, out);
        ASSERT_TRUE(main.ok()) << processed;
        std::vector<std::string> files;
        // Walks everything unpacked. With or without web processing, only page.htm and pic.jpg
        // come out: the link to the key file, the link to home and the pipe are not carried.
        for (auto it = fs::recursive_directory_iterator(out);
             it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file() && !it->path().filename().string().starts_with("qz"))
                files.push_back(it->path().lexically_relative(out).string());  // lists aside
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"page.files/pic.jpg", "page.htm"})) << processed;
        if (!processed) {
            // Without processing there are three notes, as many as the entries left out of
            // page.files.
            EXPECT_EQ(report.notes.size(), 3u);
        }
    }
}

TEST_F(Importing, ACancelledImportKeepsWhatItMadeAndNothingHalfMade) {
    std::vector<fs::path> files;
    for (int i = 0; i < 200; ++i)
        files.push_back(touch(dir / "in" / ("f" + std::to_string(1000 + i) + ".txt"),
                              std::string(20000, static_cast<char>('a' + i % 26))));
    Progress progress;
    // Two threads prepare the 200 files of 20000 bytes while apply, called here, adds them to the
    // tree. The loop ends when apply returns false.
    ImportJob job(*book, {.files = files, .threads = 2}, &progress);
    job.start();
    auto e = editor();
    int turns = 0;
    while (job.apply(e, true))
        if (++turns == 3) progress.cancel();
    EXPECT_TRUE(job.report().cancelled);
    const std::size_t made = book->tree().main().size();
    EXPECT_LT(made, files.size());
    // Directory i came from file i, so its Page must be that file's 20000 copies of one letter,
    // none cut short.
    for (std::size_t i = 0; i < made; ++i)
        EXPECT_EQ(page(i), std::string(20000, static_cast<char>('a' + i % 26))) << i;
}

TEST_F(Importing, ADirectoryLimitStopsTheImportThere) {
    const auto a = touch(dir / "a.txt"), b = touch(dir / "b.txt"), c = touch(dir / "c.txt");
    auto e = editor();
    e.setLimit(2);
    // With a limit of 2, the third file stops the import and the report says so.
    auto report = runImport(*book, e, {.files = {a, b, c}});
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(book->tree().main().size(), 2u);
}

// Stopped at the limit, an import names every file it left out, also
// those deep in folders the walk had not reached when it stopped.
TEST_F(Importing, AFullBookReportsEveryFileLeftOut) {
    std::set<fs::path> all;
    // Four folders of 50 files, 200 in all, against a limit of 20 Directories.
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 50; ++i)
            all.insert(touch(dir / "in" / ("sub" + std::to_string(f)) /
                             ("p" + std::to_string(i) + ".txt")));
    auto e = editor();
    e.setLimit(20);
    ImportRequest request;
    request.folder = dir / "in";
    request.typeFilter = allTypes();
    request.threads = 2;
    auto report = runImport(*book, e, request);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(book->tree().main().size(), 20u);
    std::set<fs::path> left;
    for (const auto& f : report.failures) left.insert(f.file);
    EXPECT_EQ(left.size(), report.failures.size());
    // Those imported (the Directories named after a file) and those left
    // out make up the whole folder.
    std::size_t imported = 0;
    // The limit also counts the Directories made for the sub folders, so imported files are
    // counted by names starting with p, which no folder name does.
    for (std::size_t i = 0; i < book->tree().main().size(); ++i)
        if (book->tree().main()[i].name.starts_with("p")) ++imported;
    EXPECT_GT(imported, 0u);
    // Every file is either imported or named once among the failures, with none named twice and
    // none from outside the folder.
    EXPECT_EQ(left.size() + imported, all.size());
    for (const auto& f : left) EXPECT_TRUE(all.count(f)) << f;
}

}  // namespace
}  // namespace qz::import
