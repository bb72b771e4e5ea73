#include "app/viewer/text_page_view.h"

#include "app/editor/page_text_layout.h"
#include "app/gbk_text.h"
#include "app/rtf_bridge.h"

#include <QTextDocument>
#include "pages/rtf/rtf_reader.h"
#include "pages/text_encoding.h"

namespace qz::app {

namespace {
// About the first screens, then pieces of some 15 ms each.
constexpr std::size_t kFirstParagraphs = 300;
constexpr std::size_t kMoreParagraphs = 2000;

// A Page's document. Its text runs left to right: otherwise the layout
// scans every paragraph after an edit for its direction, which made each
// keystroke in a long Page cost a third more. Its layout lays out an edited
// paragraph alone while the paragraphs after it stay where they are.
QTextDocument* newPageDocument(QObject* parent) {
    auto* document = new QTextDocument(parent);
    document->setDocumentLayout(new PageTextLayout(document));
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document->setDefaultTextOption(option);
    return document;
}
}  // namespace

TextPageView::TextPageView(QWidget* parent)
    : editor_(new RichTextEditor(parent)), edit_(editor_->text()) {
    editor_->setEditable(false);
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, edit_, [this] { fillMore(); });
}

void TextPageView::setLocked(bool on) {
    locked_ = on;
    if (!filling()) editor_->setEditable(!readOnly_ && !locked_);
}

void TextPageView::clear() {
    timer_.stop();
    rich_.reset();
    edit_->clear();
}

void TextPageView::fillMore() {
    if (!rich_) {
        timer_.stop();
        return;
    }
    const std::size_t to = std::min(next_ + kMoreParagraphs, rich_->paragraphs.size());
    appendParagraphs(*rich_, next_, to, *edit_->document());
    next_ = to;
    if (next_ >= rich_->paragraphs.size()) {
        timer_.stop();
        rich_.reset();
        editor_->setEditable(!readOnly_ && !locked_);  // editable once whole
    }
    edit_->document()->setModified(false);  // loading is no edit
}

bool TextPageView::show(const ShownPage& page, QString&) {
    timer_.stop();
    rich_.reset();
    readOnly_ = page.readOnly;
    editor_->setEditable(!page.readOnly && !locked_);
    // A word-wrap byte of 10 or more turns wrapping off for this Page.
    edit_->setLineWrapMode(page.record.musicSelectorByte() >= 10 ? QTextEdit::NoWrap
                                                                 : QTextEdit::WidgetWidth);
    editor_->fitHorizontalScrollBar();
    const std::string_view bytes = page.bytes;
    if (page.plan.surface == pages::Surface::RichText && pages::rtf::looksLikeRtf(bytes)) {
        // Built apart from the editor, which would lay the text out again
        // after every paragraph added, then handed over whole.
        // The editor deletes the document it had when that was its child.
        auto rich = std::make_shared<const pages::rtf::Document>(pages::rtf::readRtf(bytes));
        auto* document = newPageDocument(edit_);
        document->setProperty("qzPictures", 0);
        next_ = std::min(kFirstParagraphs, rich->paragraphs.size());
        appendParagraphs(*rich, 0, next_, *document);
        edit_->setDocument(document);
        if (next_ < rich->paragraphs.size()) {
            rich_ = std::move(rich);
            editor_->setEditable(false);  // until the whole Page is in
            timer_.start();
        }
        if (readOnly_) formatTitleLine();
        document->setModified(false);
        return true;
    }
    auto* document = newPageDocument(edit_);
    edit_->setDocument(document);
    edit_->setPlainText(QString::fromStdString(
        pages::pageTextUtf8(bytes, page.plan.surface == pages::Surface::PlainText)));
    // Plain text and new Pages take the Book's text format.
    editor_->applyToAll(editor_->bookFormat());
    if (readOnly_) formatTitleLine();
    document->setModified(false);
    return true;
}

void TextPageView::formatTitleLine() {
    if (!title_ || !title_->active()) return;
    // The title is looked for in the first 500 characters only.
    const QString head = edit_->document()->toPlainText().left(1024);
    const auto line = store::titleLineOf(toGbkStandIn(head), title_->limitOr(80));
    if (!line) return;
    // Lines of the plain text are the document's paragraphs, one position
    // for one character.
    qsizetype start = 0;
    for (std::size_t n = 0; n < *line; ++n) start = head.indexOf(QChar('\n'), start) + 1;
    const qsizetype end = head.indexOf(QChar('\n'), start);
    QTextCursor c(edit_->document());
    c.setPosition(static_cast<int>(start));
    c.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setFontFamilies({fromGbk(title_->fontName())});
    if (title_->size() > 0) f.setFontPointSize(title_->size());
    const std::uint32_t colour = title_->colour();  // red in the low byte
    f.setForeground(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    f.setFontWeight(title_->style() & 1 ? QFont::Bold : QFont::Normal);
    f.setFontItalic(title_->style() & 2);
    f.setFontUnderline(title_->style() & 4);
    f.setFontStrikeOut(title_->style() & 8);
    c.mergeCharFormat(f);
    if (title_->centred()) {
        QTextBlockFormat b;
        b.setAlignment(Qt::AlignHCenter);
        c.mergeBlockFormat(b);
    }
}

bool TextPageView::find(const QString& text, bool backward) {
    return edit_->find(text, backward ? QTextDocument::FindBackward : QTextDocument::FindFlags());
}

bool TextPageView::zoom(int steps) {
    if (steps > 0) edit_->zoomIn(steps);
    if (steps < 0) edit_->zoomOut(-steps);
    return true;
}

bool TextPageView::print(QPrinter& printer) {
    while (filling()) fillMore();  // the whole Page
    edit_->print(&printer);
    return true;
}

}  // namespace qz::app
