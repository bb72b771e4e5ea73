/*
 * Runs the web page editor's commands and the Page format conversions. Commands from the web view
 * and the menus built here pass through small checks and then either call the web view directly
 * (fonts, links, dates, media) or hand work to BookSession as jobs: LibreOffice conversions,
 * page-to-picture rendering and batch passes over many Directories. Long work follows one pattern:
 * a private scratch folder from scratchFolder, a job started through s_.start, and a finish
 * callback that stores the result, announces changes, removes the folder and settles a promise.
 * Commands that change the Book first let PageEditController settle pending edits, retrying
 * through editsAtHand when those edits are not yet available. Pages opened in an outside program
 * are tracked in outside_ and taken back when the application becomes active again.
 */
#include "app/controllers/web_edit_controller.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
#include <algorithm>
#include <fstream>

#include "app/controllers/import_controller.h"
#include "app/controllers/page_edit_controller.h"
#include "app/editor/rich_link_dialog.h"
#include "app/editor/rich_text_editor.h"
#include "app/editor/web_edit_dialogs.h"
#include "app/error_reporter.h"
#include "app/gbk_text.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "app/viewer/text_page_view.h"
#include "app/viewer/web_page_picture.h"
#include "app/viewer/web_page_view.h"
#include "import/edited_web_page.h"
#include "import/importer.h"
#include "import/web_capture.h"
#include "pages/edit_rules.h"
#include "pages/html_text.h"
#include "pages/page_plan.h"
#include "pages/page_wrappers.h"
#include "pages/text_encoding.h"
#include "pages/web_editing.h"
#include "platform/document_converter.h"
#include "platform/program_launcher.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"
#include "text/ini_file.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// 10 << 20 is 10,485,760 bytes (10 MiB). Above this, a chosen media file gets the linked option
// switched on.
constexpr std::uint64_t kLargeMedia = 10u << 20;
// Passed to every convertDocument call made by runOffice.
constexpr int kConvertMs = 120000;

// Takes the lower-case extension with its dot, as lowerExtension returns it. Only these five count
// as Word documents for the Word conversions.
bool isWordName(const std::string& ext) {
    return ext == ".doc" || ext == ".docx" || ext == ".rtf" || ext == ".odt" || ext == ".wps";
}

// Word names plus spreadsheets and presentations. Only these may be handed to an outside program
// when the Page is not a web page.
bool isOfficeName(const std::string& ext) {
    return isWordName(ext) || ext == ".xls" || ext == ".xlsx" || ext == ".ods" || ext == ".ppt" ||
           ext == ".pptx" || ext == ".odp";
}

// Only ASCII letters are lowered, so ".HTM" becomes ".htm" and non-ASCII bytes stay as they are.
std::string lowerExtension(const fs::path& p) {
    std::string e = p.extension().string();
    for (char& c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return e;
}

// The batch panel's fields as remembered in section "Edit" of the
// remembered choices (GBK).
struct RememberedField {
    // The ini key under section "Edit".
    const char* key;
    // A member pointer, so one loop can read and write all six line edits of the panel.
    QLineEdit* BatchWebEditDialog::*field;
};
constexpr RememberedField kBatchFields[] = {
    {"Edit42", &BatchWebEditDialog::find},     {"Edit43", &BatchWebEditDialog::replacement},
    {"Edit44", &BatchWebEditDialog::start},    {"Edit45", &BatchWebEditDialog::end},
    {"Edit46", &BatchWebEditDialog::contains}, {"Edit47", &BatchWebEditDialog::notContains},
};

// Turns existing CRLF pairs into LF first, so they are not doubled. Example: "a\r\nb\nc" becomes
// "a\nb\nc" and then "a\r\nb\r\nc".
QString withCrLf(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

}  // namespace

// Attached to the bulk and batch confirmations and messages. It picks one of two texts by whether
// the Book saves itself automatically.
std::string WebEditController::undoNote() const {
    // True only while nothing saves the Book behind the user's back.
    return s_.book().autoSave() ? "注意：自动保存已开启，转换结果会被自动保存，请先备份文件。"
                                : "保存文件之前都可以撤销：转换结果不满意时，不保存文件即可。";
}

void WebEditController::follow(Outcome outcome, OutcomePromise promise) {
    // Chains a result that arrives later into a promise already handed to a caller. The retry
    // paths use it when edits were not yet at hand.
    outcome.then(this, [promise](bool ok) { promise.set(ok); });
}

WebEditController::WebEditController(BookSession& session, PageDisplay& display,
                                     PageEditController& edits, ImportController& imports,
                                     ErrorReporter& errors, QWidget& window)
    : QObject(&window),
      s_(session),
      display_(display),
      edits_(edits),
      imports_(imports),
      errors_(errors),
      parent_(window) {
    // Every caption the web view raises goes through run. The "新建" and "转换" menus are filled only
    // if the view has those actions with sub-menus.
    auto& web = display_.web();
    web.command = [this](const QString& caption) { run(caption); };
    if (QAction* a = web.action(QStringLiteral("新建")); a && a->menu()) fillNew(*a->menu());
    if (QAction* a = web.action(QStringLiteral("转换")); a && a->menu())
        fillConversions(*a->menu());
    // Defaults for the hooks used by launch. They may be replaced, for example to avoid starting
    // real programs.
    startEditor = [](const fs::path& program, const fs::path& file) {
        return platform::startProgram(program, {file.string()});
    };
    openWithDesktop = [](const fs::path& file) { return platform::openWithDesktop(file); };
    // A page handed out outlives the editor: it is taken back from there.
    edits_.fileInUse = [this](const fs::path& file) {
        // PageEditController asks this before reusing a file. A file still listed in outside_
        // belongs to an outside editor.
        const auto& e = outside_.entries();
        return std::any_of(e.begin(), e.end(), [&](const auto& x) { return x.file == file; });
    };
    // Back from the outside program: what was saved there comes in.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
        // Fires on every return to the foreground, including ones unrelated to an outside edit.
        // takeBackOutsideEdits returns at once when nothing is tracked.
        if (st == Qt::ApplicationActive) takeBackOutsideEdits();
    });
    auto& rich = display_.text().richEditor();
    // Single text-to-web goes straight to PageEditController. The all-pages variant runs here and
    // its count is dropped.
    connect(&rich, &RichTextEditor::textToWebAsked, &edits_, &PageEditController::textToWebPage);
    connect(&rich, &RichTextEditor::allTextToWebAsked, this, [this] { (void)allTextPagesToWeb(); });
}

long WebEditController::currentIndex() const {
    const auto& t = s_.book().tree();
    const long i = t.current();
    // Gives -1 both for "no current Directory" and for a current index past the end of the main
    // list, so callers test only for < 0.
    return i >= 0 && static_cast<std::size_t>(i) < t.main().size() ? i : -1;
}

bool WebEditController::webPageInEditor() const {
    // An empty tree is the only case that shows a message. The other refusals (no web page in the
    // editor, reading mode) return false silently.
    if (s_.book().tree().main().empty()) {
        s_.prompter().message("请先新建目录!");
        return false;
    }
    return edits_.webDirectory().has_value() && !s_.book().readingMode();
}

// Matches the exact caption text. Any other caption does nothing.
void WebEditController::run(const QString& caption) {
    if (caption == QStringLiteral("字体")) return chooseFont();
    if (caption == QStringLiteral("网页源码")) return showSource();
    if (caption == QStringLiteral("调用外部编辑器")) return handToOutsideEditor();
    if (caption == QStringLiteral("插入时间")) return insertTime();
    if (caption == QStringLiteral("超链接")) return makeLink(false);
    if (caption == QStringLiteral("目录链接")) return makeLink(true);
    if (caption == QStringLiteral("去超链接下划线")) return removeLinkUnderlines();
    if (caption == QStringLiteral("插入")) return insertMedia();
}

void WebEditController::chooseFont() {
    if (!webPageInEditor()) return;
    std::optional<std::pair<QFont, QColor>> chosen;
    // The fontChooser hook, when set, replaces both dialogs.
    if (fontChooser) {
        chosen = fontChooser();
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, QFont(), &parent_, QStringLiteral("字体"));
        if (ok) {
            const QColor colour =
                QColorDialog::getColor(Qt::black, &parent_, QStringLiteral("字体颜色"));
            // A cancelled colour dialog still applies the font, with black as the colour.
            chosen = std::pair{font, colour.isValid() ? colour : QColor(Qt::black)};
        }
    }
    if (!chosen) return;
    auto& web = display_.web();
    web.execCommand(QStringLiteral("foreColor"), chosen->second.name());
    // Fonts sized in pixels report pointSize -1, so 12 points is used. htmlFontSize then maps the
    // points to the editor's fontSize value.
    const int points = chosen->first.pointSize() > 0 ? chosen->first.pointSize() : 12;
    web.execCommand(QStringLiteral("fontSize"), QString::number(pages::htmlFontSize(points)));
    web.execCommand(QStringLiteral("fontName"), chosen->first.family());
}

void WebEditController::insertTime() {
    if (!webPageInEditor()) return;
    auto insert = [this](const QDate& day) {
        const QLocale locale;
        // Under the C locale the built-in short-date pattern is used, otherwise the locale's short
        // date format is handed to formatShortDate.
        const std::string pattern = locale.language() == QLocale::C
                                        ? std::string(pages::kDefaultShortDate)
                                        : locale.dateFormat(QLocale::ShortFormat).toStdString();
        display_.web().execCommand(QStringLiteral("insertText"),
                                   QString::fromStdString(pages::formatShortDate(
                                       day.year(), day.month(), day.day(), pattern)));
    };
    // With the dayChooser hook set, a cancelled choice (nullopt) inserts nothing.
    if (dayChooser) {
        if (auto day = dayChooser()) insert(*day);
        return;
    }
    // A popup calendar at the cursor, deleted when it closes. Activating a date closes it first
    // and then inserts the date.
    auto* calendar = new QCalendarWidget(&parent_);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    connect(calendar, &QCalendarWidget::activated, this, [calendar, insert](const QDate& d) {
        calendar->close();
        insert(d);
    });
    calendar->move(QCursor::pos());
    calendar->show();
}

void WebEditController::makeLink(bool directoryOnly) {
    if (!webPageInEditor()) return;
    const auto& main = s_.book().tree().main();
    RichLinkDialog dialog(&parent_);
    dialog.setDirectories(main);
    // "目录链接" opens the same dialog preset to the Directory kind. The user may still switch kinds.
    if (directoryOnly) dialog.setValues({.kind = RichLinkDialog::Kind::Directory});
    const bool ok = linkDialog ? linkDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    const auto v = dialog.values();
    QString target;
    switch (v.kind) {
        case RichLinkDialog::Kind::Web:
            target = v.address;
            break;
        case RichLinkDialog::Kind::Directory:
            // An index from the dialog outside the main list makes no link.
            if (v.directory < 0 || static_cast<std::size_t>(v.directory) >= main.size()) return;
            // The program's own link to a Directory, by its ID.
            target = QStringLiteral("http://ml-") +
                     QString::fromStdString(
                         main[static_cast<std::size_t>(v.directory)].record.directoryId());
            break;
        case RichLinkDialog::Kind::File:
            // A local file becomes a file: URL, so spaces and non-ASCII characters are
            // percent-encoded.
            target = QUrl::fromLocalFile(v.file).toString();
            break;
    }
    // An empty web address, for example, leaves the selection unlinked.
    if (target.isEmpty()) return;
    display_.web().execCommand(QStringLiteral("createLink"), target);
}

void WebEditController::showSource() {
    if (!webPageInEditor()) return;
    auto& web = display_.web();
    // A second request while the source is already shown does nothing.
    if (web.sourceShown()) return;
    // The editor's state arrives asynchronously, so the work runs in the callback. state.html is
    // empty when the shown document is not HTML.
    web.askState(this, [this](const WebPageView::EditorState& state) {
        if (!state.html) {
            s_.prompter().message("打开的是网页文档才可编辑源码!");
            return;
        }
        display_.web().showSource(*state.html, state.edited);
    });
}

void WebEditController::removeLinkUnderlines() {
    if (!webPageInEditor()) return;
    display_.web().askState(this, [this](const WebPageView::EditorState& state) {
        if (!state.html || !edits_.webDirectory()) return;
        const std::string before = state.html->toStdString();
        const std::string after = pages::withoutLinkUnderlines(before);
        // Skips storing when the HTML is unchanged and has no pending edits. Otherwise it stores
        // even without underlines to remove, so the edits are kept.
        if (after == before && !state.edited) return;
        // Stored as it is: the page is not rewritten by the capture.
        if (edits_.storeWebHtml(QString::fromStdString(after), true))
            display_.web().view()->reload();
    });
}

void WebEditController::insertMedia() {
    if (!webPageInEditor()) return;
    MediaInsertDialog panel(&parent_);
    // The last chosen media file is remembered as GBK in section "music", key "webmusicname", and
    // offered again here.
    panel.file->setText(fromGbk(text::iniReadString(s_.paths().settingsFolder / "qzdinipz.ini",
                                                    "music", "webmusicname", "")));
    // The browse handler saves the new choice at once, before insertion, even if the panel is
    // later cancelled.
    connect(panel.browse, &QPushButton::clicked, &panel, [this, &panel] {
        const QString file = QFileDialog::getOpenFileName(
            &panel, QStringLiteral("选择文件"), panel.file->text(),
            QStringLiteral("所有文件(*.*);;音频文件(*.mp3 *.wav *.wma *.mid *.ogg *.flac *.m4a);;"
                           "视频文件(*.mp4 *.webm *.ogv *.avi *.wmv *.mpg *.mpeg *.mkv)"));
        if (file.isEmpty()) return;
        (void)text::iniWriteString(s_.paths().settingsFolder / "qzdinipz.ini", "music",
                                   "webmusicname", toGbkStandIn(file));
        panel.file->setText(file);
        // Default heights: 45 for audio, 250 for other media (video and the rest).
        panel.height->setText(pages::mediaKindOf(file.toStdString()) == pages::MediaKind::Audio
                                  ? QStringLiteral("45")
                                  : QStringLiteral("250"));
        // Only suggests linking. The user may untick "linked" again before inserting.
        if (QFileInfo(file).size() > static_cast<qint64>(kLargeMedia) &&
            !panel.linked->isChecked()) {
            s_.prompter().message("插入较大的文件建议使用外部链接");
            panel.linked->setChecked(true);
        }
    });
    connect(panel.insert, &QPushButton::clicked, &panel, [this, &panel] {
        // The panel closes only after a successful insertion, so a failed copy leaves it open for
        // another try.
        if (insertMediaFrom(panel)) panel.accept();
    });
    if (mediaPanel)
        (void)mediaPanel(panel);
    else
        panel.exec();
}

bool WebEditController::insertMediaFrom(MediaInsertDialog& panel) {
    // An empty field is refused. Text with "://", or a path that is not an existing regular file,
    // is inserted as typed.
    const QString typed = panel.file->text().trimmed();
    if (typed.isEmpty()) {
        s_.prompter().message("请选择文件!");
        return false;
    }
    // The web editor may have closed while the panel was open.
    if (!edits_.webDirectory()) return false;
    const fs::path page = edits_.webFile();
    std::string ref = typed.toStdString();  // a web address is used as it is
    const fs::path source = typed.toStdString();
    std::error_code ec;
    if (!typed.contains(QStringLiteral("://")) && fs::is_regular_file(source, ec)) {
        // Copies live with the session, never in the program's folder: a
        // linked file in the session's own media folder, else in the
        // page's side folder, where the stored page keeps it.
        const bool linked = panel.linked->isChecked();
        const fs::path folder =
            linked ? s_.book().session().folder() / "qzomusic" : import::sideFolderOf(page);
        fs::create_directories(folder, ec);
        const fs::path copy = folder / source.filename();
        // An existing copy of the same name is reused, not overwritten, so two different files
        // with one name share the first copy.
        if (!fs::exists(copy, ec)) fs::copy_file(source, copy, ec);
        if (ec || !fs::is_regular_file(copy)) {
            s_.prompter().message("文件复制失败!");
            return false;
        }
        // Linked: the absolute copy path. Embedded: "sidefolder/name" relative to the page, so a
        // side folder "p_files" and file "a b.mp3" give "p_files/a b.mp3".
        const QString relative = linked
                                     ? QString::fromStdString(copy.string())
                                     : QString::fromStdString(folder.filename().string()) + u'/' +
                                           QString::fromStdString(copy.filename().string());
        // The embedded path is percent-encoded with "/" kept, so "p_files/a b.mp3" becomes
        // "p_files/a%20b.mp3". The linked path becomes a file: URL.
        ref = linked ? QUrl::fromLocalFile(relative).toString(QUrl::FullyEncoded).toStdString()
                     : QString::fromUtf8(QUrl::toPercentEncoding(relative, "/")).toStdString();
        if (!linked) {
            // Listed, so that the stored page drops it once no longer used.
            const fs::path list = folder / "qzmusiclist.txt";
            const std::string name = copy.filename().string();
            // A missing list reads as empty and is created with this first name.
            auto listed = text::readWholeFile(list, 1u << 20);
            std::string lines = listed ? *listed : std::string();
            // The leading "\n" lets the first line match like the others. With
            // "a.mp3\r\nb.mp3\r\n", looking up "b.mp3" finds "\nb.mp3\r\n", so nothing is
            // appended.
            if (("\n" + lines).find("\n" + name + "\r\n") == std::string::npos)
                (void)text::writeFileAtomically(list, lines + name + "\r\n");
        }
    }
    // Inserts at the cursor. Width, left and top are passed as typed, with no checking here.
    display_.web().insertHtml(QString::fromStdString(pages::mediaHtml({
        .path = ref,
        .height = panel.height->text().toStdString(),
        .width = panel.width->text().toStdString(),
        .left = panel.left->text().toStdString(),
        .top = panel.top->text().toStdString(),
    })));
    return true;
}

fs::path WebEditController::outsideEditorProgram() const {
    // Line 11 of the settings' line list (GBK).
    auto list = text::readWholeFile(s_.paths().settingsFolder / "qzdinipz", 1u << 20);
    if (!list) return {};
    std::size_t line = 1, from = 0;
    const std::string& t = *list;
    while (line < 11 && from < t.size()) {
        const auto nl = t.find('\n', from);
        if (nl == std::string::npos) return {};
        from = nl + 1;
        ++line;
    }
    // On the last line find gives npos, and substr then takes the rest of the text.
    std::string value = t.substr(from, t.find('\n', from) - from);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    if (value.empty()) return {};
    return fromGbk(value).toStdString();
}

void WebEditController::handToOutsideEditor() {
    if (!s_.mayEdit()) return;
    auto& book = s_.book();
    const long index = currentIndex();
    if (book.tree().main().empty() || index < 0) {
        s_.prompter().message("请先新建目录!");
        return;
    }
    if (book.readingMode()) return;
    const auto& node = book.tree().main()[static_cast<std::size_t>(index)];
    // A linked Directory is opened where its file lies and is not tracked, so no copy is taken
    // back later.
    if (node.record.linkType() != 0) {
        // The user's own file: opened where it lies; the Book only links it,
        // so nothing is taken back and nothing writes over it.
        auto link = book.readLinkText(static_cast<std::size_t>(index));
        if (!link || !openWithDesktop(fromGbk(*link).toStdString()))
            s_.prompter().message("打开失败，可能是本机没有可以编辑该文档的软件!");
        return;
    }
    // Only web pages try the configured program. Office files always go to the desktop's default
    // program. Only a successful start is tracked for taking back.
    auto launch = [this](const fs::path& file, tree::DirectoryId id, bool web) {
        const fs::path program = web ? outsideEditorProgram() : fs::path();
        std::error_code ec;
        const bool started = !program.empty() && fs::is_regular_file(program, ec)
                                 ? startEditor(program, file)
                                 : openWithDesktop(file);
        if (!started) {
            s_.prompter().message(web ? "调用外部程序失败，请到软件设置中设置第57项外部编辑程序!"
                                      : "打开失败，可能是本机没有可以编辑该文档的软件!");
            return;
        }
        // The Directory is tracked by ID, not index, so the edit finds its Directory even after
        // the tree changes.
        outside_.track(std::to_string(id), file);
    };
    // When this Directory is open in the web editor, its live HTML, unsaved edits included, is
    // written to the editor's own file and sent out.
    if (edits_.webDirectory() && *edits_.webDirectory() == node.id) {
        // The page as it stands in the editor goes out.
        const tree::DirectoryId id = node.id;
        display_.web().askState(this, [this, id, launch](const WebPageView::EditorState& state) {
            if (!state.html || !edits_.webDirectory()) return;
            // Written as GBK. If the write fails the program is not started.
            if (!text::writeFileAtomically(edits_.webFile(), toGbkHtml(*state.html))) {
                errors_.report(12, QStringLiteral("sd"));
                return;
            }
            launch(edits_.webFile(), id, true);
        });
        return;
    }
    // The extension comes from how the Page would be named when written out, not from stored data.
    const std::string ext = pageExtension(index);
    const bool web = node.record.istxt() == 10;
    if (!web && !isOfficeName(ext)) {
        s_.prompter().message("打开的是网页或word、excel、ppt文档才可操作!");
        return;
    }
    // A fresh folder for each hand-out. It is not removed here, because the outside program is
    // still using the file.
    const fs::path folder = scratchFolder("outside");
    fs::path file;
    if (web) {
        auto page = book.unpackWebPage(node.record, folder);
        if (!page) {
            s_.prompter().message("调用外部修改失败");
            return;
        }
        file = *page;
    } else {
        file = folder / ("page" + ext);
        if (!book.copyPageToFile(static_cast<std::size_t>(index), file)) {
            s_.prompter().message("调用外部修改失败");
            return;
        }
    }
    launch(file, node.id, web);
}

void WebEditController::takeBackOutsideEdits() {
    auto& book = s_.book();
    // Skipped while a job runs or the Book is read-only. The tracked entries stay, so the next
    // activation tries again.
    if (outside_.entries().empty() || s_.isBusy() || book.readingMode()) return;
    bool changed = false;
    for (const auto& e : outside_.takeChanged()) {
        // Parses the ID that launch stored with std::to_string.
        const auto id = static_cast<tree::DirectoryId>(std::stoull(e.directoryId));
        const auto index = book.tree().main().indexOf(id);
        if (!index) continue;  // the Directory went meanwhile
        // The editor's own file is only reloaded in the view. It is stored when the user confirms
        // there, not here.
        if (edits_.webDirectory() && *edits_.webDirectory() == id && edits_.webFile() == e.file) {
            // Still in the editor: shown again, stored on "确认修改".
            display_.web().reloadChanged();
            continue;
        }
        const std::string ext = lowerExtension(e.file);
        // .htm and .html files pass through the web capture into the session's webstore folder.
        // Other files are stored as the Page's file.
        const Status stored = ext.starts_with(".htm")
                                  ? import::storeEditedWebPage(book, *index, e.file,
                                                               book.session().folder() / "webstore",
                                                               imports_.captureOptions(), true)
                                  : book.storePageFile(*index, e.file);
        if (!stored) {
            s_.prompter().message("调用外部修改失败");
            continue;
        }
        changed = true;
        // Only the current Directory is shown again. One modified notice follows for the whole
        // round.
        if (static_cast<long>(*index) == book.tree().current())
            s_.announceCurrent(static_cast<long>(*index));
    }
    if (changed) s_.announceModified();
}

std::string WebEditController::pageExtension(long index) const {
    auto& book = s_.book();
    const auto& record = book.tree().main()[static_cast<std::size_t>(index)].record;
    // planPage needs temporary names, but only the planned file name's extension is used.
    pages::TempNames names;  // the name's form is all that counts here
    const auto plan = pages::planPage(record, static_cast<std::size_t>(index), names, {}, {});
    return lowerExtension(plan.fileName);
}

fs::path WebEditController::scratchFolder(const char* prefix) {
    // Private to this session and this command.
    const fs::path folder =
        s_.book().session().folder() / (std::string(prefix) + "-" + std::to_string(++running_));
    std::error_code ec;
    // Leftovers under the same name are removed first. Errors are ignored, and later file steps
    // report their own failures.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    // Access is limited to the owner.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return folder;
}

Outcome WebEditController::runOffice(long index, fs::path folder, fs::path source,
                                     const std::string& filter, const std::string& extension,
                                     const std::string& inputFilter,
                                     std::function<bool(long, const fs::path&)> take) {
    const fs::path target = folder / ("converted" + extension);
    const fs::path profile = folder / "profile";
    OutcomePromise promise;
    // The conversion runs on a worker thread. Its captures are copies, so it reads nothing that
    // belongs to the GUI thread.
    auto job = Job::onWorker({.text = QStringLiteral("正在转换文档")}, [=](Progress&) {
        return platform::convertDocument(source, target, profile, filter, extension, kConvertMs,
                                         inputFilter);
    });
    const bool started =
        s_.start(std::move(job), [this, promise, take, index, folder, target](Job& j) {
            bool ok = false;
            // A failed conversion shows the converter's message. `take` runs only on success and
            // reads `target` before the folder goes.
            if (!j.status())
                s_.prompter().message("转换失败:" + j.status().error().message);
            else
                ok = take(index, target);
            std::error_code ec;
            // The scratch folder is removed whether the conversion or the storing succeeded or
            // failed.
            fs::remove_all(folder, ec);
            if (ok) s_.announceModified();
            promise.set(ok);
        });
    if (!started) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        // The job did not start (for example another is running), so the folder goes at once and
        // the outcome is already false.
        return readyOutcome(false);
    }
    return promise.future();
}

bool WebEditController::storePlainText(long index, const std::string& gbk) {
    store::RichTextPage page;
    // The same GBK text fills both text and content of a plain-text Page.
    page.plainText = true;
    page.text = gbk;
    page.content = gbk;
    auto stored = s_.book().storeRichTextPage(static_cast<std::size_t>(index), page);
    if (!stored) {
        // Errors already shown to the user are not reported a second time.
        if (!stored.error().shown)
            errors_.report(12, QString::fromStdString(stored.error().message));
        return false;
    }
    // A stored call can still yield false. That value is returned as the result.
    return *stored;
}

Outcome WebEditController::convertCurrent(Conversion c) {
    if (!s_.mayEdit()) return readyOutcome(false);
    auto& book = s_.book();
    if (book.readingMode()) return readyOutcome(false);
    if (book.tree().main().empty() || currentIndex() < 0) {
        s_.prompter().message("请先新建目录!");
        return readyOutcome(false);
    }
    // Edits in front are settled first; the conversion reads the stored Page.
    if (OutcomePromise later;
        !edits_.editsAtHand([this, c, later] { follow(convertCurrent(c), later); }))
        return later.future();
    // Pending edits are saved or dropped first. Cancel stops the conversion.
    if (edits_.settle() == Answer::Cancel) return readyOutcome(false);
    const long index = currentIndex();
    const auto& node = book.tree().main()[static_cast<std::size_t>(index)];
    if (node.record.linkType() != 0) {
        s_.prompter().message("外部链接文件不能进行转换!");
        return readyOutcome(false);
    }
    const bool web = node.record.istxt() == 10;
    const std::string ext = pageExtension(index);
    // WebToText, WebToWord and WebToPicture need a web page. The rest need a Word-named Page.
    const bool fromWeb =
        c == Conversion::WebToText || c == Conversion::WebToWord || c == Conversion::WebToPicture;
    if (fromWeb && !web) {
        s_.prompter().message("打开的是网页才能进行该项转换!");
        return readyOutcome(false);
    }
    if (!fromWeb && !isWordName(ext)) {
        s_.prompter().message("打开的是word文档才能进行该项转换!");
        return readyOutcome(false);
    }
    // Marks the Book modified and shows the Directory again, after any successful conversion.
    auto shownAgain = [this](long i) {
        s_.announceModified();
        s_.announceCurrent(i);
    };
    // Needs no LibreOffice: the text is taken from the stored page and kept as a plain-text Page.
    if (c == Conversion::WebToText) {
        if (!storePlainText(index, webPageText(node.record))) return readyOutcome(false);
        shownAgain(index);
        return readyOutcome(true);
    }
    if (c == Conversion::WebToPicture) {
        // A flen() of 10 or less is refused with the "web pages only" message.
        if (node.record.flen() <= 10) {
            s_.prompter().message("打开的是网页才能进行该项转换!");
            return readyOutcome(false);
        }
        return webPageToPicture(index);
    }
    if (!platform::officeConverterAvailable()) {
        s_.prompter().message("没有找到LibreOffice(soffice)，不能进行该项转换!");
        return readyOutcome(false);
    }
    const fs::path folder = scratchFolder("convert");
    fs::path source;
    if (fromWeb) {
        auto page = book.unpackWebPage(node.record, folder / "web");
        if (!page) {
            std::error_code ec;
            fs::remove_all(folder, ec);
            return readyOutcome(false);
        }
        // The unpacked page lies beside its side folder, so the converter finds its pictures.
        source = *page;  // beside its side folder
    } else {
        source = folder / ("page" + ext);
        if (!book.copyPageToFile(static_cast<std::size_t>(index), source)) {
            std::error_code ec;
            fs::remove_all(folder, ec);
            s_.prompter().message("转换失败");
            return readyOutcome(false);
        }
    }
    // Stores the converter's file as the Page of the Directory at `i`. The name of `made` decides
    // how it is kept.
    auto storeFile = [this, shownAgain](long i, const fs::path& made) {
        if (!s_.book().storePageFile(static_cast<std::size_t>(i), made)) return false;
        shownAgain(i);
        return true;
    };
    switch (c) {
        case Conversion::WebToWord:
            // The extra input filter makes LibreOffice read the page as an HTML text document.
            return runOffice(index, folder, source, "docx:MS Word 2007 XML", ".docx",
                             "HTML (StarWriter)", storeFile);
        case Conversion::WordToPdf:
            return runOffice(index, folder, source, "pdf", ".pdf", {}, storeFile);
        case Conversion::WordToText:
            return runOffice(index, folder, source, "txt:Text (encoded):UTF8", ".txt", {},
                             [this, shownAgain](long i, const fs::path& made) {
                                 // Reads at most 256 MiB. The text is decoded to UTF-8, then
                                 // stored as GBK with CRLF line ends.
                                 auto text = text::readWholeFile(made, 256u << 20);
                                 if (!text) return false;
                                 const QString t = QString::fromStdString(pages::textToUtf8(*text));
                                 if (!storePlainText(i, toGbkStandIn(withCrLf(t)))) return false;
                                 shownAgain(i);
                                 return true;
                             });
        case Conversion::WordToWeb:
            // Pictures go inside the page; the capture gives them files.
            return runOffice(index, folder, source, "html:HTML (StarWriter):EmbedImages", ".html",
                             {}, [this, shownAgain](long i, const fs::path& made) {
                                 auto& b = s_.book();
                                 const Status stored = import::storeEditedWebPage(
                                     b, static_cast<std::size_t>(i), made,
                                     b.session().folder() / "webstore", imports_.captureOptions(),
                                     true);
                                 if (!stored) return false;
                                 shownAgain(i);
                                 return true;
                             });
        // These kinds returned earlier. The switch lists them only to be complete.
        case Conversion::WebToText:
        case Conversion::WebToPicture:
            break;
    }
    return readyOutcome(false);
}

Outcome WebEditController::webPageToPicture(long index) {
    auto& book = s_.book();
    const auto& node = book.tree().main()[static_cast<std::size_t>(index)];
    const tree::DirectoryId id = node.id;
    const fs::path folder = scratchFolder("picture");
    // Unpacked inside the scratch folder, so one remove_all cleans both.
    auto page = book.unpackWebPage(node.record, folder / "web");
    if (!page) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        s_.prompter().message("转换失败");
        return readyOutcome(false);
    }
    // Named as the Directory's picture, in this session's own folder (the
    // work root is shared by every running copy of the program).
    const fs::path target =
        book.session().folder() / ("convertjpg" + std::to_string(index) + ".jpg");
    std::error_code ec;
    // A picture left from an earlier run is removed, so exists() below only sees this run's
    // output.
    fs::remove(target, ec);
    // Laid out as wide as the Page browser shows it.
    const int shownWidth = display_.web().view() ? display_.web().view()->width() : 0;
    WebPictureRequest request{.page = *page,
                              .folder = folder / "web",
                              .width = shownWidth >= 200 ? shownWidth : 1024,
                              .target = target,
                              .scratch = folder};
    struct Run {
        bool ended = false;
        bool ok = false;
    };
    auto run = std::make_shared<Run>();
    // The first callback starts the asynchronous render once. The second keeps the job alive while
    // rendering lasts, with 50 passed to inTurns.
    auto job = Job::inTurns(
        {.text = QStringLiteral("正在将网页转换成图片")},
        [this, request, run](Progress&) {
            renderWebPagePicture(request, this, [run](bool ok) {
                run->ok = ok;
                run->ended = true;
            });
        },
        [run](Progress& p) { return !run->ended && !p.cancelled(); }, 50);
    OutcomePromise promise;
    const bool started = s_.start(std::move(job), [this, run, id, target, folder, promise](Job& j) {
        auto& b = s_.book();
        bool ok = false;
        // The Directory is found again by ID, because the tree may have changed during the render.
        const auto at = b.tree().main().indexOf(id);
        std::error_code ec2;
        if (!j.tracker().cancelled() && run->ok && at && fs::exists(target, ec2)) {
            ok = b.storePageFile(*at, target).ok();
            if (ok) {
                s_.announceModified();
                s_.announceCurrent(static_cast<long>(*at));
            }
        } else if (!j.tracker().cancelled()) {
            s_.prompter().message("转换失败");
        }
        fs::remove(target, ec2);
        fs::remove_all(folder, ec2);
        promise.set(ok);
    });
    if (!started) {
        fs::remove_all(folder, ec);
        return readyOutcome(false);
    }
    return promise.future();
}

Outcome WebEditController::newOfficePage(bool excel) {
    if (!s_.mayEdit() || s_.book().readingMode()) return readyOutcome(false);
    if (!platform::officeConverterAvailable()) {
        s_.prompter().message(excel ? "没有找到LibreOffice(soffice)，不能新建Excel文档!"
                                    : "没有找到LibreOffice(soffice)，不能新建Word文档!");
        return readyOutcome(false);
    }
    if (OutcomePromise later;
        !edits_.editsAtHand([this, excel, later] { follow(newOfficePage(excel), later); }))
        return later.future();
    if (edits_.settle() == Answer::Cancel) return readyOutcome(false);
    // An empty text or table, saved by LibreOffice as a blank document.
    const fs::path folder = scratchFolder("new");
    // The blank file holds one newline. LibreOffice saves it as an empty document or workbook.
    const fs::path blank = folder / (excel ? "blank.csv" : "blank.txt");
    (void)text::writeFileAtomically(blank, "\n");
    const std::string name = excel ? "新建Excel文档" : "新建Word文档";
    // The new Directory goes after the current one. With -1, importDropped gets -1 as its target.
    const long after = currentIndex();
    OutcomePromise promise;
    auto made = runOffice(
        after, folder, blank, excel ? "xlsx:Calc MS Excel 2007 XML" : "docx:MS Word 2007 XML",
        excel ? ".xlsx" : ".docx", {}, [this, name, excel, promise](long at, const fs::path& file) {
            // Named for the new Directory, outside the folder cleaned now.
            const fs::path named =
                s_.book().session().folder() / (name + (excel ? ".xlsx" : ".docx"));
            std::error_code ec;
            fs::remove(named, ec);
            // The result is moved out of the scratch folder, which runOffice removes right after
            // `take` returns.
            fs::rename(file, named, ec);
            if (ec) return false;
            // The import starts once the conversion job is done. The promise is settled by the
            // import's result, and the named file is removed afterwards.
            s_.whenIdle([this, named, at, promise] {
                imports_
                    .importDropped({QString::fromStdString(named.string())}, at,
                                   import::Placement::After)
                    .then(this, [named, promise](bool ok) {
                        std::error_code ec2;
                        fs::remove(named, ec2);
                        promise.set(ok);
                    });
            });
            return true;
        });
    // Only a failure is settled here. On success the import above settles the promise.
    made.then(this, [promise](bool ok) {
        if (!ok) promise.set(false);
    });
    return promise.future();
}

Count WebEditController::overDirectories(const QString& title, std::vector<std::size_t> indexes,
                                         std::function<bool(std::size_t)> each,
                                         std::function<void(int, bool)> ended) {
    struct Run {
        std::vector<std::size_t> indexes;
        std::size_t next = 0;
        int changed = 0;
    };
    // Shared between the job's turns and its finish callback, which run at different times.
    auto run = std::make_shared<Run>(Run{std::move(indexes)});
    const auto total = run->indexes.size();
    auto job = Job::inTurns(
        {.text = title}, [total](Progress& p) { p.setRange(total); },
        [this, run, title, each](Progress& p) {
            // Each turn handles one Directory. Returning false ends the job, on cancel or after
            // the last one.
            if (p.cancelled() || run->next >= run->indexes.size()) return false;
            const std::size_t i = run->indexes[run->next++];
            const auto& main = s_.book().tree().main();
            // Indexes past the tree's current end are skipped and still count as a step.
            if (i < main.size()) {
                // Progress shows the 1-based position and the name. Directory 0 named "A" shows
                // "title：1:A".
                p.setText((title + QStringLiteral("：%1:").arg(i + 1) + fromGbk(main[i].name))
                              .toStdString());
                if (each(i)) ++run->changed;
            }
            p.step();
            return run->next < run->indexes.size();
        },
        1);
    CountPromise promise;
    const bool started = s_.start(std::move(job), [this, run, ended, promise](Job& j) {
        const bool cancelled = j.tracker().cancelled();
        // Notices go out only when a Directory actually changed, and the current Directory is
        // shown again once at the end.
        if (run->changed > 0) {
            s_.announceModified();
            s_.announceCurrent(s_.book().tree().current());
        }
        if (ended) ended(run->changed, cancelled);
        promise.set(run->changed);
    });
    if (!started) {
        // A job that never started still reaches `ended`, with zero changes and not cancelled, so
        // callers can clean up.
        if (ended) ended(0, false);
        return readyCount(0);
    }
    return promise.future();
}

std::string WebEditController::webPageText(const store::DirectoryRecord& record) const {
    // The page's text as it was stored with it, else read from the page.
    auto& book = s_.book();
    // A missing or empty stored text falls back to stripping the HTML of the main page.
    auto text = book.readTextPart(record);
    std::string gbk = text ? *text : std::string();
    if (gbk.empty()) {
        auto html = book.readWebMainPage(record);
        if (html) gbk = pages::htmltostr(*html);
    }
    return gbk;
}

Count WebEditController::allWebPagesToText() {
    if (!s_.mayStart() || s_.book().readingMode() || s_.book().tree().main().empty())
        return readyCount(0);
    // Asks before anything else. The answer is not asked again when the command reruns after edits
    // became available.
    if (s_.prompter().ask("确认是否全部网页格式转换为文本？\n" + undoNote(), Buttons::YesNo) !=
        Answer::Yes)
        return readyCount(0);
    if (CountPromise later; !edits_.editsAtHand(
            [this, later] { allWebPagesToText().then(this, [later](int n) { later.set(n); }); }))
        return later.future();
    if (edits_.settle() == Answer::Cancel) return readyCount(0);
    std::vector<std::size_t> webPages;
    const auto& main = s_.book().tree().main();
    for (std::size_t i = 0; i < main.size(); ++i)
        if (main[i].record.istxt() == 10 && main[i].record.linkType() == 0) webPages.push_back(i);
    return overDirectories(QStringLiteral("正片处理"), std::move(webPages),
                           [this](std::size_t i) {
                               // The record is copied, because storing the Page changes the tree
                               // the reference came from.
                               const auto record = s_.book().tree().main()[i].record;
                               return storePlainText(static_cast<long>(i), webPageText(record));
                           },
                           {});
}

Count WebEditController::allTextPagesToWeb() {
    if (!s_.mayStart() || s_.book().readingMode() || s_.book().tree().main().empty())
        return readyCount(0);
    if (s_.prompter().ask("确认是否全部文本格式转换为网页？\n" + undoNote(), Buttons::YesNo) !=
        Answer::Yes)
        return readyCount(0);
    if (CountPromise later; !edits_.editsAtHand(
            [this, later] { allTextPagesToWeb().then(this, [later](int n) { later.set(n); }); }))
        return later.future();
    if (edits_.settle() == Answer::Cancel) return readyCount(0);
    std::vector<std::size_t> textPages;
    const auto& main = s_.book().tree().main();
    for (std::size_t i = 0; i < main.size(); ++i)
        if (main[i].record.istxt() == 0 && main[i].record.linkType() == 0) textPages.push_back(i);
    const fs::path folder = scratchFolder("textweb");
    return overDirectories(
        QStringLiteral("正片处理"), std::move(textPages),
        [this, folder](std::size_t i) {
            auto& book = s_.book();
            const auto& node = book.tree().main()[i];
            auto size = book.pageSize(i);
            // Empty Pages are skipped and not counted as changed.
            if (!size || *size == 0) return false;
            auto bytes = book.readPage(i);
            if (!bytes) return false;
            const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            const QString text =
                QString::fromStdString(pages::pageTextUtf8(raw, node.record.lks() == -1));
            // Wraps the text, as GBK with CRLF line ends, in an HTML page titled with the
            // Directory's name.
            const std::string html =
                pages::createhtml(pages::kPageHead, node.name, {},
                                  pages::txttohtml(toGbkStandIn(withCrLf(text)), {}), {});
            // One file per index in the shared folder, which is removed only when the whole run
            // ends.
            const fs::path page = folder / (std::to_string(i) + ".htm");
            if (!text::writeFileAtomically(page, html)) return false;
            return import::storeEditedWebPage(book, i, page, folder / "store",
                                              imports_.captureOptions(), false)
                .ok();
        },
        [folder](int, bool) {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
}

void WebEditController::openBatchPanel() {
    if (!s_.mayEdit() || s_.book().readingMode()) return;
    // Beside the window, not over it: the progress panel's "取消" stays
    // within reach while a run goes on.
    auto* panel = new BatchWebEditDialog(&parent_);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const fs::path ini = s_.paths().settingsFolder / "qzdinipz.ini";
    // Fills each field from what the last run saved.
    for (const auto& r : kBatchFields)
        (panel->*r.field)->setText(fromGbk(text::iniReadString(ini, "Edit", r.key, "")));
    connect(panel->replace, &QPushButton::clicked, panel,
            [this, panel] { (void)runBatch(*panel, false); });
    connect(panel->remove, &QPushButton::clicked, panel,
            [this, panel] { (void)runBatch(*panel, true); });
    // With the batchPanel hook set, the hook gets the panel and it is deleted right after.
    if (batchPanel) {
        batchPanel(*panel);
        delete panel;
        return;
    }
    panel->show();
    panel->raise();
}

Count WebEditController::runBatch(BatchWebEditDialog& panel, bool deleting) {
    auto& book = s_.book();
    if (!s_.mayStart() || book.readingMode() || book.tree().main().empty()) return readyCount(0);
    // What the panel says now: it may close while the run goes on.
    const std::string find = panel.find->text().toStdString();
    const std::string replacement = panel.replacement->text().toStdString();
    const std::string start = panel.start->text().toStdString();
    const std::string end = panel.end->text().toStdString();
    const std::string contains = panel.contains->text().toStdString();
    const std::string notContains = panel.notContains->text().toStdString();
    // Replacing needs a search text. Deleting needs both a start and an end marker.
    if (!deleting && find.empty()) {
        s_.prompter().message("请输入要替换的内容!");
        return readyCount(0);
    }
    if (deleting && (start.empty() || end.empty())) {
        s_.prompter().message("请输入起始标志和结束标志!");
        return readyCount(0);
    }
    const fs::path ini = s_.paths().settingsFolder / "qzdinipz.ini";
    // The fields are saved before the remaining checks, so they are kept even when the run is
    // refused.
    for (const auto& r : kBatchFields)
        (void)text::iniWriteString(ini, "Edit", r.key, toGbkStandIn((panel.*r.field)->text()));
    // The web editor's page is stored first, so that the batch sees it.
    if (edits_.webDirectory()) {
        s_.prompter().message("请先确认修改并退出网页编辑，再进行批量处理!");
        return readyCount(0);
    }
    // Pending edits of another surface are stored, so the batch reads current Pages.
    if (edits_.pending()) (void)edits_.storeEdits();
    const auto& main = book.tree().main();
    const long current = currentIndex();
    std::size_t from = 0, last = main.size();
    // All covers the whole tree. Current covers one Directory. Any other range runs from the
    // current Directory to subtreeEnd, so current 4 with subtreeEnd 9 covers 4 to 8.
    if (panel.range() != BatchWebEditDialog::Range::All) {
        if (current < 0) return readyCount(0);
        from = static_cast<std::size_t>(current);
        last =
            panel.range() == BatchWebEditDialog::Range::Current ? from + 1 : main.subtreeEnd(from);
    }
    std::vector<std::size_t> webPages;
    for (std::size_t i = from; i < last && i < main.size(); ++i)
        if (main[i].record.istxt() == 10 && main[i].record.linkType() == 0) webPages.push_back(i);
    const fs::path folder = scratchFolder("batch");
    // The panel may close during the run. QPointer turns null then, so the end callback does not
    // touch a deleted panel.
    QPointer<BatchWebEditDialog> shown(&panel);
    panel.setEnabled(false);
    return overDirectories(
        QStringLiteral("批量编辑网页"), std::move(webPages),
        [=, this](std::size_t i) {
            auto& b = s_.book();
            const fs::path unpacked = folder / std::to_string(i);
            auto page = b.unpackWebPage(b.tree().main()[i].record, unpacked);
            if (!page) return false;
            auto bytes = text::readWholeFile(*page, 256u << 20);
            if (!bytes) return false;
            // Compared as text, never inside a GBK character's bytes.
            const bool utf8 = pages::detectEncoding(*bytes) == pages::TextEncoding::Utf8;
            std::string textUtf8 = pages::textToUtf8(*bytes);
            const std::size_t n =
                deleting ? pages::deleteBlocks(textUtf8, start, end, contains, notContains)
                         : pages::replaceInPage(textUtf8, find, replacement);
            bool stored = false;
            // A page with no match is neither written nor stored, and does not count as changed.
            if (n > 0) {
                const std::string out =
                    utf8 ? textUtf8 : toGbkHtml(QString::fromStdString(textUtf8));
                stored = text::writeFileAtomically(*page, out) &&
                         import::storeEditedWebPage(b, i, *page, folder / "store",
                                                    imports_.captureOptions(), false)
                             .ok();
            }
            std::error_code ec;
            // Each page's unpacked copy goes right away, while the rest of the folder waits for
            // the end.
            fs::remove_all(unpacked, ec);
            return stored;
        },
        [this, folder, shown](int changed, bool cancelled) {
            std::error_code ec;
            fs::remove_all(folder, ec);
            if (shown) shown->setEnabled(true);
            // Reports the count of changed pages. The undo note is added only when a cancelled run
            // had already changed some pages.
            s_.prompter().message((cancelled ? "处理已取消，已修改" : "处理完毕，共修改") +
                                  std::to_string(changed) + "个网页。" +
                                  (cancelled && changed > 0 ? undoNote() : std::string()));
        });
}

// Filled both into the web view's "新建" menu and into the menu built by fillMenu.
void WebEditController::fillNew(QMenu& menu) {
    menu.addAction(QStringLiteral("Word 文档(&W)"), this, [this] { (void)newOfficePage(false); });
    menu.addAction(QStringLiteral("Excel 文档(&E)"), this, [this] { (void)newOfficePage(true); });
}

void WebEditController::fillConversions(QMenu& menu) {
    using C = Conversion;
    const std::pair<const char*, C> items[] = {
        {"当前网页->文本格式", C::WebToText},    {"当前网页->word格式", C::WebToWord},
        {"当前word->文本格式", C::WordToText},   {"当前word->网页格式", C::WordToWeb},
        {"当前word文档转pdf格式", C::WordToPdf}, {"当前网页转换成图片", C::WebToPicture},
    };
    for (auto [caption, c] : items)
        menu.addAction(QString::fromUtf8(caption), this, [this, c] { (void)convertCurrent(c); });
    menu.addAction(QStringLiteral("全部网页->文本格式"), this,
                   [this] { (void)allWebPagesToText(); });
}

void WebEditController::fillMenu(QMenu& menu) {
    // Gathers the web editing and conversion commands in one sub-menu of the given menu.
    QMenu* web = menu.addMenu(QStringLiteral("网页编辑与转换"));
    web->addAction(QStringLiteral("调用外部编辑器"), this, [this] { handToOutsideEditor(); });
    fillNew(*web->addMenu(QStringLiteral("新建")));
    fillConversions(*web->addMenu(QStringLiteral("转换")));
    web->addAction(QStringLiteral("批量编辑网页"), this, [this] { openBatchPanel(); });
}

}  // namespace qz::app
