#include "app/viewer/web_page_view.h"

#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>
#include <cmath>

namespace qz::app {

namespace {
const QString kHrefMark = QStringLiteral("qzdoc-href:");

// Tells the program, through the console, the href a click follows as the
// page wrote it.
const char* kClickHook = R"(
document.addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    if (a) console.log('qzdoc-href:' + a.getAttribute('href'));
}, true);
)";
}  // namespace

WebPage::WebPage(QObject* parent) : QWebEnginePage(parent) {
    QWebEngineScript hook;
    hook.setName(QStringLiteral("qzdoc-click-hook"));
    hook.setSourceCode(QString::fromLatin1(kClickHook));
    hook.setInjectionPoint(QWebEngineScript::DocumentReady);
    hook.setWorldId(QWebEngineScript::ApplicationWorld);
    hook.setRunsOnSubFrames(true);
    scripts().insert(hook);
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                       const QString&) {
    if (message.startsWith(kHrefMark)) rawHref_ = message.mid(kHrefMark.size());
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (type != NavigationTypeLinkClicked && type != NavigationTypeOther)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // The href as written ("http:ml-3"), else the address Chromium made of it.
    const QString address = rawHref_.isEmpty() ? url.toString() : rawHref_;
    rawHref_.clear();
    const auto n = pages::classifyNavigation(address.toStdString());
    if (n.action == pages::Navigation::Action::Follow)
        return !(type == NavigationTypeLinkClicked && fileLinkAsked && fileLinkAsked(url));
    if (linkAsked) linkAsked(n);
    return false;
}

WebPageView::WebPageView(QWidget* parent)
    : panel_(new QWidget(parent)),
      tools_(new QToolBar(panel_)),
      view_(new QWebEngineView(panel_)),
      page_(new WebPage(view_)) {
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools_);
    layout->addWidget(view_);
    tools_
        ->addAction(QStringLiteral("TXT"), view_,
                    [this] {
                        if (backToText) backToText();
                    })
        ->setToolTip(QStringLiteral("切换到文本格式"));
    tools_->addAction(QStringLiteral("确认修改"), view_, [this] {
        if (confirmEdits) confirmEdits();
    });
    tools_->hide();
    view_->setPage(page_);
    // The blank page has let go of the last document: now the Page.
    QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool) {
        const std::string next = steps_.loaded(page_->url().toString().toStdString());
        if (!next.empty()) page_->setUrl(QUrl(QString::fromStdString(next)));
        if (editing_) applyEditing();
    });
}

void WebPageView::setEditing(bool on) {
    editing_ = on;
    tools_->setVisible(on);
    if (on)
        applyEditing();
    else
        page_->runJavaScript(QStringLiteral("document.designMode = 'off';"));
}

void WebPageView::applyEditing() {
    // Edits are noticed by the page itself; a newly loaded page starts clean.
    page_->runJavaScript(QStringLiteral(
        "document.designMode = 'on'; window.qzEdited = false;"
        "document.addEventListener('input', function () { window.qzEdited = true; }, true);"));
}

QVariant WebPageView::evaluate(const QString& script) {
    QVariant result;
    bool answered = false;
    QEventLoop loop;
    page_->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!answered) loop.exec();
    return result;
}

bool WebPageView::edited() {
    return editing_ && evaluate(QStringLiteral("window.qzEdited === true")).toBool();
}

std::optional<QString> WebPageView::html() {
    const QVariant v = evaluate(QStringLiteral(
        "(document.doctype ? new XMLSerializer().serializeToString(document.doctype) + "
        "'\\n' : '') + document.documentElement.outerHTML"));
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

std::filesystem::path WebPageView::file() const {
    const QUrl url = page_->url();
    return url.isLocalFile() ? std::filesystem::path(url.toLocalFile().toStdString())
                             : std::filesystem::path();
}

void WebPageView::clear() {
    steps_.naviblank(0, 0, {});
    view_->setUrl(QUrl(QStringLiteral("about:blank")));
}

bool WebPageView::show(const ShownPage& page, QString& why) {
    QUrl target;
    if (!page.url.isEmpty()) {
        target = QUrl::fromUserInput(page.url);
    } else if (!page.file.empty()) {
        target = QUrl::fromLocalFile(QString::fromStdString(page.file.string()));
    } else {
        why = QStringLiteral("网页文件不存在!");
        return false;
    }
    const auto first =
        steps_.naviblank(7, page.plan.kind, target.toString(QUrl::FullyEncoded).toStdString());
    view_->setUrl(first == pages::BrowserSteps::First::PageFile
                      ? target
                      : QUrl(QStringLiteral("about:blank")));
    return true;
}

bool WebPageView::find(const QString& text, bool backward) {
    // The page answers later; what it finds is selected.
    page_->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
    return true;
}

bool WebPageView::zoom(int steps) {
    const qreal factor = view_->zoomFactor() * std::pow(1.1, steps);
    view_->setZoomFactor(std::clamp<qreal>(factor, 0.25, 5.0));
    return true;
}

bool WebPageView::print(QPrinter& printer) {
    view_->print(&printer);
    return true;
}

}  // namespace qz::app
