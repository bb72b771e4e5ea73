/*
 * Shows web Pages in a Qt WebEngine view and lets them be edited in place. WebPage watches
 * navigation: a hook script in the application world logs each link click to the console, prefixed
 * with a random mark made for this page. javaScriptConsoleMessage keeps the latest report, and
 * acceptNavigationRequest consumes it through takeClick to decide whether the program's own link
 * forms act and whether a local document adds its folder to the readable list that FileGuard
 * checks. WebPageView builds the editor panel, which is two toolbars over a stack holding the
 * browser and an optional source view. It loads Pages through BrowserSteps, often by way of a
 * blank page, and runs search marks, design mode and state queries as application-world scripts.
 * Marks wait in marking_ while loading_ is set, and loadFinished runs them once the Page itself is
 * in.
 */
#include "app/viewer/web_page_view.h"

#include <QKeyEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <algorithm>
#include <cmath>

#include "app/viewer/book_web_settings.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// Reports a trusted click on a link: the address the browser will go to
// and the href as the page wrote it. It runs in the program's own script
// world, so neither the secret mark nor this listener is within reach of
// the page's scripts; clicks that scripts make are not trusted.
const char* kClickHook = R"(
(function () {
    var mark = '%1';
    document.addEventListener('click', function (e) {
        if (!e.isTrusted) return;
        // From the element clicked outwards, through open shadow trees too.
        var path = e.composedPath();
        for (var i = 0; i < path.length; ++i) {
            var a = path[i];
            if (!a.matches || !a.matches('a[href], area[href]')) continue;
            if (typeof a.href === 'string')
                console.log(mark + a.href + '\n' + a.getAttribute('href'));
            return;
        }
    }, true);
})();
)";

// `s` as a JavaScript string literal.
QString jsQuoted(const QString& s) {
    QString out = QStringLiteral("'");
    for (QChar c : s) {
        if (c == u'\\' || c == u'\'' || c.unicode() < 0x20 || c == QChar(0x2028) ||
            c == QChar(0x2029) || c == u'<')
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'\'';
}

// Ctrl+A in a text view selects and copies everything.
class CopyOnSelectAll : public QObject {
  public:
    // Parented to the edit it watches, so it is deleted with that edit; the caller must still
    // install it as a filter.
    explicit CopyOnSelectAll(QPlainTextEdit* edit) : QObject(edit), edit_(edit) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
            edit_->selectAll();
            edit_->copy();
            // Returning true swallows the key press, so the edit's own select-all does not run
            // again after this one.
            return true;
        }
        // Every other event goes on unchanged.
        return QObject::eventFilter(watched, event);
    }

  private:
    QPlainTextEdit* edit_;
};

// How long a reported click waits for the navigation it starts.
constexpr qint64 kClickLifeMs = 3000;

QString secretMark() {
    // Four 32-bit values from the system generator, each padded to eight hex digits, follow the
    // prefix: 32 hex digits in all, then a colon. The mark holds only letters, digits, '-' and
    // ':', so it needs no quoting inside the hook's JS string.
    QString mark = QStringLiteral("qzdoc-click-");
    for (int i = 0; i < 4; ++i)
        mark += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return mark + QLatin1Char(':');
}

// Whether the browser itself goes to `url` (else it is for another program).
bool browserShows(const QUrl& url) {
    // A clicked link whose scheme is not in this list never becomes a browser navigation, so
    // javaScriptConsoleMessage hands it to otherProgramAsked.
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"),       QStringLiteral("file"),
        QStringLiteral("about"), QStringLiteral("data"),        QStringLiteral("blob"),
        QStringLiteral("ftp"),   QStringLiteral("javascript"),  QStringLiteral("ws"),
        QStringLiteral("wss"),   QStringLiteral("view-source"), QStringLiteral("qrc")};
    return schemes.contains(url.scheme(), Qt::CaseInsensitive);
}

fs::path realPath(const fs::path& p) {
    // weakly_canonical resolves symlinks and '..' for the part of the path that exists, so a link
    // inside a readable folder that points outside it is judged by its target. On any error the
    // path is only normalised lexically.
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

bool below(const fs::path& file, const fs::path& folder) {
    // Both paths must be in the same form (see realPath). /a/b/c against /a/b gives "c", which is
    // inside; /a/x gives "../x", which is outside. The same path gives ".", which also counts.
    // Different roots give an empty result, which counts as outside.
    const auto rel = file.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

// Keeps the page's loads of local files (pictures, scripts, frames, fetch)
// below its readable folders. Main-frame documents are judged when the
// navigation is asked for.
class FileGuard : public QWebEngineUrlRequestInterceptor {
  public:
    // Parented to the page, so it is deleted with the page it guards.
    explicit FileGuard(WebPage& page) : QWebEngineUrlRequestInterceptor(&page), page_(page) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // Only file: requests are judged here; requests for any other scheme pass untouched.
        if (info.requestUrl().scheme() != QLatin1String("file")) return;
        // Main-frame documents pass here because acceptNavigationRequest decides them, and it can
        // first add a clicked or typed document's folder to the readable list.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
        if (!page_.mayRead(info.requestUrl())) info.block(true);
    }

  private:
    WebPage& page_;
};

}  // namespace

// The mark is drawn once, so every report from this page's hook carries the same prefix for the
// page's whole life.
WebPage::WebPage(QObject* parent) : QWebEnginePage(parent), clickMark_(secretMark()) {
    QWebEngineScript hook;
    hook.setName(QStringLiteral("qzdoc-click-hook"));
    hook.setSourceCode(QString::fromLatin1(kClickHook).arg(clickMark_));
    // Injected at document creation, before page scripts run, so the listener is in place for the
    // first click.
    hook.setInjectionPoint(QWebEngineScript::DocumentCreation);
    hook.setWorldId(QWebEngineScript::ApplicationWorld);
    // Clicks inside frames report too, through the same console hook of this page.
    hook.setRunsOnSubFrames(true);
    scripts().insert(hook);

    // Scripts run: a Page's auto-scroll and picture zoom are scripts.
    lockDownBookWeb(*settings(), true);
    setUrlRequestInterceptor(new FileGuard(*this));
}

void WebPage::setReadableFolders(const std::vector<fs::path>& folders) {
    // The list is replaced rather than extended, so folders of an earlier Page do not carry over.
    // Empty entries are skipped.
    readable_.clear();
    for (const auto& f : folders)
        if (!f.empty()) addReadable(f);
}

void WebPage::addReadable(const fs::path& folder) {
    fs::path c = realPath(folder);
    // A path ending in a separator has an empty filename. Its parent is the same folder without
    // the separator, which is the form that below() and the == test in mayRead compare against.
    if (!c.has_filename()) c = c.parent_path();  // "…/qzomusic/"
    // Duplicates are dropped, so repeated clicks within one folder do not grow the list.
    if (std::find(readable_.begin(), readable_.end(), c) == readable_.end()) readable_.push_back(c);
}

bool WebPage::mayRead(const QUrl& url) const {
    // Only file: URLs with no host, or with "localhost", qualify; a URL naming any other host is
    // refused outright.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return false;
    // Made canonical in the same way as the stored folders, so a '..' or a symlink is judged by
    // where it really leads.
    const fs::path file = realPath(fs::path(url.toLocalFile().toStdString()));
    // With an empty readable list, any_of gives false, so no local file may be read.
    return std::any_of(readable_.begin(), readable_.end(), [&](const fs::path& folder) {
        return file == folder || below(file, folder);
    });
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                       const QString&) {
    // Console lines without the mark, including the page's own logging, are ignored; a page script
    // would need the random mark to forge a report.
    if (!message.startsWith(clickMark_)) return;
    const QString report = message.mid(clickMark_.size());
    // A report is "address\nhref". The first newline splits it, so any later newline stays in the
    // href, and a report with no newline is dropped.
    const auto cut = report.indexOf(QLatin1Char('\n'));
    if (cut < 0) return;
    // The timer is left unstarted until the click is known to be kept.
    Click c{QUrl(report.left(cut)), report.mid(cut + 1), {}};
    // These addresses start no browser navigation, so they go straight to the desktop hook and are
    // never stored.
    if (!browserShows(c.url)) {
        if (otherProgramAsked) otherProgramAsked(c.url);
        return;
    }
    c.when.start();
    // Only the latest click is kept; a newer report replaces one that was never consumed.
    click_ = std::move(c);
}

std::optional<QString> WebPage::takeClick(const QUrl& url, NavigationType type) {
    // A stored click is consumed only by a link-clicked navigation to exactly its address within
    // kClickLifeMs. Other navigation types, and addresses that do not match, leave it stored for a
    // later request.
    if (!click_ || type != NavigationTypeLinkClicked) return std::nullopt;
    if (click_->when.elapsed() > kClickLifeMs) {
        // A stale click is discarded by the first link navigation that looks at it.
        click_.reset();
        return std::nullopt;
    }
    if (click_->url != url) return std::nullopt;
    QString href = std::move(click_->href);
    click_.reset();
    return href;
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    using A = pages::Navigation::Action;
    // Taken before the switch, so a matching click is consumed whichever branch follows.
    const std::optional<QString> clicked = takeClick(url, type);
    // The href as written ("http:ml-3"), else the address Chromium made of it.
    const QString address = clicked ? *clicked : url.toString();
    // The href as written is classified when a click is known, because Chromium's normalised URL
    // can lose the program's own link form.
    const auto n = pages::classifyNavigation(address.toStdString());
    switch (n.action) {
        case A::Follow:
            break;
        case A::NextDirectory:
        // These two act without a click, since the media pages start them from scripts. The
        // browser navigation itself is always refused.
        case A::NextPlayable:
            // The end of a clip: the media pages go on by themselves.
            if (linkAsked) linkAsked(n);
            return false;
        // Every other program action needs a click; without one it is refused and nothing is
        // called, so a page script cannot drive the program.
        default:
            // The program's own links act on a click only.
            if (clicked && linkAsked) linkAsked(n);
            return false;
    }
    // A clicked link is offered to the program first; when fileLinkAsked answers true, the browser
    // stays where it is.
    if (clicked && fileLinkAsked && fileLinkAsked(url)) return false;
    // Clicked or typed local documents add their folder, so their pictures and scripts load.
    // Back/forward and reload pass unchecked. Any other local main-frame navigation needs a folder
    // that is already readable.
    if (isMainFrame && url.isLocalFile()) {
        // A document the program opens, or the user by a click, may read
        // its own folder; a page's script leads only where it may read.
        if (clicked || type == NavigationTypeTyped)
            addReadable(fs::path(url.toLocalFile().toStdString()).parent_path());
        else if (type != NavigationTypeBackForward && type != NavigationTypeReload && !mayRead(url))
            return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

// Members are built in declaration order, which matches this list, and each uses only earlier
// ones: format_ before asItIs_, view_ before page_. page_ is parented to view_ and is deleted with
// it.
WebPageView::WebPageView(QWidget* parent)
    : panel_(new QWidget(parent)),
      tools_(new QToolBar(panel_)),
      format_(new QToolBar(panel_)),
      stack_(new QStackedWidget(panel_)),
      asItIs_(new QAction(QStringLiteral("不对网页进行处理"), format_)),
      view_(new QWebEngineView(stack_)),
      page_(new WebPage(view_)) {
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools_);
    layout->addWidget(format_);
    layout->addWidget(stack_);
    stack_->addWidget(view_);
    // Adds a button whose click only forwards its caption to `command`; with no command set, the
    // click does nothing. view_ is the context, so the connection ends with the view.
    auto ask = [this](QToolBar* row, const char* caption) {
        const QString c = QString::fromUtf8(caption);
        return row->addAction(c, view_, [this, c] {
            if (command) command(c);
        });
    };
    ask(tools_, "字体");
    tools_->addAction(QStringLiteral("确认修改"), view_, [this] {
        if (confirmEdits) confirmEdits();
    });
    ask(tools_, "目录链接");
    // "新建" and "转换" carry their menus; the controller fills them.
    for (const char* caption : {"新建", "转换"}) {
        QAction* a = tools_->addAction(QString::fromUtf8(caption));
        a->setMenu(new QMenu(tools_));
        // InstantPopup makes the whole button open its menu at once, since these two actions have
        // no command of their own.
        if (auto* button = qobject_cast<QToolButton*>(tools_->widgetForAction(a)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
    ask(tools_, "网页源码");
    // setDesignMode ignores this while not editing.
    tools_->addAction(QStringLiteral("浏览网页"), view_, [this] { setDesignMode(!designMode_); });
    ask(tools_, "调用外部编辑器");
    tools_
        ->addAction(QStringLiteral("TXT"), view_,
                    [this] {
                        if (backToText) backToText();
                    })
        ->setToolTip(QStringLiteral("切换到文本格式"));
    // The formatting row: the browser's own commands, then the program's.
    const std::pair<const char*, const char*> commands[] = {
        {"粗体", "bold"},          {"斜体", "italic"},        {"下划线", "underline"},
        {"左对齐", "justifyLeft"}, {"居中", "justifyCenter"}, {"右对齐", "justifyRight"}};
    // Each browser command name goes to execCommand unchanged, e.g. "bold" from the first entry.
    for (auto [caption, name] : commands) {
        const QString n = QString::fromLatin1(name);
        format_->addAction(QString::fromUtf8(caption), view_, [this, n] { execCommand(n); });
    }
    ask(format_, "插入时间");
    // No handler is attached: callers read its checked state through storeAsItIs().
    asItIs_->setCheckable(true);
    asItIs_->setToolTip(QStringLiteral("勾上该选项后，会加快网页处理速度"));
    format_->addAction(asItIs_);
    ask(format_, "超链接");
    ask(format_, "去超链接下划线");
    ask(format_, "插入");
    // Both rows start hidden; setEditing and setDesignMode show them.
    tools_->hide();
    format_->hide();
    view_->setPage(page_);
    // The blank page has let go of the last document: now the Page.
    QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool) {
        // A non-empty answer from steps_ is the next address, loaded at once, and it keeps
        // loading_ set. For example, after the blank page finishes it names the Page, and only the
        // Page's own load clears loading_.
        const std::string next = steps_.loaded(page_->url().toString().toStdString());
        if (!next.empty()) page_->setUrl(QUrl(QString::fromStdString(next)));
        // Reapplied on every load, since a new document starts without design mode or the input
        // listener.
        if (editing_) applyEditing();
        if (textSizeChosen_) applyTextSize();
        loading_ = !next.empty();
        // Pending marks run only after the final load, never on the blank page before it.
        if (!loading_ && marking_) runMarking();
    });
}

QAction* WebPageView::action(const QString& caption) const {
    // The tool row is searched first, then the formatting row; the first caption match wins, and
    // nullptr is returned if none matches. The design-mode toggle is found only under its current
    // caption.
    for (QToolBar* row : {tools_, format_})
        for (QAction* a : row->actions())
            if (a->text() == caption) return a;
    return nullptr;
}

void WebPageView::setEditing(bool on) {
    editing_ = on;
    // Entering or leaving editing forgets an outside change.
    changedOutside_ = false;
    tools_->setVisible(on);
    if (sourceShown()) {
        // Stored from the source: the browser shows what was stored.
        hideSource();
        // The source view's text is dropped, not read back; the reload shows the file as stored.
        page_->triggerAction(QWebEnginePage::Reload);
    }
    if (on) {
        // Editing always begins in design mode, and applyEditing then resets the edited mark for
        // this document.
        setDesignMode(true);
        applyEditing();
    } else {
        // Hidden here directly, because setDesignMode returns early once editing_ is false.
        format_->hide();
        page_->runJavaScript(QStringLiteral("document.designMode = 'off';"),
                             QWebEngineScript::ApplicationWorld);
    }
}

void WebPageView::setDesignMode(bool on) {
    // Outside editing, design mode does not change, so a browsed Page cannot be switched into it.
    if (!editing_) return;
    designMode_ = on;
    format_->setVisible(on);
    QAction* toggle = nullptr;
    // The toggle is found under either caption because this method renames it; the last match
    // wins.
    for (QAction* a : tools_->actions())
        if (a->text() == QStringLiteral("浏览网页") || a->text() == QStringLiteral("编辑网页"))
            toggle = a;
    if (toggle) {
        // The caption names the mode a click switches to, and it is bold while the page is
        // browsed.
        toggle->setText(on ? QStringLiteral("浏览网页") : QStringLiteral("编辑网页"));
        QFont f = toggle->font();
        f.setBold(!on);
        toggle->setFont(f);
    }
    // designMode belongs to the document, so setting it from the application world affects the
    // page that all worlds share.
    page_->runJavaScript(on ? QStringLiteral("document.designMode = 'on';")
                            : QStringLiteral("document.designMode = 'off';"),
                         QWebEngineScript::ApplicationWorld);
}

void WebPageView::execCommand(const QString& name, const QString& value) {
    // Ignored unless editing in design mode. Name and value both go through jsQuoted, so any text
    // arrives as a string, and an empty value becomes ''.
    if (!editing_ || !designMode_) return;
    // Marked as edited here too: not every command fires an input event.
    // Without a caret in the page, what is inserted goes to its end.
    page_->runJavaScript(QStringLiteral("(function () { var s = window.getSelection();"
                                        "if (!s.rangeCount && document.body) {"
                                        "  var r = document.createRange();"
                                        "  r.selectNodeContents(document.body); r.collapse(false);"
                                        "  s.addRange(r); }"
                                        "document.execCommand(%1, false, %2);"
                                        "window.qzEdited = true; })()")
                             .arg(jsQuoted(name), jsQuoted(value)),
                         QWebEngineScript::ApplicationWorld);
    // Focus goes back to the page, so typing continues at the caret.
    view_->setFocus();
}

void WebPageView::insertHtml(const QString& html) {
    // Same guard as execCommand. The HTML is a single quoted argument whose '<' is escaped, so it
    // cannot end the script it sits in.
    if (!editing_ || !designMode_) return;
    // Over the selection; where the browser declines (a caret beside a
    // player, say), at the end of the page.
    page_->runJavaScript(QStringLiteral("(function (h) { var b = document.body; if (!b) return;"
                                        "var before = b.innerHTML;"
                                        "if (!document.execCommand('insertHTML', false, h) ||"
                                        "    b.innerHTML === before)"
                                        "  b.insertAdjacentHTML('beforeend', h);"
                                        "window.qzEdited = true; })(%1)")
                             .arg(jsQuoted(html)),
                         QWebEngineScript::ApplicationWorld);
    view_->setFocus();
}

void WebPageView::showSource(const QString& html, bool changed) {
    // Created on the first call and kept afterwards; later calls only refill it.
    if (!source_) {
        // Made when first asked for: most sessions never show a source.
        source_ = new QPlainTextEdit(stack_);
        source_->setLineWrapMode(QPlainTextEdit::NoWrap);
        stack_->addWidget(source_);
        // Ctrl+A takes the whole source to the clipboard as well.
        source_->installEventFilter(new CopyOnSelectAll(source_));
        QObject::connect(source_, &QPlainTextEdit::textChanged, view_, [this] {
            // Only changes made while the source is visible count. setPlainText below fires this
            // as well when the view is already shown, which is why sourceChanged_ is set after it.
            if (sourceShown()) sourceChanged_ = true;
        });
    }
    source_->setPlainText(html);
    stack_->setCurrentWidget(source_);
    // Overrides any change flag that setPlainText raised.
    sourceChanged_ = changed;
    source_->setFocus();
}

void WebPageView::hideSource() {
    // The text stays in the view, but whether it was changed is forgotten.
    stack_->setCurrentWidget(view_);
    sourceChanged_ = false;
}

bool WebPageView::sourceShown() const {
    // False until the first showSource creates the view.
    return source_ && stack_->currentWidget() == source_;
}

void WebPageView::reloadChanged() {
    if (sourceShown()) hideSource();
    // askState counts the page as edited until setEditing clears this flag. Bypassing the cache
    // reads the file as it now is on disk.
    changedOutside_ = true;
    page_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

namespace {

// Search marks carry this attribute; they are taken off again before the
// page is edited, so that they never reach a stored Page.
const char* const kUnmark =
    "document.querySelectorAll('span[data-qzmark]').forEach(function (m) {"
    "  var p = m.parentNode; while (m.firstChild) p.insertBefore(m.firstChild, m);"
    "  p.removeChild(m); p.normalize(); });";

// Marks every occurrence of words[i] in the body's text (not in scripts,
// styles or form fields), selects the first one of words[0] and answers
// with the number marked.
const char* const kMark =
    "(function (words, fg, bg) {"
    "  var root = document.body; if (!root) return 0;"
    "  var count = 0, first = null;"
    "  words.forEach(function (w, wi) {"
    "    if (!w) return;"
    "    var lw = w.toLowerCase();"
    "    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {acceptNode:"
    "      function (n) { var t = n.parentNode ? n.parentNode.nodeName : '';"
    "        return /^(SCRIPT|STYLE|NOSCRIPT|TEXTAREA|TITLE)$/.test(t) ? 2 : 1; }});"
    "    var nodes = []; while (walker.nextNode()) nodes.push(walker.currentNode);"
    "    nodes.forEach(function (n) {"
    "      var at = n.nodeValue.toLowerCase().indexOf(lw);"
    "      while (at >= 0) {"
    "        var hit = n.splitText(at); n = hit.splitText(w.length);"
    "        var span = document.createElement('span');"
    "        span.setAttribute('data-qzmark', String(wi));"
    "        span.style.color = fg; span.style.backgroundColor = bg;"
    "        hit.parentNode.replaceChild(span, hit); span.appendChild(hit);"
    "        if (!first && wi === 0) first = span;"
    "        ++count;"
    "        at = n.nodeValue.toLowerCase().indexOf(lw);"
    "      }"
    "    });"
    "  });"
    "  if (first) {"
    "    window.scrollTo(0, 0);"
    "    var r = document.createRange(); r.selectNodeContents(first);"
    "    var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
    "    first.scrollIntoView({block: 'center'});"
    "  }"
    "  return count;"
    "})(%1, %2, %3)";

QString jsString(const QString& s) {
    QString out = QStringLiteral("'");
    for (QChar c : s) {
        if (c == u'\\' || c == u'\'' || c.unicode() < 0x20 || c == QChar(0x2028) ||
            c == QChar(0x2029))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'\'';
}

}  // namespace

void WebPageView::markWords(const QStringList& words, const QColor& text, const QColor& background,
                            std::function<void(int)> counted) {
    // A newer call replaces a pending one; while loading_ is set, the marking waits for
    // loadFinished.
    marking_ = Marking{words, text, background, std::move(counted)};
    if (!loading_) runMarking();
}

void WebPageView::runMarking() {
    // Moved out and reset first, so loadFinished cannot run the same marking twice. Callers run
    // this only while marking_ holds a value.
    Marking m = std::move(*marking_);
    marking_.reset();
    QStringList quoted;
    // Each word becomes a quoted literal, and the join makes a JS array: the words ab and c give
    // ['ab','c'].
    for (const QString& w : m.words) quoted << jsString(w);
    // Old marks are removed in the same script, so marks from an earlier search never nest inside
    // new ones. QColor::name() gives "#rrggbb".
    const QString script =
        QString::fromLatin1(kUnmark) +
        QString::fromLatin1(kMark).arg(u'[' + quoted.join(u',') + u']', jsString(m.text.name()),
                                       jsString(m.background.name()));
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [counted = std::move(m.counted)](const QVariant& v) {
                             // A page with no body answers 0. An invalid result also gives 0
                             // through toInt.
                             if (counted) counted(v.toInt());
                         });
}

void WebPageView::applyEditing() {
    // Edits are noticed in the page, by a listener in the program's own
    // script world (the page's scripts cannot set its mark); a newly loaded
    // page starts clean, without search marks.
    page_->runJavaScript(QString::fromLatin1(kUnmark) +
                             (designMode_ ? QStringLiteral("document.designMode = 'on';")
                                          : QStringLiteral("document.designMode = 'off';")) +
                             QStringLiteral("window.qzEdited = false;"
                                            "document.addEventListener('input', function () { "
                                            "window.qzEdited = true; }, true);"),
                         QWebEngineScript::ApplicationWorld);
}

void WebPageView::askState(QObject* context, std::function<void(const EditorState&)> answer) {
    // Whichever comes first, the page's answer or the time limit, answers.
    auto pending = std::make_shared<std::function<void(const EditorState&)>>(std::move(answer));
    // The guard turns null once `context` is destroyed, so no answer reaches a gone receiver.
    QPointer<QObject> guard(context);
    auto reply = [pending, guard](const EditorState& state) {
        if (!*pending || !guard) return;
        auto once = std::move(*pending);
        *pending = nullptr;
        once(state);
    };
    // Used when the page does not answer: edited, with no html, so a caller cannot take the page
    // as unchanged.
    const EditorState unanswered{.edited = true, .html = std::nullopt};
    if (!editing_) {
        // When not editing, the answer comes at once: not edited, no html.
        reply({});
        return;
    }
    if (sourceShown()) {
        // While the source view is shown, its text is the state.
        reply({.edited = sourceChanged_, .html = source_->toPlainText()});
        return;
    }
    // Copied now, so a later reloadChanged or setEditing does not alter this answer.
    const bool outside = changedOutside_;
    page_->runJavaScript(
        QStringLiteral("({edited: window.qzEdited === true, html: (document.doctype ? new "
                       "XMLSerializer().serializeToString(document.doctype) + '\\n' : '') + "
                       "document.documentElement.outerHTML})"),
        QWebEngineScript::ApplicationWorld, [reply, unanswered, outside](const QVariant& v) {
            const QVariantMap m = v.toMap();
            // A missing "html" key, for example after a script error, counts as unanswered.
            if (!m.contains(QStringLiteral("html"))) return reply(unanswered);
            reply({.edited = outside || m.value(QStringLiteral("edited")).toBool(),
                   .html = m.value(QStringLiteral("html")).toString()});
        });
    // Tied to `context`, so the timer dies with it. If the page answers first, this later call
    // finds the slot empty and does nothing.
    QTimer::singleShot(5000, context, [reply, unanswered] { reply(unanswered); });
}

std::filesystem::path WebPageView::file() const {
    // The page's current URL, which can be the blank page during a two-step load.
    const QUrl url = page_->url();
    return url.isLocalFile() ? std::filesystem::path(url.toLocalFile().toStdString())
                             : std::filesystem::path();
}

void WebPageView::clear() {
    // Pending marks are dropped and the step plan is reset. loading_ stays as it is until
    // loadFinished sets it from steps_.
    marking_.reset();
    steps_.naviblank(0, 0, {});
    view_->setUrl(QUrl(QStringLiteral("about:blank")));
}

bool WebPageView::show(const ShownPage& page, QString& why) {
    QUrl target;
    // A web address wins over a file; fromUserInput turns a bare host name into an http URL.
    if (!page.url.isEmpty()) {
        target = QUrl::fromUserInput(page.url);
    } else if (!page.file.empty()) {
        target = QUrl::fromLocalFile(QString::fromStdString(page.file.string()));
    } else {
        why = QStringLiteral("网页文件不存在!");
        return false;
    }
    std::vector<fs::path> readable = page.readable;
    // The Page's own folder is always readable, besides the folders the caller lists.
    if (!page.file.empty()) readable.push_back(page.file.parent_path());
    page_->setReadableFolders(readable);
    marking_.reset();
    // Set before loading starts, so a markWords call made in between waits.
    loading_ = true;  // until the Page itself has loaded
    const auto first =
        steps_.naviblank(7, page.plan.kind, target.toString(QUrl::FullyEncoded).toStdString());
    // steps_ decides whether the Page loads directly or the blank page goes first; loadFinished
    // then asks steps_ what follows.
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
    // Each step multiplies the factor by 1.1, so 3 steps from 1.0 give about 1.331. The result is
    // kept between 0.25 and 5.0: -20 steps from 1.0 would give about 0.149, so it stops at 0.25.
    const qreal factor = view_->zoomFactor() * std::pow(1.1, steps);
    view_->setZoomFactor(std::clamp<qreal>(factor, 0.25, 5.0));
    return true;
}

void WebPageView::setExtraMenu(QMenu* menu) {
    // Held through a QPointer, so a deleted menu is simply left out of the popup.
    extraMenu_ = menu;
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view_, &QWidget::customContextMenuRequested, view_, [this](const QPoint& at) {
        QMenu* m = view_->createStandardContextMenu();
        if (extraMenu_) {
            m->addSeparator();
            m->addMenu(extraMenu_);
        }
        // The popup deletes itself when closed; addMenu does not make extraMenu_ its child, so the
        // extra menu survives.
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(view_->mapToGlobal(at));
    });
}

void WebPageView::setTextSize(int size) {
    // Out-of-range sizes are clamped: 7 becomes 4 and -1 becomes 0.
    textSize_ = std::clamp(size, 0, 4);
    textSizeChosen_ = true;
    applyTextSize();
}

void WebPageView::applyTextSize() {
    // Only web pages proper; pictures and documents keep their own zoom.
    if (!page_->url().toString().contains(QStringLiteral(".htm"), Qt::CaseInsensitive)) return;
    // Indexed by textSize_; size 2, the default, means an unchanged factor of 1.0.
    static constexpr qreal kFactors[] = {0.75, 0.9, 1.0, 1.15, 1.35};
    view_->setZoomFactor(kFactors[textSize_]);
}

bool WebPageView::print(QPrinter& printer) {
    view_->print(&printer);
    return true;
}

}  // namespace qz::app
