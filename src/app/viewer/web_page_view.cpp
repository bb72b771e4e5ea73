#include "app/viewer/web_page_view.h"

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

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
    if (n.action == pages::Navigation::Action::Follow) return true;
    if (linkAsked) linkAsked(n);
    return false;
}

WebPageView::WebPageView(QWidget* parent)
    : view_(new QWebEngineView(parent)), page_(new WebPage(view_)) {
    view_->setPage(page_);
}

void WebPageView::clear() {
    view_->setUrl(QUrl(QStringLiteral("about:blank")));
}

bool WebPageView::show(const ShownPage& page, QString& why) {
    if (!page.url.isEmpty()) {
        view_->setUrl(QUrl::fromUserInput(page.url));
        return true;
    }
    if (page.file.empty()) {
        why = QStringLiteral("网页文件不存在!");
        return false;
    }
    view_->setUrl(QUrl::fromLocalFile(QString::fromStdString(page.file.string())));
    return true;
}

}  // namespace qz::app
