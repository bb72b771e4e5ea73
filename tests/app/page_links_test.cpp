// Links followed from a shown Page.

#include <QWebEngineView>
#include <QtTest>

#include <fstream>

#include "app/controllers/page_links.h"
#include "app/desktop_look.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "gui_fixture.h"

using namespace qz;
using test::Fixture;

class PageLinksTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { app::useDesktopLook(*QCoreApplication::instance()); }
    void linksOfAPageMarkedToOpenOutsideGoToTheDesktop();
};

// In a Page whose Directory opens its links outside (lks -1), a link to a
// file that exists (also under "qzdata" beside the Book) is not followed
// by the browser; other Pages' links are.
void PageLinksTest::linksOfAPageMarkedToOpenOutsideGoToTheDesktop() {
    Fixture f;
    QVERIFY(f.window->startUp({}));
    f.addDirectories({"网页"});
    auto& t = f.window->book().tree();
    t.setCurrent(0);
    // Of a type no desktop program takes: the test starts nothing.
    const auto file = f.file("table.qzunknown");
    std::ofstream(file) << "a,b\n";
    auto& links = f.window->pageLinks();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    QVERIFY(!links.openOutside(url));  // links of this Page stay in the browser
    t.main()[0].record.setLks(-1);
    QVERIFY(links.openOutside(url));
    QVERIFY(!links.openOutside(QUrl::fromLocalFile(QStringLiteral("/nowhere/x.qzunknown"))));
    QVERIFY(!links.openOutside(QUrl(QStringLiteral("https://example.org/a.htm"))));

    // "http:vi-page.htm##3": the page is shown here, in the Page area.
    std::ofstream(f.file("other.htm")) << "<html><body>other</body></html>";
    pages::Navigation n;
    n.action = pages::Navigation::Action::OpenFile;
    n.target = f.file("other.htm").string();
    n.inside = true;
    QVERIFY(links.follow(n));
    auto& display = f.window->pageDisplay();
    QCOMPARE(display.current(), static_cast<app::PageView*>(&display.web()));
    QCOMPARE(display.web().view()->url(),
             QUrl::fromLocalFile(QString::fromStdString(f.file("other.htm").string())));
}

QTEST_MAIN(PageLinksTest)
#include "page_links_test.moc"
