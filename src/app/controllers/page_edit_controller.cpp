/*
 * Ties PageDisplay's rich-text editor and web view to the Book. It tracks which Directory the
 * editor shows, stores rich-text and web edits, switches between the two editors, and handles
 * annotations, rich links, link following, page tidying and sums of selected numbers. The
 * Directory being edited is kept by node ID (shown_, webShown_) and looked up as an index on each
 * use, so a changed tree cannot point it at the wrong node. A Page's link data is read lazily into
 * linkData_, dropped each time a Page is shown, and written by store along with the text. The web
 * editor's state arrives asynchronously: editsAtHand asks for it once, queues retries and runs
 * them with webState_ set, and settle, leaveWebEditor and storeWebEdits rely on that.
 */
#include "app/controllers/page_edit_controller.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include "app/controllers/import_controller.h"
#include "app/controllers/page_links.h"
#include "app/editor/rich_link_dialog.h"
#include "app/editor/rich_text_editor.h"
#include "app/error_reporter.h"
#include "app/gbk_text.h"
#include "app/rtf_bridge.h"
#include "app/session/book_session.h"
#include "app/session/job.h"
#include "app/viewer/page_display.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_view.h"
#include "format/page_kinds.h"
#include "import/edited_web_page.h"
#include "pages/annotations.h"
#include "pages/edit_rules.h"
#include "pages/html_text.h"
#include "pages/page_plan.h"
#include "pages/page_wrappers.h"
#include "pages/rtf/rtf_writer.h"
#include "platform/program_launcher.h"
#include "text/atomic_file.h"
#include "tree/link_target.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// Turns QTextDocument's paragraph separators (U+2029) and line separators (U+2028) into \n, then
// every \n into \r\n. Example: "a" U+2029 "b" becomes "a\r\nb".
QString withCrLf(QString s) {
    s.replace(QChar::ParagraphSeparator, QChar('\n'));
    s.replace(QChar::LineSeparator, QChar('\n'));
    return s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

}  // namespace

PageEditController::PageEditController(BookSession& session, PageDisplay& display,
                                       ImportController& imports, ErrorReporter& errors,
                                       QWidget& window)
    : s_(session), display_(display), imports_(imports), errors_(errors), parent_(window) {
    // shown_ is set only when the rich-text editor is the current display and the index is valid;
    // otherwise it is cleared. Either way the cached link data belongs to the previous Page and is
    // dropped.
    connect(&display_, &PageDisplay::shown, this, [this](long index) {
        const auto& main = s_.book().tree().main();
        const bool inEditor = display_.current() == &display_.text();
        if (inEditor && index >= 0 && static_cast<std::size_t>(index) < main.size())
            shown_ = main[static_cast<std::size_t>(index)].id;
        else
            shown_.reset();
        linkData_.reset();
    });
    auto& e = editor();
    connect(&e, &RichTextEditor::annotationAsked, this, &PageEditController::annotate);
    connect(&e, &RichTextEditor::linkAsked, this, &PageEditController::makeLink);
    connect(&e, &RichTextEditor::specialLinkInserted, this,
            [this](const QString& words, const QString& target) {
                if (shownIndex() < 0) return;
                // Words that name where they lead need no entry, but the
                // Page is marked as one with links all the same.
                if (target.isEmpty()) {
                    if (linkData().empty()) linkData_ = std::string(pages::kHasLinks);
                    return;
                }
                // Words or targets that GBK cannot represent are silently not recorded; an empty
                // result from setRichLink leaves the data unchanged.
                const auto w = toGbk(words), t = toGbk(target);
                if (!w || !t) return;
                if (auto data = pages::setRichLink(linkData(), *w, *t)) linkData_ = *data;
            });
    connect(&e, &RichTextEditor::linkClicked, this, &PageEditController::followRichLink);
    // Kept in a std::function member, so another launcher can be put in its place; openHelp calls
    // it.
    startProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    connect(&e, &RichTextEditor::webEditorAsked, this, &PageEditController::switchEditors);
    auto& web = display_.web();
    // The web view calls back here to return to the rich-text editor or to store what was edited.
    web.backToText = [this] { switchEditors(); };
    web.confirmEdits = [this] { (void)confirmWebEdits(); };
    // The web Page's own context menu offers its text sizes too.
    web.setExtraMenu(webFontMenu());
}

RichTextEditor& PageEditController::editor() const {
    return display_.text().richEditor();
}

// Gives -1 when nothing is tracked or when the tracked node is no longer in the tree.
long PageEditController::shownIndex() const {
    if (!shown_) return -1;
    const auto i = s_.book().tree().main().indexOf(*shown_);
    return i ? static_cast<long>(*i) : -1;
}

bool PageEditController::pending() const {
    return shownIndex() >= 0 && editor().editable() && editor().changed();
}

// Answers Yes without asking when the settings say to store without asking, or when the node
// cannot be found. Node names are GBK and are converted for the question.
Answer PageEditController::askToStore(long index) {
    const auto* node = s_.book().tree().node(static_cast<std::size_t>(index));
    if (s_.softwareSettings().storeEditsWithoutAsking() || !node) return Answer::Yes;
    return s_.prompter().ask(
        "目录:\"" + fromGbk(node->name).toStdString() + "\"的内容已修改，是否保存?",
        Buttons::YesNoCancel);
}

// Answers true when no web editing is in progress, or when the web state is already set (that is,
// when called from inside a retry). Otherwise it queues `retry`, asks the web view once however
// many callers queue, holds a BookSession::Wait until the answer comes, and answers false so that
// the caller stops and is run again later. webState_ is set only while the retries run.
bool PageEditController::editsAtHand(std::function<void()> retry) {
    if (!webEditing() || webState_) return true;
    if (retry) retries_.push_back(std::move(retry));
    if (asking_) return false;  // asked already: run with the others
    asking_ = std::make_unique<BookSession::Wait>(s_);
    display_.web().askState(this, [this](const WebPageView::EditorState& state) {
        asking_.reset();
        webState_ = state;
        // Moved out before running, so a retry that queues new work does not add to the list being
        // walked; clear() then leaves retries_ empty, because a moved-from vector's contents are
        // unspecified.
        auto retries = std::move(retries_);
        retries_.clear();
        for (auto& r : retries) r();
        webState_.reset();
    });
    return false;
}

// In web editing, gives Cancel unless the state is at hand. For rich text, No discards the changes
// by clearing the changed flag, and a Yes whose store fails turns into Cancel so that the edits
// stay.
Answer PageEditController::settle() {
    if (webEditing()) return webState_ ? leaveWebEditor() : Answer::Cancel;
    if (!pending()) return Answer::Yes;
    const long index = shownIndex();
    const Answer a = askToStore(index);
    if (a == Answer::Yes && !store(index)) return Answer::Cancel;  // kept for another try
    if (a == Answer::No) editor().setChanged(false);
    return a;
}

bool PageEditController::storeEdits() {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return false;
    if (webEditing()) return storeWebEdits();
    if (!pending()) return false;
    return store(shownIndex());
}

bool PageEditController::webEditing() const {
    return webShown_ && display_.web().editing();
}

// When leaving the web editor succeeds, announcing the current Directory shows its Page again in
// place of the edited one.
void PageEditController::switchEditors() {
    if (!editsAtHand([this] { switchEditors(); })) return;
    if (webEditing()) {
        if (leaveWebEditor() != Answer::Cancel) s_.announceCurrent(s_.book().tree().current());
    } else {
        toWebEditor();
    }
}

// Does nothing in reading mode, without a valid current Directory, for a linked Page, or for a
// rich-text Page that is read-only. Pending rich-text edits are settled first, and a Cancel stops
// the switch.
void PageEditController::toWebEditor() {
    auto& book = s_.book();
    auto& display = display_;
    const long index = book.tree().current();
    if (book.readingMode() || index < 0 ||
        static_cast<std::size_t>(index) >= book.tree().main().size())
        return;
    const auto& node = book.tree().main()[static_cast<std::size_t>(index)];
    // Linked Pages are not stored from an editor; a read-only one is not edited.
    if (node.record.linkType() != 0) return;
    if (display.current() == &display.text() && !editor().editable()) return;
    // The rich text's edits are settled before its Page leaves the screen.
    if (settle() == Answer::Cancel) return;
    fs::path file;
    // A stored web page shown is edited in its own file, with its side files.
    if (store::storedAsPackedFolder(node.record.istxt()) && display.current() == &display.web())
        file = display.web().file();
    // A page is made whenever there is no file, or its extension lacks ".htm" (".html" contains
    // it). Example: a shown ".mht" file leads to a new page being made.
    webFileMade_ = file.empty() || file.extension().string().find(".htm") == std::string::npos;
    if (webFileMade_) {
        // A page of its own, in the session's folder: blank, or the text of
        // the rich-text Page shown, one paragraph per line.
        file = book.session().folder() /
               (QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".htm");
        const QTextDocument* doc = editor().text()->document();
        const bool hasText = display.current() == &display.text() && !doc->isEmpty();
        const std::string page =
            hasText ? pages::createhtml(
                          pages::kPageHead, node.name, {},
                          pages::txttohtml(toGbkStandIn(withCrLf(doc->toPlainText())), {}), {})
                    : pages::blankPage(pages::kPageHead, node.name);
        if (!text::writeFileAtomically(file, page)) {
            errors_.report(12, QStringLiteral("sd"));
            return;
        }
        // The made page is loaded in the web view so it can be edited there.
        display.showAddress(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    webShown_ = node.id;
    webFile_ = file;
    display.web().setEditing(true);
    emit editorSwitched(true);
}

// Without the web state it gives Cancel. An unedited page gives Yes. When the Directory has gone,
// nothing is asked or stored. Yes stores the page, No drops the edits, and either way the editor
// is closed afterwards.
Answer PageEditController::leaveWebEditor() {
    if (!webState_) return Answer::Cancel;
    Answer a = Answer::Yes;
    if (webState_->edited) {
        // A Directory gone meanwhile has nothing to store into.
        const auto index = webShown_ ? s_.book().tree().main().indexOf(*webShown_) : std::nullopt;
        if (index) {
            a = askToStore(static_cast<long>(*index));
            if (a == Answer::Cancel || (a == Answer::Yes && !storeWebEdits()))
                return Answer::Cancel;
        }
    }
    dropWebEditor();
    return a;
}

// The store runs at once when the state is at hand, and otherwise later as a queued retry; the
// Outcome is resolved from inside it.
Outcome PageEditController::confirmWebEdits() {
    OutcomePromise promise;
    auto store = [this, promise] { promise.set(storeWebEdits()); };
    if (editsAtHand(store)) store();
    return promise.future();
}

bool PageEditController::storeWebEdits() {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return false;
    if (!webEditing() || !webState_) return false;
    // Having no HTML in the state is reported as an error rather than storing an empty page.
    if (!webState_->html) {
        errors_.report(12, QStringLiteral("sd"));
        return false;
    }
    if (!storeWebHtml(*webState_->html, display_.web().storeAsItIs()->isChecked())) return false;
    webState_->edited = false;
    return true;
}

// The edited HTML is first written back to webFile_ and then taken into the Directory by
// storeEditedWebPage, using a "webstore" folder in the session folder and the import settings. The
// last argument is the opposite of the "store as it is" check box. Errors already shown by the
// store are not reported a second time.
bool PageEditController::storeWebHtml(const QString& html, bool asItIs) {
    if (!webEditing()) return false;
    auto& book = s_.book();
    const auto index = book.tree().main().indexOf(*webShown_);
    if (!index) return false;
    // The page is written as its head says (GBK); what GBK lacks becomes
    // character references.
    if (!text::writeFileAtomically(webFile_, toGbkHtml(html))) {
        errors_.report(12, QStringLiteral("sd"));
        return false;
    }
    const auto stored =
        import::storeEditedWebPage(book, *index, webFile_, book.session().folder() / "webstore",
                                   imports_.captureOptions(), !asItIs);
    if (!stored) {
        if (!stored.error().shown)
            errors_.report(12, QString::fromStdString(stored.error().message));
        return false;
    }
    display_.web().setEditing(true);  // stored: clean again
    s_.announceModified();
    return true;
}

// A page this controller made is deleted unless fileInUse, when set, says it is still in use; the
// error_code form means a failed removal does not throw.
void PageEditController::dropWebEditor() {
    if (!webShown_) return;
    display_.web().setEditing(false);
    std::error_code ec;
    if (webFileMade_ && !(fileInUse && fileInUse(webFile_))) fs::remove(webFile_, ec);
    webShown_.reset();
    webFile_.clear();
    emit editorSwitched(false);
}

// Opens the web editor on a page made from the current text, then stores that page once it has
// loaded, which turns the text Page into a web Page.
void PageEditController::textToWebPage() {
    if (!s_.mayEdit() || webEditing()) return;
    auto& book = s_.book();
    const long index = book.tree().current();
    if (book.readingMode() || index < 0) return;
    toWebEditor();
    if (!webEditing()) return;
    // Stored once the page made of the text has loaded.
    auto& web = display_.web();
    // Held in a shared_ptr so the lambda can disconnect itself after the first real load.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(web.page(), &QWebEnginePage::loadFinished, this, [this, once](bool) {
        if (display_.web().loading()) return;  // the blank page before it
        disconnect(*once);
        (void)confirmWebEdits();
    });
}

// Builds the Page from the editor: the plain text always; the link data only when it was read or
// changed here; the content (the text again when the plainText setting is on, or RTF written from
// the document) only when the document is not empty. A store that returns false without an error
// also leaves the changed flag set, so the edits remain pending.
bool PageEditController::store(long index) {
    auto& book = s_.book();
    if (index < 0 || static_cast<std::size_t>(index) >= book.tree().main().size()) return false;
    auto& e = editor();
    QTextDocument* doc = e.text()->document();
    store::RichTextPage page;
    page.plainText = s_.softwareSettings().plainTextPages();
    page.text = toGbkStandIn(withCrLf(doc->toPlainText()));
    if (linkData_) page.linkData = *linkData_;
    if (!doc->isEmpty())
        page.content = page.plainText ? page.text : pages::rtf::writeRtf(fromTextDocument(*doc));
    auto stored = book.storeRichTextPage(static_cast<std::size_t>(index), page);
    if (!stored) {
        if (!stored.error().shown)
            errors_.report(12, QString::fromStdString(stored.error().message));
        return false;
    }
    if (!*stored) return false;
    e.setChanged(false);
    s_.announceModified();
    return true;
}

// Tidies each text Page in the range, one at a time, by showing it in the editor. The question is
// asked first; if storing pending edits fails and they stay pending, nothing runs. The range is
// the whole tree, or only the descendants of the current Directory: from current+1 up to
// subtreeEnd(current), which is exclusive. Example: current 3 with descendants 4 to 6 gives from 4
// and end 7.
void PageEditController::tidyPages(bool underCurrentOnly) {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    if (!editsAtHand([this, underCurrentOnly] { tidyPages(underCurrentOnly); })) return;
    auto& book = s_.book();
    auto& t = book.tree();
    if (book.readingMode() || t.main().empty()) return;
    const char* question = underCurrentOnly ? "是否删除当前目录下的文档硬回车和空格?"
                                            : "是否删除全部目录的文档硬回车和空格?";
    if (s_.prompter().ask(question, Buttons::YesNo) != Answer::Yes) return;
    if (storeEdits() == false && pending()) return;
    const long current = t.current();
    std::size_t from = 0, end = t.main().size();
    if (underCurrentOnly) {
        if (current < 0 || static_cast<std::size_t>(current) >= t.main().size()) return;
        from = static_cast<std::size_t>(current) + 1;  // its descendants, not itself
        end = t.main().subtreeEnd(static_cast<std::size_t>(current));
    }
    // A job in turns on this thread: each turn shows the next text Page,
    // waits until it is whole (long Pages come in pieces), tidies and
    // stores it. Its own stores are the edits it allows; the window's
    // input is off meanwhile.
    struct Run {
        // Index of the next node to examine.
        std::size_t next;
        // Index of the Page shown and awaiting its full text, or -1 when nothing is awaited.
        long waitingFor = -1;
    };
    auto run = std::make_shared<Run>(Run{from});
    auto job = Job::inTurns(
        {.text = QStringLiteral("正在整理文档"), .allowsEdits = true},
        [from, end](Progress& p) { p.setRange(end - from); },
        [this, run, end](Progress& p) {
            auto& t = s_.book().tree();
            // Returning true while the editor is still filling waits for another turn. The Page is
            // tidied and stored only if the editor still shows it and it is editable, yet it
            // counts as a step either way.
            if (run->waitingFor >= 0) {
                if (display_.text().filling()) return true;
                const long i = run->waitingFor;
                run->waitingFor = -1;
                if (shownIndex() == i && editor().editable()) {
                    editor().tidy(false);
                    store(i);
                }
                p.step();
            }
            if (p.cancelled()) return false;
            // The next text Page of the range (the tree may not change meanwhile).
            while (run->next < end && run->next < t.main().size() &&
                   (t.main()[run->next].record.istxt() != 0 ||
                    t.main()[run->next].record.linkType() != 0)) {
                ++run->next;
                p.step();
            }
            if (run->next >= end || run->next >= t.main().size()) return false;
            // Takes the next node and moves past it; showing it starts the fill that the following
            // turns wait for.
            run->waitingFor = static_cast<long>(run->next++);
            t.setCurrent(run->waitingFor);
            s_.announceCurrent(t.current());
            return true;
        },
        1);
    // When the job ends, the Directory that was current before it is restored, or 0 when there was
    // none.
    s_.start(std::move(job), [this, current](Job&) {
        auto& t = s_.book().tree();
        t.setCurrent(current >= 0 ? current : 0);
        s_.announceCurrent(t.current());
    });
}

// Read from the Book for the shown Page on first use and kept until another Page is shown; no
// shown Page or a failed read gives an empty string.
std::string& PageEditController::linkData() {
    if (!linkData_) {
        const long index = shownIndex();
        auto kept = index >= 0 ? s_.book().readPageLinkData(static_cast<std::size_t>(index))
                               : Result<std::string>(std::string());
        linkData_ = kept ? std::move(*kept) : std::string();
    }
    return *linkData_;
}

// Asks planPage for the Page's file name. For a linked file it uses the link's text instead. The
// name alone decides whether the Page is an Office document whose numbers can be summed.
bool PageEditController::officeShown() const {
    auto& book = s_.book();
    const long index = book.tree().current();
    if (index < 0 || static_cast<std::size_t>(index) >= book.tree().main().size()) return false;
    const auto& record = book.tree().main()[static_cast<std::size_t>(index)].record;
    pages::TempNames names;  // the name's form is all that counts here
    const auto plan = pages::planPage(record, static_cast<std::size_t>(index), names, {}, {});
    std::string name = plan.fileName;
    if (plan.source == pages::PageSource::LinkedFile) {
        auto link = book.readLinkText(static_cast<std::size_t>(index));
        if (link) name = *link;
    }
    return pages::isOfficeSumFile(name);
}

// Takes the text from the editor's selection, from the clipboard for an Office Page, or from the
// web view's selection; in any other case the text stays empty.
void PageEditController::sumSelection() {
    QString text;
    bool office = false;
    if (display_.current() == &display_.text() && editor().isVisible()) {
        text = editor().text()->textCursor().selectedText();
    } else if (officeShown()) {
        // The document's own program holds the selection: the user copies
        // it first.
        office = true;
        text = QGuiApplication::clipboard()->text();
        if (text.isEmpty()) {
            s_.prompter().message(std::string(pages::kOfficeSumNothingCopied));
            return;
        }
    } else if (display_.current() == &display_.web()) {
        text = display_.web().view()->selectedText();
    }
    // Selected text from QTextCursor separates lines with U+2029; they become \n before the sum.
    text.replace(QChar::ParagraphSeparator, QChar('\n'));
    s_.prompter().message(pages::sumMessage(pages::sumOfNumbers(text.toStdString()), office));
}

void PageEditController::annotate(const QString& name) {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit()) return;
    s_.prompter().message("为了能与win7等系统兼容,注释的内容最好转换成网页格式后再注释!!");
    openAnnotationPanel(name);
}

// Clearing the selection means the panel's add handler finds no selected name, so no text gets the
// annotation colour.
void PageEditController::annotateFromMenu() {
    if (!s_.mayEdit()) return;
    QTextCursor c = editor().text()->textCursor();
    c.clearSelection();
    editor().text()->setTextCursor(c);
    openAnnotationPanel(QString());
}

// Starts this same program again, with the help Book and the topic as arguments; a failed start is
// reported as a damaged help file.
void PageEditController::openHelp(const QString& topic) {
    // The help Book opens in a program of its own, at the topic's
    // Directory: the one beside the program, else the one it carries.
    const fs::path beside =
        fs::path(QCoreApplication::applicationDirPath().toStdString()) / "qzhelp.qzd";
    std::error_code ec;
    // Falls back to a bare file name when qzhelp.qzd is not beside the program.
    const QString book = fs::is_regular_file(beside, ec) ? QString::fromStdString(beside.string())
                                                         : QStringLiteral("Qzdoc帮助.qzd");
    if (!startProgram(QCoreApplication::applicationFilePath(), {book, topic}))
        s_.prompter().message("帮助文件已损坏!");
}

// A modal panel on the stack; the widgets belong to it through its layouts. The lower box shows
// all of the Book's annotations and can only be edited when the editor can.
void PageEditController::openAnnotationPanel(const QString& name) {
    QDialog panel(&parent_);
    panel.setWindowTitle(QStringLiteral("添加注释"));
    auto* layout = new QVBoxLayout(&panel);
    auto* form = new QFormLayout;
    auto* nameEdit = new QLineEdit(name);
    auto* content = new QPlainTextEdit;
    form->addRow(QStringLiteral("注释名"), nameEdit);
    form->addRow(QStringLiteral("内 容"), content);
    layout->addLayout(form);
    auto* box = new QPlainTextEdit(fromGbk(s_.book().annotations()));
    const bool writable = editor().editable();
    box->setReadOnly(!writable);
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("添加"));
    auto* close = new QPushButton(QStringLiteral("关闭"));
    auto* help = new QPushButton(QStringLiteral("帮助"));
    buttons->addWidget(add);
    buttons->addWidget(close);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    (name.isEmpty() ? static_cast<QWidget*>(nameEdit) : content)->setFocus();
    connect(close, &QPushButton::clicked, &panel, &QDialog::reject);
    connect(help, &QPushButton::clicked, &panel, [this] { openHelp(QStringLiteral("添加注释")); });
    connect(add, &QPushButton::clicked, &panel, [&] {
        const QString n = nameEdit->text().trimmed();
        const QString c = content->toPlainText();
        if (n.isEmpty() || c.isEmpty()) {
            s_.prompter().message("注释标题和内容都不能为空!");
            nameEdit->setFocus();
            return;
        }
        const auto name = toGbk(n);
        if (!name) {
            s_.prompter().message(refusalMessage("注释标题", n));
            nameEdit->setFocus();
            return;
        }
        // The new annotation is merged into the box's text as it now stands, including any edits
        // typed into the box. The Book and the box then both take the result.
        const std::string updated = pages::addAnnotation(toGbkStandIn(withCrLf(box->toPlainText())),
                                                         *name, toGbkStandIn(c), writable);
        s_.book().setAnnotations(updated);
        box->setPlainText(fromGbk(updated));
        // The selected name becomes the Annotation's link; a Page without
        // link data gets the mark that keeps link data with it.
        QTextCursor cursor = editor().text()->textCursor();
        // The colour is applied only when the selection, once trimmed, equals the annotation's
        // name.
        if (editor().isVisible() && cursor.selectedText().trimmed() == n) {
            QTextCharFormat f;
            const std::uint32_t rgb = pages::kAnnotationColour;
            // The colour is packed as 0xRRGGBB. Example: 0x112233 gives red 0x11, green 0x22, blue
            // 0x33.
            f.setForeground(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
            cursor.mergeCharFormat(f);
            if (writable && shownIndex() >= 0 && linkData().empty())
                linkData_ = std::string(pages::kHasLinks);
        }
    });
    // When the annotationPanel hook is set, it is given the panel in place of exec().
    if (annotationPanel)
        annotationPanel(panel, *nameEdit, *content, *add);
    else
        panel.exec();
}

// Needs edits allowed, an editable editor, a shown Page and selected words that GBK can represent.
void PageEditController::makeLink() {
    // Nothing changes the Book while a job reads or writes it.
    if (!s_.mayEdit() || !editor().editable() || shownIndex() < 0) return;
    QTextCursor cursor = editor().text()->textCursor();
    const QString words = cursor.selectedText().trimmed();
    if (words.isEmpty()) {
        s_.prompter().message("请先选中要设置超链接的文字!");
        return;
    }
    const auto gbkWords = toGbk(words);
    if (!gbkWords) {
        s_.prompter().message(refusalMessage("超链接文字", words));
        return;
    }
    // Before the dialog: no target makes such words an entry.
    if (pages::richLinkProblem(*gbkWords, {}) == pages::RichLinkProblem::BadWords) {
        s_.prompter().message("超链接文字不能含有\"!@\"!");
        return;
    }
    const auto& main = s_.book().tree().main();
    RichLinkDialog dialog(&parent_);
    dialog.setDirectories(main);
    // When the linkDialog hook is set, it answers in place of the dialog.
    const bool ok = linkDialog ? linkDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    const auto v = dialog.values();
    // Web is the default colour; the Directory and File kinds replace it with their own.
    std::uint32_t colour = pages::kWebLinkColour;
    QString target;
    switch (v.kind) {
        case RichLinkDialog::Kind::Web:
            target = v.address;
            break;
        case RichLinkDialog::Kind::Directory:
            // A Directory choice outside the tree ends the command without a link.
            if (v.directory < 0 || static_cast<std::size_t>(v.directory) >= main.size()) return;
            colour = pages::kDirectoryLinkColour;
            target = QString::fromStdString(pages::directoryLinkTarget(
                main[static_cast<std::size_t>(v.directory)].record.directoryId(),
                v.searchWord.toStdString()));
            break;
        case RichLinkDialog::Kind::File:
            colour = pages::kFileLinkColour;
            target =
                QString::fromStdString(pages::fileLinkTarget(v.file.toStdString(), v.playInside));
            break;
    }
    const auto gbkTarget = toGbk(target);
    if (!gbkTarget) {
        s_.prompter().message(refusalMessage("超链接地址", target));
        return;
    }
    // Checked again now that there is a target, since some problems depend on it.
    switch (pages::richLinkProblem(*gbkWords, *gbkTarget)) {
        case pages::RichLinkProblem::None:
            break;
        case pages::RichLinkProblem::TargetTooLong:
            // Its length would not fit the entry's three digits.
            s_.prompter().message("超链接地址太长!");
            return;
        case pages::RichLinkProblem::BadWords:
            s_.prompter().message("超链接文字不能含有\"!@\"!");
            return;
    }
    const auto data = pages::setRichLink(linkData(), *gbkWords, *gbkTarget);
    if (!data) return;
    linkData_ = *data;
    // The data is stored first, then the selected words take the kind's colour, underlined unless
    // the dialog said not to.
    editor().markLink(colour, !v.noUnderline);
}

// The colour of the clicked words tells what kind of link they are. The target comes from the
// Page's link data, or else is the words themselves. Annotation links show their text through a
// signal; web links open, or go to the mail program for "mailto:"; file links open files; and
// anything else goes to a Directory.
void PageEditController::followRichLink(const QString& words, std::uint32_t colour) {
    auto& book = s_.book();
    const auto gbkWords = toGbk(words);
    if (!gbkWords || shownIndex() < 0) return;
    // The link data's entry, else the words themselves.
    const std::string target =
        pages::richLinkTarget(linkData(), *gbkWords).value_or(std::string(*gbkWords));
    using A = pages::Navigation::Action;
    auto follow = [this](A action, std::string to, std::string word = {}, bool inside = false) {
        if (followLink)
            followLink({.action = action, .target = to, .word = word, .inside = inside});
    };
    if (colour == pages::kAnnotationColour) {
        const auto text = pages::findAnnotation(book.annotations(), target);
        if (!text || text->empty()) return;
        emit annotationShown(fromGbk(*text));  // the window's panel shows it
        return;
    }
    if (colour == pages::kWebLinkColour) {
        const QString address = fromGbk(target);
        if (address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
            platform::openOtherAddress(address.toStdString());  // the mail program
        else
            follow(A::OpenFile, address.toStdString());
        return;
    }
    if (colour == pages::kFileLinkColour) {
        QString path = fromGbk(target), parameters;
        // "!!" splits off parameters. Example: "a.exe!!-x" gives path "a.exe" with parameters
        // "-x".
        if (const qsizetype at = path.indexOf(QStringLiteral("!!")); at >= 0) {
            parameters = path.mid(at + 2).trimmed();
            path = path.left(at);
        }
        // "##3": inside the program; what follows it is parameters as well.
        const qsizetype marker = path.indexOf(QStringLiteral("##3"));
        // Example: "b.exe##3 -y" gives path "b.exe", opened inside the program, with parameters
        // "-y". Without the marker, left(-1) returns the whole path.
        if (marker >= 0 && parameters.isEmpty()) parameters = path.mid(marker + 3).trimmed();
        if (followLink)
            followLink({.action = A::OpenFile,
                        .target = path.left(marker).trimmed().toStdString(),
                        .inside = marker >= 0,
                        .parameters = parameters.toStdString()});
        return;
    }
    // A Directory: " ##" brings a word to find there.
    QString where = fromGbk(target), word;
    // Example: "Chapter ##word" goes to "Chapter" and searches for "word".
    if (const qsizetype at = where.indexOf(QStringLiteral(" ##")); at >= 0) {
        word = where.mid(at + 3);
        where = where.left(at);
    }
    const auto& t = book.tree();
    // The Top command only moves the editor's cursor to the start of the text; stepOf decides
    // whether the command is a move in the tree.
    const auto command = pages::linkCommand(where.toStdString());
    if (command == pages::LinkCommand::Top) {
        editor().text()->moveCursor(QTextCursor::Start);
        return;
    }
    // A move in the tree goes by the ID it leads to, as a link to that
    // Directory; the history and names go as written.
    if (const auto step = PageLinks::stepOf(command)) {
        constexpr long kHome = 0;  // the Book names no home Directory of its own
        const auto to = tree::stepTarget(t, *step, t.current(), t.current(), kHome);
        if (to) follow(A::GoToDirectory, t.main()[*to].record.directoryId(), word.toStdString());
        return;
    }
    follow(A::GoToDirectory, where.toStdString(), word.toStdString());
}

// Built once and then reused. Its parent is the window, which owns it. The captions run from
// largest to smallest and map to sizes 4 down to 0. The exclusive group checks the size in effect
// when the menu is built.
QMenu* PageEditController::webFontMenu() {
    if (webFont_) return webFont_;
    webFont_ = new QMenu(QStringLiteral("网页字体大小(&N)"), &parent_);
    auto* group = new QActionGroup(webFont_);
    static const char* const captions[] = {"最大(&G)", "较大(&L)", "中(&M)", "较小(&S)",
                                           "最小(&A)"};
    for (int i = 0; i < 5; ++i) {
        const int size = 4 - i;
        QAction* a = webFont_->addAction(QString::fromUtf8(captions[i]), this,
                                         [this, size] { display_.web().setTextSize(size); });
        a->setCheckable(true);
        a->setChecked(size == display_.web().textSize());
        group->addAction(a);
    }
    return webFont_;
}

// Returns the annotation action so that the caller can place or enable it.
QAction* PageEditController::fillMenu(QMenu& menu) {
    QAction* annotation =
        menu.addAction(QStringLiteral("添加注释(&T)"), this, [this] { annotateFromMenu(); });
    menu.addMenu(webFontMenu());
    return annotation;
}

}  // namespace qz::app
