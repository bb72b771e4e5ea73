/*
 * RichTextEditor puts a tool row above a QTextEdit. It starts read-only with the tool row hidden,
 * and setEditable switches both. Formatting commands funnel through mergeFormat, which changes the
 * selection or, without one, only the caret's typing format. Links are ordinary text whose
 * foreground colour pages::isLinkColour accepts; no other link mark exists in the document. An
 * event filter on the viewport does three jobs: it times the link pointer, it turns left clicks in
 * read-only mode into linkClicked, and it drives the format painter in edit mode. defaults_ feeds
 * defaultCharFormat, which paste, tidy, the link inserts and applyToAll use, and the std::function
 * hooks replace the modal dialogs when they are set.
 */
#include "app/editor/rich_text_editor.h"

#include <QToolButton>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QImageReader>
#include <QInputDialog>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/gbk_text.h"
#include "app/rtf_bridge.h"
#include "pages/text_tidy.h"
#include "text/chinese_script.h"

namespace qz::app {

namespace {

// Points as the text document's units (pixels of 1/96 inch).
constexpr double kPixelsPerPoint = 4.0 / 3.0;

// Packs a colour as 0xRRGGBB and drops alpha; QColor(255, 128, 0) gives 0xFF8000. Link colours are
// compared in this form.
std::uint32_t rgbOf(const QColor& c) {
    return (static_cast<std::uint32_t>(c.red()) << 16) | (c.green() << 8) | c.blue();
}

// A paragraph's indents and spacing as the document keeps them.
QTextBlockFormat blockFormatOf(const ParagraphDialog::Values& v) {
    // Only the five indents and margins are carried, each point value times 4/3; a 12-point
    // first-line indent becomes 16 pixels. Line spacing is not part of the block format: callers
    // apply it as a baseline raise on characters.
    QTextBlockFormat b;
    b.setTextIndent(v.firstLine * kPixelsPerPoint);
    b.setLeftMargin(v.left * kPixelsPerPoint);
    b.setRightMargin(v.right * kPixelsPerPoint);
    b.setTopMargin(v.before * kPixelsPerPoint);
    b.setBottomMargin(v.after * kPixelsPerPoint);
    return b;
}

// The inverse of rgbOf: 0xFF8000 gives (255, 128, 0). Bits above the low 24 are ignored.
QColor colourOf(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

RichTextEditor::RichTextEditor(QWidget* parent)
    : QWidget(parent), tools_(new QToolBar), edit_(new QTextEdit) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools_);
    layout->addWidget(edit_);
    // buildToolRow creates painter_, which eventFilter and setEditable dereference, so it must run
    // before the filter is installed.
    buildToolRow();
    edit_->setReadOnly(true);
    tools_->setVisible(false);
    edit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit_, &QWidget::customContextMenuRequested, this, &RichTextEditor::contextMenu);
    // The format painter paints each selection made with the mouse.
    edit_->viewport()->installEventFilter(this);
    connect(edit_, &QTextEdit::cursorPositionChanged, this, &RichTextEditor::keepCaretBlockShaped);
    connect(edit_->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &RichTextEditor::fitHorizontalScrollBar);
    // The link pointer: once the mouse rests, over link-coloured text.
    edit_->viewport()->setMouseTracking(true);
    // eventFilter restarts this timer on every mouse move, so it fires only after the mouse has
    // rested 400 ms. The pointer is then set for where the mouse is now, and left alone if it has
    // left the viewport.
    pointerTimer_.setSingleShot(true);
    pointerTimer_.setInterval(400);
    connect(&pointerTimer_, &QTimer::timeout, this, [this] {
        QWidget* viewport = edit_->viewport();
        const QPoint at = viewport->mapFromGlobal(QCursor::pos());
        if (viewport->rect().contains(at)) setLinkPointer(overLink(at));
    });
}

// With links closed nothing counts as a link. Only an explicitly set foreground counts, so text
// that merely inherits the default colour is never a link.
bool RichTextEditor::overLink(const QPoint& at) const {
    if (linksClosed_) return false;
    QTextCursor c = edit_->cursorForPosition(at);
    // The character right of the place the pointer is nearest to.
    if (!c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor)) return false;
    // The cursor selects one character, so charFormat reports that character, the one right of the
    // nearest boundary; at the document's end the move fails and the result is false.
    const QColor colour = c.charFormat().foreground().color();
    return c.charFormat().hasProperty(QTextFormat::ForegroundBrush) &&
           pages::isLinkColour(rgbOf(colour));
}

// The search runs in three steps: find a link-coloured character at the caret, then grow left and
// right over characters of exactly that colour, staying inside the block. Example: block "see 首页
// now" with 首页 at 4 and 5. Position 6 finds plain text at 6, falls back to 5, grows to [4, 6), and
// returns "首页". Unset colours are nullopt, so they never equal found and stop the growth.
QString RichTextEditor::linkWordsAt(int position, std::uint32_t& colour) const {
    QTextDocument* doc = edit_->document();
    // The colour of the character after `p`, when it is set.
    auto colourAt = [doc](int p) -> std::optional<std::uint32_t> {
        // A cursor at p + 1 reports the format of character p. The upper bound keeps p off the
        // document's final paragraph separator.
        if (p < 0 || p + 1 >= doc->characterCount()) return std::nullopt;
        QTextCursor c(doc);
        c.setPosition(p + 1);
        const QTextCharFormat f = c.charFormat();
        if (!f.hasProperty(QTextFormat::ForegroundBrush)) return std::nullopt;
        return rgbOf(f.foreground().color());
    };
    const QTextBlock block = doc->findBlock(position);
    // blockEnd is the position of the block's separator, so at < blockEnd means a character of
    // this block lies right of the caret.
    const int blockStart = block.position(), blockEnd = block.position() + block.length() - 1;
    // The character right of the caret, else the one left of it.
    int at = position;
    auto found = at < blockEnd ? colourAt(at) : std::nullopt;
    if (!found || !pages::isLinkColour(*found)) {
        at = position - 1;
        found = at >= blockStart ? colourAt(at) : std::nullopt;
    }
    if (!found || !pages::isLinkColour(*found)) return {};
    int from = at, to = at + 1;
    while (from > blockStart && at - from < 1000 && colourAt(from - 1) == found) --from;
    while (to < blockEnd && to - at < 500 && colourAt(to) == found) ++to;
    colour = *found;
    return block.text().mid(from - blockStart, to - from);
}

void RichTextEditor::setLinkPointer(bool on) {
    edit_->viewport()->setCursor(on ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

// The format is merged, so font, size and other properties stay. Without a selection only the
// caret's typing format turns plain.
void RichTextEditor::removeLink() {
    if (!editable()) return;
    // The text reads as text again; the link data keeps its entry.
    QTextCharFormat f;
    f.setForeground(Qt::black);
    f.setFontUnderline(false);
    mergeFormat(f);
}

// The optional trailing space and the colouring share one edit block, so a single undo removes
// both. The space takes the default format rather than the link's.
void RichTextEditor::markLink(std::uint32_t colour, bool underline) {
    if (!editable()) return;
    QTextCursor c = edit_->textCursor();
    if (!c.hasSelection()) return;
    c.beginEditBlock();
    QTextCursor after(edit_->document());
    after.setPosition(c.selectionEnd());
    if (after.atBlockEnd()) {
        after.setCharFormat(defaultCharFormat());
        after.insertText(QStringLiteral(" "));
    }
    QTextCharFormat f;
    f.setForeground(colourOf(colour));
    f.setFontUnderline(underline);
    c.mergeCharFormat(f);
    c.endEditBlock();
}

// The link words keep the caret's font and only add colour and underline. The plain space after
// them, and the reset typing format, stop the next typed characters from matching the link colour
// and joining the words linkWordsAt finds.
void RichTextEditor::insertLink(const QString& words, std::uint32_t colour) {
    if (!editable()) return;
    QTextCursor c = edit_->textCursor();
    c.beginEditBlock();
    QTextCharFormat f = c.charFormat();
    f.setForeground(colourOf(colour));
    f.setFontUnderline(true);
    c.insertText(words, f);
    QTextCharFormat plain = defaultCharFormat();
    c.insertText(QStringLiteral(" "), plain);
    c.endEditBlock();
    edit_->setTextCursor(c);
    edit_->setCurrentCharFormat(plain);
}

// Only one block has its layout cache enabled at a time. When the caret moves to another block of
// the same document, the old block loses its cache. shapedIn_ is a QPointer, so a replaced or
// deleted document is detected and its stale block number is not looked up. findBlockByNumber may
// miss after edits, hence the isValid check.
void RichTextEditor::keepCaretBlockShaped() {
    // The layout drops a paragraph's shaped glyphs once it is laid out, so
    // placing the caret and painting shaped the paragraph typed in again
    // after every keystroke; the caret's paragraph keeps them.
    QTextDocument* doc = edit_->document();
    const QTextBlock now = edit_->textCursor().block();
    if (shapedIn_ == doc && now.blockNumber() == shapedBlock_) return;
    if (shapedIn_ == doc) {
        const QTextBlock before = doc->findBlockByNumber(shapedBlock_);
        if (before.isValid() && before.layout()) before.layout()->setCacheEnabled(false);
    }
    if (now.layout()) now.layout()->setCacheEnabled(true);
    shapedIn_ = doc;
    shapedBlock_ = now.blockNumber();
}

bool RichTextEditor::eventFilter(QObject* watched, QEvent* event) {
    // Every mouse move restarts the pointer timer, so the link check waits until the mouse rests.
    if (watched == edit_->viewport() && event->type() == QEvent::MouseMove) pointerTimer_.start();
    // A link is followed where the Page is read, not where it is written.
    if (watched == edit_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        !editable() && !linksClosed_ &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !edit_->textCursor().hasSelection()) {
        // The link under the release point, not under the caret, is read, and a drag that left a
        // selection is not taken as a click.
        std::uint32_t colour = 0;
        const QString words = linkWordsAt(
            edit_->cursorForPosition(static_cast<QMouseEvent*>(event)->position().toPoint())
                .position(),
            colour);
        // After the click is done with: following may load another Page.
        if (!words.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, words, colour] { emit linkClicked(words, colour); },
                Qt::QueuedConnection);
    }
    // The painter stays checked after painting, so each later mouse selection gets the recorded
    // character format and alignment until the painter is released.
    if (watched == edit_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        painter_->isChecked() && editable() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        edit_->textCursor().hasSelection()) {
        mergeFormat(painted_);
        edit_->setAlignment(paintedAlign_);
    }
    // The event always continues to QTextEdit, so clicks still place the caret and make
    // selections.
    return QWidget::eventFilter(watched, event);
}

// The style bits 1, 2 and 4 match those of Defaults::style. The actions that only emit a signal
// check editable() themselves before asking for anything.
void RichTextEditor::buildToolRow() {
    tools_->addAction(QStringLiteral("粗体"), this, [this] { toggleStyle(1); });
    tools_->addAction(QStringLiteral("斜体"), this, [this] { toggleStyle(2); });
    tools_->addAction(QStringLiteral("下划线"), this, [this] { toggleStyle(4); });
    tools_->addAction(QStringLiteral("左对齐"), this, [this] { align(Qt::AlignLeft); });
    tools_->addAction(QStringLiteral("居中"), this, [this] { align(Qt::AlignHCenter); });
    tools_->addAction(QStringLiteral("右对齐"), this, [this] { align(Qt::AlignRight); });
    tools_->addAction(QStringLiteral("超链接设置"), this, [this] {
        if (editable()) emit linkAsked();
    });
    tools_->addAction(QStringLiteral("字体"), this, &RichTextEditor::chooseFont)
        ->setToolTip(QStringLiteral("字体设置"));
    tools_->addAction(QStringLiteral("段落"), this, &RichTextEditor::paragraphSettings)
        ->setToolTip(QStringLiteral("段落设置"));
    auto* convert = new QMenu(this);
    convert->addAction(QStringLiteral("当前文本文档->网页格式"), this, [this] {
        if (editable()) emit textToWebAsked();
    });
    convert->addAction(QStringLiteral("所有文本文档->网页格式"), this, [this] {
        if (editable()) emit allTextToWebAsked();
    });
    convert->addAction(QStringLiteral("简体转换成繁体"), this, [this] { convertScript(true); });
    convert->addAction(QStringLiteral("繁体转换成简体"), this, [this] { convertScript(false); });
    // Clicking the button itself emits textToWebAsked; the arrow opens the menu built above.
    QAction* convertAction = tools_->addAction(QStringLiteral("转换"));
    convertAction->setToolTip(QStringLiteral("文本转换成网页"));
    convertAction->setMenu(convert);
    // Its own click converts: the menu opens from its arrow.
    if (auto* button = qobject_cast<QToolButton*>(tools_->widgetForAction(convertAction)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(convertAction, &QAction::triggered, this, [this] {
        if (editable()) emit textToWebAsked();
    });
    // The painter is a checkable action; toggling it calls setFormatPainter, which records the
    // caret's format when it goes down.
    painter_ = tools_->addAction(QStringLiteral("格式刷"));
    painter_->setCheckable(true);
    connect(painter_, &QAction::toggled, this, &RichTextEditor::setFormatPainter);
    tools_
        ->addAction(QStringLiteral("HTM"), this,
                    [this] {
                        if (editable()) emit webEditorAsked();
                    })
        ->setToolTip(QStringLiteral("切换到网页格式"));
    tools_->addAction(QStringLiteral("插入时间"), this, [this] {
        // The calendar popup is created once, on first use, and then reused. Activating a date
        // (double-click or Enter) hides it and inserts the date at the caret.
        if (!calendar_) {
            calendar_ = new QCalendarWidget(this);
            calendar_->setWindowFlags(Qt::Popup);
            connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& d) {
                calendar_->hide();
                insertDate(d);
            });
        }
        calendar_->move(mapToGlobal(QPoint(0, tools_->height())));
        calendar_->show();
    });
}

// Leaving edit mode releases the format painter, so painting never resumes with an old record when
// editing starts again.
void RichTextEditor::setEditable(bool on) {
    edit_->setReadOnly(!on);
    tools_->setVisible(on);
    if (!on && painter_->isChecked()) painter_->setChecked(false);
}

// Without a selection only text typed next gets f. Merging keeps every property that f does not
// set.
void RichTextEditor::mergeFormat(const QTextCharFormat& f) {
    QTextCursor c = edit_->textCursor();
    if (!c.hasSelection()) {
        edit_->mergeCurrentCharFormat(f);
        return;
    }
    c.mergeCharFormat(f);
}

// The toggle reads the current char format, the format next to the caret. A weight of Bold or
// heavier becomes Normal, anything lighter becomes Bold. Bits other than 1, 2 and 4 do nothing.
void RichTextEditor::toggleStyle(int bit) {
    if (!editable() || !isVisible()) return;
    const QTextCharFormat now = edit_->currentCharFormat();
    QTextCharFormat f;
    switch (bit) {
        case 1:
            f.setFontWeight(now.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
            break;
        case 2:
            f.setFontItalic(!now.fontItalic());
            break;
        case 4:
            f.setFontUnderline(!now.fontUnderline());
            break;
        default:
            return;
    }
    mergeFormat(f);
}

void RichTextEditor::align(Qt::Alignment a) {
    if (!editable() || !isVisible()) return;
    edit_->setAlignment(a);
}

// When set, the test hook answers in place of QFontDialog; nullopt means the dialog was cancelled.
std::optional<QFont> RichTextEditor::askFont() {
    const QFont initial = edit_->currentCharFormat().font();
    if (fontDialog) return fontDialog(initial);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, this);
    return ok ? std::optional<QFont>(f) : std::nullopt;
}

// A font with no point size (pointSizeF ≤ 0) leaves the text's size unchanged. Every other listed
// property is set explicitly, so bold or italic can also be switched off.
void RichTextEditor::chooseFont() {
    const auto chosen = askFont();
    if (!chosen) return;
    QTextCharFormat f;
    f.setFontFamilies({chosen->family()});
    if (chosen->pointSizeF() > 0) f.setFontPointSize(chosen->pointSizeF());
    f.setFontWeight(chosen->bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(chosen->italic());
    f.setFontUnderline(chosen->underline());
    f.setFontStrikeOut(chosen->strikeOut());
    mergeFormat(f);
    // The format painter takes what was just set.
    painted_ = edit_->currentCharFormat();
    paintedAlign_ = edit_->alignment();
}

// Only the size is merged, so the family and style of the selection stay.
void RichTextEditor::chooseFontSize() {
    const auto chosen = askFont();
    if (!chosen || chosen->pointSizeF() <= 0) return;
    QTextCharFormat f;
    f.setFontPointSize(chosen->pointSizeF());
    mergeFormat(f);
}

// The initial colour is the one next to the caret. A cancelled dialog returns an invalid colour,
// which leaves chosen empty.
void RichTextEditor::chooseColour() {
    const QColor initial = edit_->currentCharFormat().foreground().color();
    std::optional<QColor> chosen;
    if (colourDialog) {
        chosen = colourDialog(initial);
    } else {
        const QColor c = QColorDialog::getColor(initial, this);
        if (c.isValid()) chosen = c;
    }
    if (!chosen) return;
    QTextCharFormat f;
    // Text never takes the colours that mark links and Annotations.
    f.setForeground(colourOf(pages::textColour(rgbOf(*chosen))));
    mergeFormat(f);
}

// Indents and spacing are read back from pixels and rounded to whole points: a 16-pixel indent
// shows as 12. The dialog's line spacing is preset from the defaults, not read from the paragraph.
void RichTextEditor::paragraphSettings() {
    if (!editable()) return;
    const QTextBlockFormat b = edit_->textCursor().blockFormat();
    ParagraphDialog dialog(this);
    ParagraphDialog::Values v;
    v.firstLine = qRound(b.textIndent() / kPixelsPerPoint);
    v.left = qRound(b.leftMargin() / kPixelsPerPoint);
    v.right = qRound(b.rightMargin() / kPixelsPerPoint);
    v.before = qRound(b.topMargin() / kPixelsPerPoint);
    v.after = qRound(b.bottomMargin() / kPixelsPerPoint);
    v.lineSpacing = defaults_.paragraph.lineSpacing;
    dialog.setValues(v);
    // The dialog's defaultsChosen is passed straight on as this editor's paragraphDefaultsChosen.
    connect(&dialog, &ParagraphDialog::defaultsChosen, this,
            &RichTextEditor::paragraphDefaultsChosen);
    const bool ok = paragraphDialog ? paragraphDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    const auto chosen = dialog.values();
    QTextCursor c = edit_->textCursor();
    c.mergeBlockFormat(blockFormatOf(chosen));
    // Line spacing is applied only to selected characters, as a baseline raise scaled by the
    // caret's font size. Without a selection only the indents and spacing change.
    if (c.hasSelection()) {
        QTextCharFormat raise;
        setBaselineRaise(raise, pages::raiseFromDialog(chosen.lineSpacing),
                         edit_->currentCharFormat().fontPointSize());
        c.mergeCharFormat(raise);
    }
}

// The method may be called directly, so it brings the action's check state into line. setChecked
// re-enters through toggled, which is harmless because the check state then already equals down.
void RichTextEditor::setFormatPainter(bool down) {
    if (painter_->isChecked() != down) painter_->setChecked(down);
    if (!down) return;
    painted_ = edit_->currentCharFormat();
    paintedAlign_ = edit_->alignment();
}

void RichTextEditor::insertDate(const QDate& day) {
    if (!editable()) return;
    // The date as the system writes short dates; a system without a
    // locale of its own writes it the Chinese way.
    const QLocale locale;
    // The C locale has no short date format of its own, so pages::kDefaultShortDate is used
    // instead.
    const std::string pattern = locale.language() == QLocale::C
                                    ? std::string(pages::kDefaultShortDate)
                                    : locale.dateFormat(QLocale::ShortFormat).toStdString();
    QTextCursor c = edit_->textCursor();
    c.insertText(QString::fromStdString(
        pages::formatShortDate(day.year(), day.month(), day.day(), pattern)));
    edit_->setTextCursor(c);  // nothing stays selected
}

// The picture test hook, when set, replaces the file dialog. An empty name means the choice was
// cancelled.
void RichTextEditor::insertPicture() {
    if (!editable()) return;
    const QString file = pictureDialog ? pictureDialog()
                                       : QFileDialog::getOpenFileName(
                                             this, QStringLiteral("导入图片"), QString(),
                                             QStringLiteral("All (*.bmp *.jpg *.gif);;BMP位图 "
                                                            "(*.bmp *.BMP);;JPEG图 (*.jpg);;GIF图 "
                                                            "(*.gif)"));
    if (file.isEmpty()) return;
    // A file over 2048 bytes only triggers a warning; the picture is still inserted.
    if (QFileInfo(file).size() > 2048 && prompter_)
        prompter_->message(
            "在文本格式里导入图片，会导致打开的速度变慢及文件变大\n"
            "因此有图片的文档，强烈建议使用网页格式，点转换成网页格式，再操作!");
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) return;  // not a picture: nothing happens
    QTextCursor c = edit_->textCursor();
    app::insertPicture(c, image);
}

// The defaults go to the caret's typing format first, and to the selection when there is one,
// before the clipboard text arrives.
void RichTextEditor::paste() {
    if (!editable()) return;
    applyDefaults();
    edit_->paste();
}

// The whole text is replaced by its tidied plain text, so earlier formatting is lost. The default
// font, paragraph format and raise are then applied to everything. The wait cursor is set only
// after the question, so the early returns never leave it set.
void RichTextEditor::tidy(bool ask) {
    if (!editable()) return;
    if (ask && prompter_ &&
        prompter_->ask("是否删除文档硬回车和空格？", Buttons::YesNo) != Answer::Yes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // CR LF line breaks, as the tidying rules count them.
    QString plain = edit_->toPlainText();
    plain.replace(QChar::ParagraphSeparator, QChar('\n'));
    plain.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QString tidied = fromGbk(pages::tidyText(toGbkStandIn(plain)));
    tidied.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit_->selectAll();
    edit_->textCursor().removeSelectedText();
    edit_->setCurrentCharFormat(defaultCharFormat());
    edit_->insertPlainText(tidied);
    edit_->selectAll();
    applyDefaults();
    QTextCursor c = edit_->textCursor();
    c.clearSelection();
    edit_->setTextCursor(c);
    QApplication::restoreOverrideCursor();
}

void RichTextEditor::replace() {
    if (!editable()) return;
    // The caret goes to the start. The search itself always runs over the whole document.
    edit_->moveCursor(QTextCursor::Start);
    bool ok = false;
    const QString find =
        QInputDialog::getText(this, QStringLiteral("替换"), QStringLiteral("查找内容:"),
                              QLineEdit::Normal, QString(), &ok);
    // An empty search word or a cancel stops here; an empty replacement is allowed and deletes
    // each match.
    if (!ok || find.isEmpty()) return;
    const QString with = QInputDialog::getText(
        this, QStringLiteral("替换"), QStringLiteral("替换为:"), QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    // All the replacements form one undo step.
    QTextCursor c(edit_->document());
    c.beginEditBlock();
    // Each search continues from the end of the text just inserted, so a replacement that contains
    // the search word is not searched again: replacing "a" with "aa" ends. Searches use
    // QTextDocument::find's default flags, which ignore case.
    for (QTextCursor hit = edit_->document()->find(find); !hit.isNull();
         hit = edit_->document()->find(find, hit))
        hit.insertText(with);
    c.endEditBlock();
}

void RichTextEditor::fitHorizontalScrollBar() {
    const bool sliver = edit_->lineWrapMode() == QTextEdit::WidgetWidth &&
                        edit_->horizontalScrollBar()->maximum() <= 1;
    const Qt::ScrollBarPolicy policy = sliver ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    if (edit_->horizontalScrollBarPolicy() != policy) edit_->setHorizontalScrollBarPolicy(policy);
}

// The context menu's check is updated only while a menu is open (wrap_ is null otherwise).
// wordWrapChanged is emitted on every call, even when nothing changed.
void RichTextEditor::setWordWrap(bool on) {
    edit_->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    fitHorizontalScrollBar();
    if (wrap_ && wrap_->isChecked() != on) wrap_->setChecked(on);
    emit wordWrapChanged(on);
}

// The text goes through UTF-8 for the text:: mappings. It is put back as plain text over the whole
// selection, so its formatting is lost.
void RichTextEditor::convertScript(bool toTraditional) {
    if (!editable()) return;
    const std::string utf8 = edit_->toPlainText().toStdString();
    const std::string mapped = toTraditional ? text::toTraditional(utf8) : text::toSimplified(utf8);
    // The whole text, as plain text.
    edit_->selectAll();
    edit_->insertPlainText(QString::fromStdString(mapped));
}

// The style bits map one to one: style 5 gives bold and underline. A point size of 0 or less
// leaves the size unset.
QTextCharFormat RichTextEditor::defaultCharFormat() const {
    QTextCharFormat f;
    f.setFontFamilies({defaults_.fontName});
    if (defaults_.pointSize > 0) f.setFontPointSize(defaults_.pointSize);
    f.setForeground(defaults_.colour);
    f.setFontWeight(defaults_.style & 1 ? QFont::Bold : QFont::Normal);
    f.setFontItalic(defaults_.style & 2);
    f.setFontUnderline(defaults_.style & 4);
    f.setFontStrikeOut(defaults_.style & 8);
    return f;
}

// The document's default font always changes, which affects all text without its own family or
// size. The paragraph format and the line-spacing raise are applied only to a selection; the
// character format then goes through mergeFormat.
void RichTextEditor::applyDefaults() {
    QTextCharFormat f = defaultCharFormat();
    QFont base = edit_->document()->defaultFont();
    base.setFamilies({defaults_.fontName});
    if (defaults_.pointSize > 0) base.setPointSize(defaults_.pointSize);
    edit_->document()->setDefaultFont(base);
    const auto& p = defaults_.paragraph;
    QTextCursor c = edit_->textCursor();
    if (c.hasSelection()) {
        c.mergeBlockFormat(blockFormatOf(p));
        setBaselineRaise(f, pages::raiseFromDefaults(p.lineSpacing), defaults_.pointSize);
    }
    mergeFormat(f);
}

// defaults_ is swapped for d only for the duration of the call and then restored, and the modified
// flag is put back. The caret's typing format after the call is d's.
void RichTextEditor::applyToAll(const Defaults& d) {
    const bool wasChanged = changed();
    const Defaults saved = defaults_;
    defaults_ = d;
    edit_->selectAll();
    applyDefaults();
    QTextCursor c = edit_->textCursor();
    c.clearSelection();
    edit_->setTextCursor(c);
    edit_->setCurrentCharFormat(defaultCharFormat());
    defaults_ = saved;
    setChanged(wasChanged);  // formatting for display is no edit
}

// selectedText gives paragraph breaks as U+2029, and they reach sumOfNumbers as such.
pages::NumberSum RichTextEditor::sumOfSelection() const {
    return pages::sumOfNumbers(edit_->textCursor().selectedText().toStdString());
}

// wrap_ is the open menu's word-wrap action, used by setWordWrap, and is cleared once the menu
// closes.
void RichTextEditor::contextMenu(const QPoint& pos) {
    QMenu menu;
    fillContextMenu(menu);
    menu.exec(edit_->viewport()->mapToGlobal(pos));
    wrap_ = nullptr;
}

// In read-only mode the commands that change text are disabled. Copy, select all, find, add
// annotation and close links stay available.
void RichTextEditor::fillContextMenu(QMenu& menu) {
    const bool on = editable();
    auto add = [&](const QString& caption, auto slot, bool enabled = true) {
        QAction* a = menu.addAction(caption, this, slot);
        a->setEnabled(enabled);
        return a;
    };
    add(
        QStringLiteral("字体大小(&F)"), [this] { chooseFontSize(); }, on);
    add(
        QStringLiteral("字体颜色(&L)"), [this] { chooseColour(); }, on);
    // The annotation gets the trimmed selection, or an empty string when the selection is over 50
    // characters.
    add(QStringLiteral("添加注释"), [this] {
        const QString selected = edit_->textCursor().selectedText().trimmed();
        emit annotationAsked(selected.size() > 50 ? QString() : selected);
    });
    add(
        QStringLiteral("导入图片(&T)"), [this] { insertPicture(); }, on);
    add(
        QStringLiteral("文档整理(&Z)"), [this] { tidy(); }, on);
    add(
        QStringLiteral("替换(&R)"), [this] { replace(); }, on);
    menu.addSeparator();
    add(
        QStringLiteral("剪切(&T)"), [this] { edit_->cut(); }, on);
    add(QStringLiteral("复制(&C)"), [this] { edit_->copy(); });
    add(
        QStringLiteral("粘贴(&P)"), [this] { paste(); }, on);
    add(
        QStringLiteral("撤消(&U)"), [this] { edit_->undo(); }, on);
    add(QStringLiteral("全选(&A)"), [this] { edit_->selectAll(); });
    add(QStringLiteral("查找(&F)"), [this] { emit findAsked(); });
    menu.addSeparator();
    add(
        QStringLiteral("超链接(&K)"), [this] { emit linkAsked(); }, on);
    QMenu* special = menu.addMenu(QStringLiteral("插入超链接(&I)"));
    special->setEnabled(on);
    // Navigation words lead where they say; the two levels need a target.
    static const struct {
        const char* caption;
        const char* words;
        const char* target;
    } specials[] = {
        {"插入首页", "首页", ""},
        {"插入上一页", "上一页", ""},
        {"插入下一页", "下一页", ""},
        {"插入返回顶部", "返回顶部", ""},
        {"插入返回父目录", "返回父目录", ""},
        {"插入前一级", "前一级", "pretree"},
        {"插入后一级", "后一级", "nexttree"},
    };
    // Each special link is inserted in the Directory link colour. Only 前一级 and 后一级 carry a
    // non-empty target in the signal.
    for (const auto& sp : specials) {
        const QString words = QString::fromUtf8(sp.words), target = QString::fromUtf8(sp.target);
        special->addAction(QString::fromUtf8(sp.caption), this, [this, words, target] {
            insertLink(words, pages::kDirectoryLinkColour);
            emit specialLinkInserted(words, target);
        });
    }
    add(
        QStringLiteral("取消超链接"), [this] { removeLink(); }, on);
    // The check shows and sets the same linksClosed_ flag as setLinksClosed.
    QAction* closeLinks =
        add(QStringLiteral("关闭超链接(&Q)"), [this](bool checked) { linksClosed_ = checked; });
    closeLinks->setCheckable(true);
    closeLinks->setChecked(linksClosed_);
    wrap_ = add(
        QStringLiteral("自动换行"), [this](bool checked) { setWordWrap(checked); }, on);
    wrap_->setCheckable(true);
    wrap_->setChecked(edit_->lineWrapMode() != QTextEdit::NoWrap);
}

}  // namespace qz::app
