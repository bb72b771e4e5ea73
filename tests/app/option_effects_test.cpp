// Every numbered option of "软件设置" that the window applies, set through
// the window as a user sets it, mapped to what it changes.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <functional>

#include "app/collector_window.h"
#include "app/controllers/history_controller.h"
#include "app/controllers/import_controller.h"
#include "app/controllers/publish_controller.h"
#include "app/controllers/settings_controller.h"
#include "app/dialogs/book_settings_dialog.h"
#include "app/dialogs/software_settings_dialog.h"
#include "app/directory_tree_view.h"
#include "app/editor/rich_text_editor.h"
#include "app/location_bar.h"
#include "app/published_look.h"
#include "format/book_options.h"
#include "app/search_panel.h"
#include "app/viewer/page_display.h"
#include "app/viewer/text_page_view.h"
#include "gui_fixture.h"
#include "settings/software_settings.h"
#include "text/atomic_file.h"

using namespace qz;
using test::Fixture;

class OptionEffectsTest : public QObject {
    Q_OBJECT
  private slots:
    void eachOptionChangesWhatItNames();
    void eachBookFlagShapesTheBookRead();
};

namespace {

using Dialog = app::SoftwareSettingsDialog;

// The returned step finds the check box by its caption in the dialog. `QVERIFY2` inside the lambda
// returns only from the lambda, so a missing box is recorded as a failure while the loop goes on.
std::function<void(Dialog&)> check(const char* caption, bool on) {
    return [caption, on](Dialog& d) {
        auto* box = qobject_cast<QCheckBox*>(d.field(QString::fromUtf8(caption)));
        QVERIFY2(box, caption);
        box->setChecked(on);
    };
}

// Hands the dialog a colour packed by `settings::rgb`. The checks expect `rgb(1, 2, 3)` to come
// back as `QColor(1, 2, 3)`, i.e. red 1, green 2, blue 3.
std::function<void(Dialog&)> colour(const char* caption, std::uint32_t bgr) {
    return [caption, bgr](Dialog& d) { d.setColour(QString::fromUtf8(caption), bgr); };
}

bool tabShown(QTabWidget& tabs, const QString& text) {
    // Returns false both when the tab is hidden and when no tab has that text.
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.tabText(i) == text) return tabs.isTabVisible(i);
    return false;
}

}  // namespace

void OptionEffectsTest::eachOptionChangesWhatItNames() {
    Fixture f;
    // The collector window is attached before start-up, so option 15 can change its text later.
    app::CollectorWindow collector;
    collector.attach(*f.window);
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"甲", "乙"});
    auto& w = *f.window;
    auto& settingsWindows = *w.findChild<app::SettingsController*>();
    // The first entry of the menu bar is taken as the file menu, whose palette the colour options
    // 4, 5, 6 and 9 change.
    QMenu& fileMenu = *w.menuBar()->actions().first()->menu();
    // Looked up again on each call, and only among the window's direct children, so the first tool
    // bar found is the main one.
    auto mainBar = [&] {
        return w.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly).first();
    };
    // Two different colours, so each case looks for the exact one it just set.
    const auto c1 = settings::rgb(1, 2, 3), c2 = settings::rgb(7, 8, 9);

    // `option` only labels a failure. `set` fills a fresh dialog. `effect` inspects the window
    // after the dialog is accepted.
    const struct {
        const char* option;
        std::function<void(Dialog&)> set;
        std::function<bool()> effect;
    } cases[] = {
        {"1.", colour("1.", c1),
         [&] {
             return w.pageDisplay().text().editor()->palette().color(QPalette::Base) ==
                    QColor(1, 2, 3);
         }},
        {"3.", colour("3.", c1),
         [&] {
             return w.searchPanel().singleList().palette().color(QPalette::Base) == QColor(1, 2, 3);
         }},
        {"4.", colour("4.", c2),
         [&] { return fileMenu.palette().color(QPalette::WindowText) == QColor(7, 8, 9); }},
        {"5.", colour("5.", c1),
         [&] { return fileMenu.palette().color(QPalette::HighlightedText) == QColor(1, 2, 3); }},
        {"6.", colour("6.", c1),
         [&] { return fileMenu.palette().color(QPalette::Window) == QColor(1, 2, 3); }},
        {"7.", colour("7.", c2),
         [&] { return w.palette().color(QPalette::Window) == QColor(7, 8, 9); }},
        {"8.", colour("8.", c1),
         [&] { return w.palette().color(QPalette::Button) == QColor(1, 2, 3); }},
        {"9.", colour("9.", c2),
         [&] {
             return fileMenu.palette().color(QPalette::Highlight) == QColor(7, 8, 9) &&
                    w.menuBar()->palette().color(QPalette::Highlight) == QColor(7, 8, 9);
         }},
        {"12.不显示目录", check("12.不显示目录", true),
         [&] { return !tabShown(w.leftTabs(), QStringLiteral("目录")); }},
        {"12.不显示搜索", check("12.不显示搜索", true),
         [&] { return !tabShown(w.leftTabs(), QStringLiteral("搜索")); }},
        {"12.不显示书签", check("12.不显示书签", true),
         [&] { return !tabShown(w.leftTabs(), QStringLiteral("书签")); }},
        {"12.不显示索引",
         [](Dialog& d) {
             // The previous case hid the Directory tab. This one brings it back while hiding the
             // index, so the tree must be the tab in front.
             check("12.不显示索引", true)(d);
             check("12.不显示目录", false)(d);
         },
         [&] {
             // The tree, shown again, is in front of the hidden ones.
             return !tabShown(w.leftTabs(), QStringLiteral("索引")) &&
                    w.leftTabs().tabText(w.leftTabs().currentIndex()) == QStringLiteral("目录") &&
                    w.leftTabs().isTabVisible(w.leftTabs().currentIndex());
         }},
        {"2.字号",
         [](Dialog& d) {
             // The Page editor's default font size follows this spin box.
             qobject_cast<QSpinBox*>(d.field(QStringLiteral("2.字号")))->setValue(15);
         },
         [&] { return w.pageDisplay().text().richEditor().defaults().pointSize == 15; }},
        {"14.字号",
         [](Dialog& d) {
             qobject_cast<QSpinBox*>(d.field(QStringLiteral("14.字号")))->setValue(13);
         },
         [&] { return w.treeView().font().pointSize() == 13; }},
        {"30.", check("30.", true), [&] { return w.searchPanel().plusHint().isHidden(); }},
        {"34.2", check("34.2", true), [&] { return w.searchPanel().initialsBox().isChecked(); }},
        {"19.",
         [](Dialog& d) {
             // Index 1 of the combo box selects the single-list display of the search panel.
             qobject_cast<QComboBox*>(d.field(QStringLiteral("19.")))->setCurrentIndex(1);
         },
         [&] { return w.searchPanel().display() == app::SearchPanel::Display::SingleList; }},
        {"25.", check("25.", true), [&] { return w.searchPanel().orderBoxShown(); }},
        {"21.", check("21.", true),
         [&] {
             // Case 25 had shown the order box. Option 21 hides it again, together with the
             // initials box, so 21 overrides 25.
             return w.searchPanel().initialsBox().isHidden() && !w.searchPanel().orderBoxShown();
         }},
        {"17.", check("17.", true), [&] { return w.searchPanel().contentButton().isHidden(); }},
        {"59.", check("59.", true), [&] { return w.pageDisplay().look().wheelZoom; }},
        {"15.",
         [](Dialog& d) {
             qobject_cast<QLineEdit*>(d.field(QStringLiteral("15.")))
                 ->setText(QStringLiteral("拖到这里"));
         },
         [&] { return collector.shownText() == QStringLiteral("拖到这里"); }},
        {"18.", check("18.", true),
         [&] { return mainBar()->toolButtonStyle() == Qt::ToolButtonTextUnderIcon; }},
        {"20.", check("20.", false), [&] { return !w.treeSettings().showPath; }},
        {"29.", check("29.", true), [&] { return w.locationBar().isHidden(); }},
        {"31.", check("31.", false), [&] { return !w.pageDisplay().look().builtInPdf; }},
        {"37.", check("37.", false), [&] { return !w.treeSettings().picturesAsWebPage; }},
        {"46.", check("46.", true),
         [&] {
             // The panel is made first. Then the file chooser is replaced, so the import takes the
             // one prepared page without a dialog.
             auto& imports = w.imports();
             imports.panel();
             // The page's title differs from its file name. With 46 on, the new Directory must be
             // named "page", after the file, not after the title.
             const QString page = f.put("in/page.htm", "<title>标题</title><body>p</body>");
             imports.chooseFiles = [page](const QString&, int) { return QStringList{page}; };
             return Fixture::done(imports.importFiles()) &&
                    f.names().contains(QStringLiteral("page")) &&
                    !f.names().contains(QStringLiteral("标题"));
         }},
        {"27.", check("27.", true),
         [&] {
             // The content folder takes the site's title, not "bookpath".
             auto& pub = w.publishing();
             // The folder chooser and the browser are replaced, so the export runs without a
             // dialog and without opening anything.
             pub.chooseFolder = [&] { return QString::fromStdString(f.file("site").string()); };
             pub.openInBrowser = [](const std::filesystem::path&) { return true; };
             return Fixture::done(pub.exportSite()) &&
                    std::filesystem::exists(f.file("site") / "index.htm") &&
                    !std::filesystem::exists(f.file("site") / "bookpath");
         }},
        {"60.", check("60.", true),
         [&] {
             QAction* all = nullptr;
             // Walks the menu bar and every submenu breadth-first until an action has the caption
             // "生成所有目录链接".
             QList<QAction*> todo = w.menuBar()->actions();
             while (!todo.isEmpty() && !all) {
                 QAction* a = todo.takeFirst();
                 if (a->text() == QStringLiteral("生成所有目录链接")) all = a;
                 if (a->menu()) todo << a->menu()->actions();
             }
             if (!all) return false;
             all->trigger();
             // Reads at most 1 MiB (`1 << 20` bytes) of the generated page. The page is GBK text,
             // so the numbering "1、" is searched for in GBK.
             const auto page = text::readWholeFile(
                 w.book().session().folder() / std::filesystem::path(u8"总目录.htm"), 1 << 20);
             return f.idle() && page && page->find(test::gbk("1、")) != std::string::npos;
         }},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so each change is applied by its own accept and adds to
        // those before it.
        auto* dialog = settingsWindows.openSoftwareSettings();
        QVERIFY(dialog);
        c.set(*dialog);
        dialog->accept();
        QVERIFY2(c.effect(), c.option);
    }
    // All of it kept, confirmed.
    const auto saved = settings::SoftwareSettings::load(w.paths().settingsFolder / "qzwsini1.ini");
    QVERIFY(saved.hideLocationBar() && saved.linkPagesNumbered() && saved.siteFilesByTitle());
    QCOMPARE(saved.version(), std::string(settings::kSettingsVersion));
}

// The flags of "文书设置" that shape a Book read, set by its author and
// seen by its reader; the author's own window keeps everything.
void OptionEffectsTest::eachBookFlagShapesTheBookRead() {
    const struct {
        const char* flag;
        bool checked;
        // Checked only in the window that reads the Book. The author's window is checked
        // separately, with flag 30 left out.
        std::function<bool(app::MainWindow&)> effect;  // in the Book read
    } cases[] = {
        {"10.", true,
         [](app::MainWindow& w) { return w.leftTabs().parentWidget()->isHidden(); }},
        {"16.", false,  // stored as "hidden"
         [](app::MainWindow& w) {
             for (auto* b : w.findChildren<QToolButton*>())
                 if (b->toolTip() == QStringLiteral("放大字体")) return b->isHidden();
             return false;
         }},
        {"30.", true,
         [](app::MainWindow& w) {
             // Core index 1 is "二", the child added under "一". It is expanded only when flag 30 is
             // on.
             return w.treeView().isExpanded(w.treeControl().mainModel().indexForCore(1));
         }},
        {"33.", true,
         [](app::MainWindow& w) {
             for (auto* b : w.findChildren<QPushButton*>())
                 if (b->text() == QStringLiteral("附件另存为")) return b->isHidden();
             return false;
         }},
    };
    // The temporary folder is outside the inner block, so the saved Book outlives the author's
    // fixture and g can open it.
    const QTemporaryDir keep;
    const std::filesystem::path path = (keep.path() + "/read.qzd").toStdString();
    {
        Fixture f;
        QVERIFY(f.window->startUp({}));
        f.addDirectories({"一"});
        auto& book = f.window->book();
        tree::TreeEditor editor(book.tree(), f.window->treeSettings(), f.window->prompter(),
                                book.state());
        // "二" becomes core index 1 under "一". "三" becomes core index 2 under "二".
        QVERIFY(editor.add(tree::AddMode::Child, 0, {.name = test::gbk("二")}).ok());
        QVERIFY(editor.add(tree::AddMode::Child, 1, {.name = test::gbk("三")}).ok());
        // Rebuilds the tree view from the Book, so it shows the two children just added.
        f.window->treeControl().showBook();
        auto* dialog = f.window->findChild<app::SettingsController*>()->openBookSettings();
        QVERIFY(dialog);
        for (const auto& c : cases) {
            QCheckBox* box = dialog->option(QString::fromUtf8(c.flag));
            QVERIFY2(box, c.flag);
            box->setChecked(c.checked);
        }
        // The home Directory is given 1-based. So 3 means core index 2, "三", which `first` reaches
        // at the end.
        dialog->homeDirectory().setValue(3);  // "17.": the third Directory
        // The collector: none with this Book in normal mode, one when read.
        dialog->option(QStringLiteral("11."))->setChecked(true);
        dialog->option(QStringLiteral("22."))->setChecked(true);
        // Index 1 of the open mode sets browse mode, which is why g opens the Book in reading
        // mode.
        dialog->openMode().setCurrentIndex(1);  // browse
        dialog->accept();
        // Nothing of it while the author edits.
        // (The author's own tree opens where the new Directories were made.)
        for (const auto& c : cases)
            if (std::string_view(c.flag) != "30.") QVERIFY2(!c.effect(*f.window), c.flag);
        // With reading mode false and the last argument true, the collector is not asked for at
        // start.
        QVERIFY(!store::collectorAtStart(book.header(), book.settings(), false, true));
        QVERIFY(Fixture::done(f.window->files().saveAsPath(path)));
    }
    Fixture g;
    QVERIFY(g.startWith(path));
    QVERIFY(g.window->book().readingMode());
    for (const auto& c : cases) QVERIFY2(c.effect(*g.window), c.flag);
    auto& read = g.window->book();
    // In the reader, with reading mode true and the last argument false, the flags 11 and 22 ask
    // for the collector at start.
    QVERIFY(store::collectorAtStart(read.header(), read.settings(), read.readingMode(), false));
    // `first` goes to the home Directory set at 900, not to core index 0.
    g.window->history().first();
    QCOMPARE(g.window->book().tree().current(), 2L);
}

QTEST_MAIN(OptionEffectsTest)
#include "option_effects_test.moc"
