// Exports from the window's menus: a Page, a sub-tree, the text, the
// outline, media, a sub-tree as a Book; what a reading-mode Book allows.

#include <QMenu>
#include <QtTest>

#include <fstream>

#include "app/controllers/export_controller.h"
#include "app/desktop_look.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;
namespace fs = std::filesystem;

namespace {

// The window's action of this text, as the user reaches it from a menu.
QAction* action(Fixture& f, const QString& text) {
    for (auto* a : f.window->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A Book with a picture Page, a rich-text one below it, and an empty one.
void makeBook(Fixture& f) {
    std::ofstream(f.file("pic.jpg"), std::ios::binary) << "JPEGBYTES";
    f.addDirectories({"图/片:一?", "文", "空"});
    auto& book = f.window->book();
    QVERIFY(book.storePageFile(0, f.file("pic.jpg")).ok());
    f.window->treeControl().move(1, 0, tree::AttachMode::AddChild);
    QVERIFY(book.storeRichTextPage(
                    1, {.content = "{\\rtf1\\ansi some words\\par}", .text = "some words"})
                .ok());
    f.window->treeControl().showBook();
}

}  // namespace

class ExportControllerTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void eachExportFromItsMenu();
    void aReaderGetsOnlyWhatTheBookAllows();
    void editsInTheEditorAreNotLost();
};

void ExportControllerTest::eachExportFromItsMenu() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    makeBook(f);
    auto& exports = f.window->exports();
    QString answer;
    QString proposed;
    QStringList offered;
    int chosenFilter = 0;
    exports.chooseSaveFile = [&](const QString&, const QString& name, const QStringList& filters,
                                 QString* chosen) {
        proposed = name;
        offered = filters;
        if (chosen && !filters.isEmpty()) *chosen = filters[chosenFilter];
        return answer;
    };
    fs::path shownFolder;
    exports.showFolder = [&](const fs::path& p) { shownFolder = p; };
    const fs::path out = f.file("out");
    fs::create_directories(out);
    exports.chooseFolder = [&](const QString&) { return QString::fromStdString(out.string()); };

    // The Page: its cleaned title proposed, its kind's extension added.
    f.window->book().tree().setCurrent(0);
    answer = QString::fromStdString((out / "pic").string());
    QVERIFY(action(f, QStringLiteral("导出当前目录文档内容")));
    action(f, QStringLiteral("导出当前目录文档内容"))->trigger();
    QVERIFY(f.idle());
    QCOMPARE(proposed, QStringLiteral("图I片-一"));
    QCOMPARE(offered, QStringList{QStringLiteral("JPG 图(*.jpg)")});
    QCOMPARE(readAll(out / "pic.jpg"), std::string("JPEGBYTES"));
    // Rich text as text with the first filter, as rich text with the second.
    f.window->book().tree().setCurrent(1);
    answer = QString::fromStdString((out / "words").string());
    QVERIFY(f.done(exports.exportPage()));
    QVERIFY(readAll(out / "words.txt").find("some words") != std::string::npos);
    chosenFilter = 1;
    QVERIFY(f.done(exports.exportPage()));
    QCOMPARE(readAll(out / "words.rtf"), std::string("{\\rtf1\\ansi some words\\par}"));

    // The sub-tree: the picture in the chosen folder, its child below.
    const fs::path tree = f.file("tree");
    fs::create_directories(tree);
    exports.chooseFolder = [&](const QString&) { return QString::fromStdString(tree.string()); };
    f.window->book().tree().setCurrent(0);
    action(f, QStringLiteral("导出当前目录及子目录内容"))->trigger();
    QVERIFY(f.idle());
    QCOMPARE(readAll(tree / "图I片-一.jpg"), std::string("JPEGBYTES"));
    QVERIFY(fs::exists(tree / "图I片-一" / "文.rtf"));
    QCOMPARE(shownFolder, tree / "图I片-一");

    // The text of every rich-text Page, the outline.
    answer = QString::fromStdString((out / "all").string());
    action(f, QStringLiteral("导成文本文件(&D)"))->trigger();
    QVERIFY(f.idle());
    QCOMPARE(readAll(out / "all.txt").rfind("文\nsome words", 0), 0u);
    answer = QString::fromStdString((out / "outline.txt").string());
    action(f, QStringLiteral("导出目录(&L)"))->trigger();
    QCOMPARE(readAll(out / "outline.txt"), std::string("图/片:一?\n\t文\n空\n"));

    // Media: none here, and the user is told.
    action(f, QStringLiteral("导出背景音乐、视频"))->trigger();
    QCOMPARE(f.window->prompter().shown.last(), QStringLiteral("该目录没有背景音乐或视频"));

    // The sub-tree as a Book; never over the open Book itself.
    const auto bookPath = f.file("whole.qzd");
    QVERIFY(f.window->book().save(bookPath, store::SaveMode::Save).ok());
    QStringList answers{QString::fromStdString(bookPath.string()),
                        QString::fromStdString(f.file("part").string())};
    exports.chooseSaveFile = [&](const QString&, const QString&, const QStringList&, QString*) {
        return answers.takeFirst();
    };
    f.window->book().tree().setCurrent(0);
    action(f, QStringLiteral("目录另存为文书(qzd)"))->trigger();
    QVERIFY(f.idle());
    QVERIFY(f.window->prompter().shown.contains(QStringLiteral("请输入不同的文件名!")));
    Fixture g;
    QVERIFY(g.startWith(f.file("part.qzd")));
    QCOMPARE(g.names(), (QStringList{QStringLiteral("图/片:一?"), QStringLiteral("文")}));
}

// A Book read in reading mode whose author hid the exports offers none; the
// exports of many Directories are the author's.
void ExportControllerTest::aReaderGetsOnlyWhatTheBookAllows() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    makeBook(f);
    f.window->book().header().setOpenMode(store::OpenMode::ReadOnly);
    const auto allowed = f.file("allowed.qzd");
    QVERIFY(f.window->book().save(allowed, store::SaveMode::Save).ok());
    f.window->book().settings().bytes()[602] = 1;
    const auto hidden = f.file("hidden.qzd");
    QVERIFY(f.saveAndClose(hidden));

    Fixture g;
    QVERIFY(g.startWith(allowed));
    QVERIFY(g.window->book().readingMode());
    QVERIFY(action(g, QStringLiteral("导出当前目录文档内容"))->isVisible());
    QVERIFY(!action(g, QStringLiteral("导出当前目录及子目录内容"))->isVisible());
    QVERIFY(!g.done(g.window->exports().exportText()));
    QCOMPARE(g.window->prompter().shown.last(),
             QStringLiteral("当前文件要处于可修改模式下才可导出文件!"));

    Fixture h;
    QVERIFY(h.startWith(hidden));
    QVERIFY(!action(h, QStringLiteral("导出当前目录文档内容"))->isVisible());
    bool asked = false;
    h.window->exports().chooseSaveFile = [&](const QString&, const QString&, const QStringList&,
                                             QString*) {
        asked = true;
        return QString();
    };
    h.window->book().tree().setCurrent(0);
    QVERIFY(!h.done(h.window->exports().exportPage()));
    QVERIFY(!asked);
}

// The Page being edited is exported with its edits once the user stores
// them; cancelling the question exports nothing.
void ExportControllerTest::editsInTheEditorAreNotLost() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.window->show();
    f.addDirectories({"甲", "乙"});
    QVERIFY(f.show(0));
    auto& editor = f.window->pageDisplay().text().richEditor();
    QTest::keyClicks(editor.text(), QStringLiteral("typed just now"));
    QVERIFY(editor.changed());
    const fs::path out = f.file("page");
    bool asked = false;
    f.window->exports().chooseSaveFile = [&](const QString&, const QString&, const QStringList&,
                                             QString* chosen) {
        asked = true;
        if (chosen) *chosen = QStringLiteral("文本文件(*.txt)");
        return QString::fromStdString(out.string());
    };
    f.answer = Answer::Cancel;
    QVERIFY(!f.done(f.window->exports().exportPage()));
    QVERIFY(!asked);
    f.answer = Answer::Yes;
    QVERIFY(f.done(f.window->exports().exportPage()));
    QVERIFY(readAll(f.file("page.txt")).find("typed just now") != std::string::npos);
}

QTEST_MAIN(ExportControllerTest)
#include "export_controller_test.moc"
