// The options of the Book settings and of the software settings about how a
// Book opens and plays, each mapped to what a reader sees: one Book per
// option, made by its author, opened as a reader opens it.

#include <QAction>
#include <QMediaPlayer>
#include <QToolButton>
#include <QtTest>

#include <functional>

#include "app/attachment_panel.h"
#include "app/controllers/history_controller.h"
#include "app/desktop_look.h"
#include "app/directory_tree_view.h"
#include "app/media/media_controller.h"
#include "app/media/video_surface.h"
#include "app/models/directory_tree_model.h"
#include "app/reader/content_window.h"
#include "app/viewer/picture_page_view.h"
#include "book/media_items.h"
#include "format/book_options.h"
#include "gui_fixture.h"
#include "tree/tree_editor.h"

using namespace qz;
using test::Fixture;
using test::gbk;

namespace {

// Runs one table of cases against the same Book. For each case it builds the Book in a fresh
// Fixture, lets the case's author function change it, marks it for browse mode if the case is a
// reading one, then saves and closes it. It then reopens the saved file in a second Fixture, whose
// software settings the case's reader function has changed first, and hands the shown window to
// the case's check. kMedia is the media folder given at build time; the clip stored on the Video
// Directory comes from it.
const QString kMedia = QStringLiteral(QZ_MEDIA_DIR);

// The Book every case starts from: a text Page, a wide picture, three
// levels, a video and the Directory after it, and a hidden text Page.
enum Dir : long { Text, Picture, Parent, Child, Grandchild, Video, AfterVideo, Hidden };

// Builds the Book every case starts from. It returns false at the first step that fails, so the
// caller's QVERIFY names the builder rather than a later check.
bool makeBook(Fixture& f) {
    auto& book = f.window->book();
    {
        // The editor lives in its own scope, so its work on the tree is finished before page files
        // and records are touched below.
        tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                book.state());
        // The add order gives the indices the Dir enum counts on: three entries 0–2, a child of
        // Parent at 3, that child's child at 4, then three more at 5–7.
        for (const char* n : {"文", "图", "父"})
            if (!editor.add(tree::AddMode::After, std::nullopt, {.name = gbk(n)})) return false;
        if (!editor.add(tree::AddMode::Child, Parent, {.name = gbk("子")})) return false;
        if (!editor.add(tree::AddMode::Child, Child, {.name = gbk("孙")})) return false;
        for (const char* n : {"影", "后", "隐"})
            if (!editor.add(tree::AddMode::After, std::nullopt, {.name = gbk(n)})) return false;
    }
    // The same text file is stored below for both Text and Hidden.
    const QString text = f.put(QStringLiteral("t.txt"), "some text\n");
    // The picture is 400×100, four times as wide as it is tall.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    const QString jpg = f.home.path() + QStringLiteral("/wide.jpg");
    if (!wide.save(jpg, "JPG")) return false;
    if (!book.storePageFile(Text, text.toStdString()) ||
        !book.storePageFile(Picture, jpg.toStdString()) ||
        !book.storePageFile(Hidden, text.toStdString()))
        return false;
    // Only the last Directory's record is hidden. Its page file was stored before this.
    book.tree().main()[Hidden].record.setHidden(1);
    // Any outcome but MediaTaken::Stored, including an empty result, makes the builder fail.
    const auto taken = store::applyMediaTab(
        book, Video, {.hasMedia = true, .path = (kMedia + "/clip.mp4").toStdString()}, true);
    // Redraws the tree after the direct edits above.
    f.window->treeControl().showBook();
    return taken && *taken == store::MediaTaken::Stored;
}

// Returns the first tool button whose tool tip matches, or null when none does.
QToolButton* buttonWithTip(QWidget& w, const QString& tip) {
    for (auto* b : w.findChildren<QToolButton*>())
        if (b->toolTip() == tip) return b;
    return nullptr;
}

// One row of the table. The option text is only printed to name the case in the log.
struct Case {
    const char* option;
    bool reading;  // the Book is published for reading (browse mode)
    // Runs on the author's Book before it is saved.
    std::function<void(store::OpenBook&)> author;
    // Runs before the saved file is opened, so the settings are in place when the Book comes up.
    std::function<void(settings::SoftwareSettings&)> reader;  // the reader's own settings
    // Runs after the reader's window is shown and exposed.
    std::function<void(Fixture&)> check;
};

}  // namespace

class BookOptionsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void eachOptionChangesWhatTheReaderGets();
};

void BookOptionsTest::eachOptionChangesWhatTheReaderGets() {
    // Makes an author step that writes the single value v at offset at in the Book's settings
    // bytes.
    auto byte = [](std::size_t at, std::uint8_t v) {
        return [=](store::OpenBook& b) { b.settings().bytes()[at] = v; };
    };
    // The no-op author and reader leave the defaults, for the "off" rows.
    auto none = [](store::OpenBook&) {};
    auto own = [](settings::SoftwareSettings&) {};
    const Case cases[] = {
        {"9.隐藏目录在新窗口中打开显示", true, byte(440, 1), own,
         [](Fixture& g) {
             // Passes the count of main Directories (8 for this Book, one past the last index) and
             // expects the content window to report the same number.
             const long hidden = static_cast<long>(g.window->book().tree().main().size());
             QVERIFY(g.window->history().showDirectory(hidden));
             auto* tools = g.window->findChild<app::ContentTools*>();
             QTRY_VERIFY(tools->contentWindow() && tools->contentWindow()->isVisible());
             QCOMPARE(tools->contentWindow()->directory(), hidden);
         }},
        {"10.打开文书时目录隐藏", true, byte(375, 1), own,
         [](Fixture& g) {
             // The tree's pane is taken as the parent of the left tabs.
             QWidget* pane = g.window->leftTabs().parentWidget();
             QVERIFY(pane->isHidden());
             // "目录关、开" brings it back.
             auto* toggle = g.window->findChild<QAction*>(QStringLiteral("treeToggle"));
             QVERIFY(toggle);
             toggle->trigger();
             QVERIFY(!pane->isHidden());
         }},
        {"16.文本格式显示字体缩放图标 (off)", true, byte(354, 1), own,
         [](Fixture& g) {
             // Both buttons are found by their tool tips and must be hidden.
             QVERIFY(buttonWithTip(*g.window, QStringLiteral("放大字体"))->isHidden());
             QVERIFY(buttonWithTip(*g.window, QStringLiteral("缩小字体"))->isHidden());
         }},
        {"16 in a Book open for editing", false, byte(354, 1), own,
         [](Fixture& g) {
             // Same byte as the row above, but the Book is opened for editing: the button shows
             // and the tree pane is not hidden.
             QVERIFY(!buttonWithTip(*g.window, QStringLiteral("放大字体"))->isHidden());
             QVERIFY(!g.window->leftTabs().parentWidget()->isHidden());
         }},
        {"17.首页图标链接到第3个目录", true,
         [](store::OpenBook& b) { writeLE<std::int32_t>(b.settings().bytes(), 560, 2); }, own,
         [](Fixture& g) {
             // Moves away first, so that returning to Parent is a real change.
             QVERIFY(g.show(AfterVideo));
             g.window->history().first();
             QTRY_COMPARE(g.window->book().tree().current(), long{Parent});
         }},
        {"30.启动电子书时全部目录展开", true, byte(595, 1), own,
         [](Fixture& g) {
             auto& model = g.window->treeControl().mainModel();
             // Child is expandable because Grandchild sits under it.
             QVERIFY(g.window->treeView().isExpanded(model.indexForCore(Child)));
         }},
        {"30 (off)", true, none, own,
         [](Fixture& g) {
             auto& model = g.window->treeControl().mainModel();
             QVERIFY(!g.window->treeView().isExpanded(model.indexForCore(Child)));
         }},
        {"33.不显示附件另存按钮", true, byte(601, 1), own,
         [](Fixture& g) {
             auto& panel = g.window->attachmentPanel();
             QVERIFY(panel.saveAsHidden());
             // Any button with this text must be hidden.
             for (auto* b : panel.findChildren<QPushButton*>())
                 QVERIFY(b->text() != QStringLiteral("附件另存为") || b->isHidden());
         }},
        {"50.启动时视频默认在主窗体播放", false, none,
         [](settings::SoftwareSettings& s) { s.setByteAt(1018, 1); },
         [](Fixture& g) {
             auto& media = g.window->media();
             // The reader's byte 1018 is already reflected in the action before any video is
             // shown.
             QVERIFY(media.videoInPageAreaAction()->isChecked());
             QVERIFY(g.show(Video));
             media.switchAction()->trigger();
             QVERIFY(g.window->pageDisplay().isHidden());
             // Waits until at least one frame has been drawn in the page area.
             QTRY_VERIFY(media.video().framesShown() > 0);
         }},
        {"50 (off): video above the Page", false, none, own,
         [](Fixture& g) {
             auto& media = g.window->media();
             QVERIFY(!media.videoInPageAreaAction()->isChecked());
             QVERIFY(g.show(Video));
             media.switchAction()->trigger();
             QVERIFY(!g.window->pageDisplay().isHidden());
             // With the option off, the clip loops forever.
             QCOMPARE(media.player().loops(), int(QMediaPlayer::Infinite));
         }},
        {"37.2 swf播放完后跳转下一目录 (video)", false, none,
         [](settings::SoftwareSettings& s) { s.setByteAt(1129, 1); },
         [](Fixture& g) {
             auto& media = g.window->media();
             QVERIFY(g.show(Video));
             media.switchAction()->trigger();
             // With byte 1129 set, the clip plays once. When it ends, the tree moves on to the
             // next Directory, which can take up to 15 seconds.
             QCOMPARE(media.player().loops(), int(QMediaPlayer::Once));
             QTRY_COMPARE_WITH_TIMEOUT(g.window->book().tree().current(), long{AfterVideo}, 15000);
         }},
    };
    for (const Case& c : cases) {
        qInfo() << c.option;
        // Declared before both fixtures, so the saved file outlives the author's window and stays
        // there for the reader's.
        const QTemporaryDir keep;
        const std::filesystem::path path = (keep.path() + "/b.qzd").toStdString();
        {
            Fixture f;
            QVERIFY(f.window->startUp({}));
            QVERIFY(makeBook(f));
            c.author(f.window->book());
            if (c.reading) f.window->book().header().setOpenMode(store::OpenMode::Browse);
            QVERIFY(f.saveAndClose(path));
        }
        Fixture g;
        QVERIFY(g.window->startUp({}));
        c.reader(g.window->session().softwareSettings());
        QVERIFY(Fixture::done(g.window->files().open(path)));
        // Confirms that the browse mode written by the author reached the reader.
        QCOMPARE(g.window->book().readingMode(), c.reading);
        // Gives the window a fixed size so that layout-dependent checks see the same geometry in
        // every case.
        g.window->resize(900, 600);
        g.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
        c.check(g);
        // A QVERIFY inside a check only returns from that lambda. The loop therefore asks whether
        // the test failed, names the case and stops.
        if (QTest::currentTestFailed()) {
            qWarning() << "failed for" << c.option;
            return;
        }
    }
}

QTEST_MAIN(BookOptionsTest)
#include "book_options_test.moc"
