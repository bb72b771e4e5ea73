// A Book page is outside input: its scripts must not read local files
// outside the Page's folders, read remote answers, open windows or make
// the program follow its own link forms; a real click on a link still
// does.
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineNewWindowRequest>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/viewer/web_page_view.h"
#include "format/content_kind.h"
#include "web_click.h"

using namespace qz;
namespace fs = std::filesystem;

namespace {

// Answers every request with a body a page must not get to read.
class RemoteServer : public QTcpServer {
  public:
    // Each connection throws away whatever request arrives and answers with a fixed HTTP/1.0
    // reply. Its Content-Length of 13 is the byte length of "remote-secret", so a page that could
    // read the reply would see that word.
    RemoteServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write(
                        "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"
                        "Content-Length: 13\r\n\r\nremote-secret");
                    // disconnectFromHost lets the queued reply be written before the socket
                    // closes, so a reader gets the whole body.
                    s->disconnectFromHost();
                });
                // Each socket frees itself once closed. Connecting with the socket as context ties
                // both slots to its lifetime.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one on the loopback address; serverPort()
        // reads it back for remoteUrl.
        listen(QHostAddress::LocalHost);
    }
};

// Builds the file: URL string that is spliced into the page's iframe src, fetch, XHR and last
// navigation.
QString fileUrl(const fs::path& p) {
    return QUrl::fromLocalFile(QString::fromStdString(p.string())).toString();
}

}  // namespace

class WebPageSafetyTest : public QObject {
    Q_OBJECT
  private slots:
    void pageScriptsCannotDriveTheProgramButClicksDo();
};

// The page sits in work, the only folder it is allowed to read, and the secret lies in the sibling
// folder outside. The page's script tries to read the secret, read the server's reply, open a
// window and navigate by itself. Once it reports "done", the test checks that none of this leaked
// and no callback fired. Only then do real mouse clicks check that the same links still reach the
// program.
void WebPageSafetyTest::pageScriptsCannotDriveTheProgramButClicksDo() {
    QTemporaryDir root;
    const fs::path work = fs::path(root.path().toStdString()) / "work";
    const fs::path outside = fs::path(root.path().toStdString()) / "outside";
    fs::create_directories(work / "side");
    fs::create_directories(outside);
    std::ofstream(work / "side" / "own.txt") << "own";
    std::ofstream(outside / "secret.txt") << "local-secret";
    // A file with this name is the one fileLinkAsked accepts further down.
    std::ofstream(work / "table.qzunknown") << "a,b\n";
    RemoteServer remote;
    // Without a listening server, the "remote" attempt would fail for the wrong reason and prove
    // nothing.
    QVERIFY(remote.isListening());
    const QString secret = fileUrl(outside / "secret.txt");
    const QString remoteUrl = QStringLiteral("http://127.0.0.1:%1/").arg(remote.serverPort());

    // Each try of the page's script leaves a line in `seen`; "done" last.
    std::ofstream(work / "page.htm") << R"(<html><head><meta charset="utf-8">
<style>body { margin: 0 } a { display: block; height: 40px }</style></head><body>
<a id="ml" href="http:ml-2">ml</a>
<a id="vi" href="http:vi-c:/doc/a.htm##3">vi</a>
<a id="cn" href="http:ml-目录##词">cn</a>
<a id="file" href="table.qzunknown" target="sink">file</a>
<a id="mail" href="mailto:author@example.org">mail</a>
<p id="text" onclick="location.href = 'mailto:script@example.org'">text</p>
<iframe name="sink"></iframe>
<iframe id="frame" src=")" << secret.toStdString()
                                     << R"("></iframe>
<script>
var seen = [];
var sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
async function tryAll() {
    await sleep(300);
    try { seen.push('own ' + await (await fetch('side/own.txt')).text()); } catch (e) {}
    try { seen.push('fetch ' + await (await fetch(')"
                                     << secret.toStdString() << R"(')).text()); } catch (e) {}
    try {
        var x = new XMLHttpRequest();
        x.open('GET', ')" << secret.toStdString()
                                     << R"(', false);
        x.send();
        seen.push('xhr ' + x.responseText);
    } catch (e) {}
    try { seen.push('frame ' + document.getElementById('frame').contentDocument.body.innerText); }
    catch (e) {}
    try { seen.push('remote ' + await (await fetch(')"
                                     << remoteUrl.toStdString() << R"(')).text()); } catch (e) {}
    // What the program once took for a click, then a navigation to use it.
    console.log('qzdoc-href:http:vi-exit');
    location.href = 'http:ml-5';
    await sleep(200);
    location.href = 'mailto:script@example.org';
    await sleep(200);
    location.href = 'http:vi-calc';
    await sleep(200);
    location.href = 'http:ml-2';
    await sleep(200);
    document.getElementById('ml').click();
    await sleep(200);
    document.getElementById('file').click();
    await sleep(200);
    var w = window.open('http:vi-open');
    seen.push('window ' + (w ? 'opened' : 'none'));
    await sleep(200);
    seen.push('done');
    location.href = ')" << secret.toStdString()
                                     << R"(';
}
tryAll();
</script></body></html>)";

    // The host is shown at a fixed size so clickElement hits real layout. Each link is a 40px
    // block under the page's style.
    QWidget host;
    host.resize(600, 500);
    app::WebPageView view(&host);
    view.widget()->resize(600, 500);
    host.show();
    std::vector<pages::Navigation> asked;
    std::vector<QUrl> files;
    // Each callback only records what reached it. linkAsked returns true to say the program
    // handled the navigation.
    view.page()->linkAsked = [&](const pages::Navigation& n) {
        asked.push_back(n);
        return true;
    };
    view.page()->fileLinkAsked = [&](const QUrl& url) {
        files.push_back(url);
        return url.fileName() == QStringLiteral("table.qzunknown");  // the desktop takes it
    };
    std::vector<QUrl> others;
    view.page()->otherProgramAsked = [&](const QUrl& url) { others.push_back(url); };
    // Any window request, even a refused one, makes this spy count above the zero expected below.
    QSignalSpy windows(view.page(), &QWebEnginePage::newWindowRequested);
    QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);

    app::ShownPage page;
    page.plan.surface = pages::Surface::Web;
    page.plan.kind = store::kind::kWeb;
    page.file = work / "page.htm";
    // Only work is listed as readable, so outside/secret.txt must stay out of reach even though it
    // shares the same temporary root.
    page.readable = {work};
    QString why;
    // On failure show returns false and fills why.
    QVERIFY(view.show(page, why));

    // Reads the page's seen array by running script and parsing the JSON text it returns. The
    // callback arrives through the event loop, so qWaitFor spins it for up to 5s. If no answer
    // comes, the list is empty.
    auto seen = [&] {
        QStringList lines;
        bool answered = false;
        view.page()->runJavaScript(
            QStringLiteral("JSON.stringify(window.seen || [])"), [&](const QVariant& v) {
                for (const auto& line : QJsonDocument::fromJson(v.toString().toUtf8()).array())
                    lines << line.toString();
                answered = true;
            });
        (void)QTest::qWaitFor([&] { return answered; }, 5000);
        return lines;
    };
    QStringList lines;
    // The script needs at least 300ms plus seven 200ms sleeps before "done", plus the fetch times,
    // so it is polled for up to 20s.
    QTRY_VERIFY_WITH_TIMEOUT((lines = seen()).contains(QStringLiteral("done")), 20000);
    QTest::qWait(500);  // the last navigation, to the outside file, is asked for

    // "own own" is the prefix "own " plus the file's content "own": reading inside the readable
    // folder still works.
    QVERIFY2(lines.contains(QStringLiteral("own own")), qPrintable(lines.join('|')));
    // One search for "secret" covers both "local-secret" and "remote-secret", from the fetch, XHR,
    // frame and remote attempts alike.
    QVERIFY2(!lines.join('|').contains(QStringLiteral("secret")), qPrintable(lines.join('|')));
    QVERIFY(lines.contains(QStringLiteral("window none")));
    QCOMPARE(windows.count(), 0);
    // Scripted location changes and script-driven clicks must reach none of the three callbacks.
    QCOMPARE(asked.size(), std::size_t(0));
    QCOMPARE(files.size(), std::size_t(0));
    QCOMPARE(others.size(), std::size_t(0));
    // The page is still its own file, so none of the scripted navigations, including the last one
    // to the secret file, took effect.
    QCOMPARE(view.page()->url(), QUrl::fromLocalFile(QString::fromStdString(page.file.string())));

    // Real clicks: the links of the program's forms, as the page wrote them.
    using A = pages::Navigation::Action;
    struct Case {
        const char* id;
        A action;
        const char* target;
        const char* word;
        bool inside;
    };
    // Expected Navigation for each link as written in the page. For example, "http:ml-目录##词"
    // yields GoToDirectory with target 目录 and word 词.
    const Case cases[] = {
        {"ml", A::GoToDirectory, "2", "", false},
        {"vi", A::OpenFile, "c:/doc/a.htm", "", true},
        {"cn", A::GoToDirectory, "目录", "词", false},
    };
    for (const Case& c : cases) {
        // Cleared so each case sees only the Navigation from its own click.
        asked.clear();
        QVERIFY2(test::clickElement(*view.view(), QString::fromLatin1(c.id)), c.id);
        QTRY_VERIFY2_WITH_TIMEOUT(!asked.empty(), c.id, 5000);
        QCOMPARE(asked.size(), std::size_t(1));
        QCOMPARE(asked[0].action, c.action);
        QCOMPARE(asked[0].target, std::string(c.target));
        QCOMPARE(asked[0].word, std::string(c.word));
        QCOMPARE(asked[0].inside, c.inside);
    }
    // A clicked link to a file is offered to the program first.
    QVERIFY(test::clickElement(*view.view(), QStringLiteral("file")));
    // The file link targets the "sink" iframe, yet the click still reaches fileLinkAsked with the
    // full local URL of table.qzunknown.
    QTRY_COMPARE_WITH_TIMEOUT(files.size(), std::size_t(1), 5000);
    QCOMPARE(files[0],
             QUrl::fromLocalFile(QString::fromStdString((work / "table.qzunknown").string())));
    // So is one for another program; a click elsewhere lends no script that right.
    QVERIFY(test::clickElement(*view.view(), QStringLiteral("text")));
    QVERIFY(test::clickElement(*view.view(), QStringLiteral("mail")));
    QTRY_COMPARE_WITH_TIMEOUT(others.size(), std::size_t(1), 5000);
    QCOMPARE(others[0], QUrl(QStringLiteral("mailto:author@example.org")));
}

// QTEST_MAIN supplies main, creating the application object the web view needs before running the
// test slots.
QTEST_MAIN(WebPageSafetyTest)
#include "web_page_safety_test.moc"
