// The editor's document layout lays an edited paragraph out alone when its
// height is kept. Every case edits two copies of a document in two editors,
// one with that layout and one with Qt's, and the two must then be laid out
// alike to the last line of the last paragraph. And the editor's horizontal
// scroll bar, which a sliver of overflow no longer shows.
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>
#include <functional>

#include "app/editor/page_text_layout.h"
#include "app/editor/rich_text_editor.h"

using qz::app::PageTextLayout;

namespace {

// Four paragraph texts mixing CJK and Latin, one of them short; fill takes them in turn.
const QString kMixed[] = {
    QStringLiteral("配置文件 config 的默认路径"),
    QStringLiteral("Install the server, then 运行 the client."),
    QStringLiteral("数据库连接失败时检查端口和 host 设置。"),
    QStringLiteral("短句"),
};

// Short paragraphs of mixed text with the paragraph formats Pages carry.
void fill(QTextDocument& doc) {
    // A cursor at the start of the document.
    QTextCursor c(&doc);
    // A 20-point run used to give some paragraphs taller lines.
    QTextCharFormat big;
    big.setFontPointSize(20);
    // Forty paragraphs whose format is chosen by i % 8, so 7 and 0 get none and each format occurs
    // five times; paragraphs 16 to 23 hold the eight formats in order, paragraph 16+k having
    // format k.
    for (int i = 0; i < 40; ++i) {
        QTextBlockFormat b;
        switch (i % 8) {
            case 1:
                b.setTopMargin(6);
                b.setBottomMargin(10);
                break;
            case 2:
                b.setLeftMargin(30);
                b.setRightMargin(20);
                b.setTextIndent(-15);
                break;
            case 3:
                b.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
                b.setAlignment(Qt::AlignJustify);
                break;
            case 4:
                // Every line exactly 24 high, first line indented by 28.
                b.setLineHeight(24, QTextBlockFormat::FixedHeight);
                b.setTextIndent(28);
                break;
            case 5:
                // Lines at least 30 high, centred.
                b.setLineHeight(30, QTextBlockFormat::MinimumHeight);
                b.setAlignment(Qt::AlignHCenter);
                break;
            case 6:
                // Four extra units between lines, right aligned.
                b.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
                b.setAlignment(Qt::AlignRight);
                break;
            default:
                break;
        }
        // A new document already has one empty paragraph, so the first gets its format set and the
        // rest are inserted.
        if (i == 0)
            c.setBlockFormat(b);
        else
            c.insertBlock(b);
        // An empty char format here keeps the big run of the paragraph before from carrying over.
        c.insertText(kMixed[i % 4], QTextCharFormat());
        // Paragraphs 0, 5, 10 and so on end in a 20-point run.
        if (i % 5 == 0) c.insertText(QStringLiteral(" 重点"), big);
        // Paragraphs 0, 7, 14 and so on get a longer tail made of the next two texts.
        if (i % 7 == 0)
            c.insertText(QStringLiteral(" — ") + kMixed[(i + 1) % 4] + kMixed[(i + 2) % 4]);
    }
}

// Two editors of equal size holding identical documents, laid out differently.
struct Editors {
    QTextEdit mine;
    QTextEdit qts;
    // Owned by the document a, which is its QObject parent.
    PageTextLayout* layout;
    Editors() {
        // Parented to the editor; the NoWrap case finds the editor again through the document's
        // parent.
        auto* a = new QTextDocument(&mine);
        layout = new PageTextLayout(a);
        // The layout is installed before fill, so the document is laid out by it from the first
        // paragraph.
        a->setDocumentLayout(layout);
        auto* b = new QTextDocument(&qts);
        for (QTextDocument* d : {a, b}) {
            // Both documents lay out left to right whatever the system's direction.
            QTextOption o = d->defaultTextOption();
            o.setTextDirection(Qt::LeftToRight);
            d->setDefaultTextOption(o);
            fill(*d);
        }
        mine.setDocument(a);
        qts.setDocument(b);
        // Same size and shown, so both lay out at the same real viewport width.
        for (QTextEdit* e : {&mine, &qts}) {
            e->resize(420, 300);
            e->show();
        }
    }
};

// Where every line of every paragraph is; empty when the two agree.
QString difference(QTextDocument& a, QTextDocument& b) {
    // Tests run from coarse to fine and return the first mismatch found.
    if (a.documentLayout()->documentSize() != b.documentLayout()->documentSize())
        return QStringLiteral("document size");
    if (a.blockCount() != b.blockCount()) return QStringLiteral("paragraph count");
    // Block counts already match, so y stays valid as long as x does.
    for (QTextBlock x = a.begin(), y = b.begin(); x.isValid(); x = x.next(), y = y.next()) {
        const QTextLayout* l = x.layout();
        const QTextLayout* m = y.layout();
        const QString at = QStringLiteral("paragraph %1: ").arg(x.blockNumber());
        if (l->position() != m->position()) return at + QStringLiteral("position");
        if (l->lineCount() != m->lineCount()) return at + QStringLiteral("line count");
        for (int i = 0; i < l->lineCount(); ++i) {
            const QTextLine p = l->lineAt(i);
            const QTextLine q = m->lineAt(i);
            // Each line must match in rect, span of text and natural width.
            if (p.rect() != q.rect() || p.textStart() != q.textStart() ||
                p.textLength() != q.textLength() || p.naturalTextWidth() != q.naturalTextWidth())
                return at + QStringLiteral("line %1").arg(i);
        }
        if (a.documentLayout()->blockBoundingRect(x) != b.documentLayout()->blockBoundingRect(y))
            return at + QStringLiteral("bounds");
    }
    // An empty string means the two documents are laid out alike.
    return {};
}

using Edit = std::function<void(QTextDocument&)>;

// Types `text` one character at a time at `position`.
Edit typing(int block, int offset, const QString& text) {
    // Captures by value, since the edit runs after typing returns.
    return [=](QTextDocument& d) {
        QTextCursor c(d.findBlockByNumber(block));
        // The offset counts from the paragraph's start.
        c.setPosition(c.position() + offset);
        // One insertion per character, as a user's keystrokes would make.
        for (QChar ch : text) c.insertText(QString(ch));
    };
}

}  // namespace

class EditorLayoutTest : public QObject {
    Q_OBJECT
  private slots:
    // Each test has a _data function that QtTest runs first to supply its rows.
    void editsAreLaidOutAsQtWould_data();
    void editsAreLaidOutAsQtWould();
    void aSliverWiderThanThePageGetsNoScrollBar_data();
    void aSliverWiderThanThePageGetsNoScrollBar();
};

void EditorLayoutTest::editsAreLaidOutAsQtWould_data() {
    // The edit is applied to each document in turn.
    QTest::addColumn<Edit>("edit");
    // Whether the edit must take the quick way (0: either way will do).
    QTest::addColumn<int>("quick");
    // 120 copies of one wide character, for the rows that type until a paragraph wraps.
    const QString longText(120, QChar(u'字'));
    // Paragraphs 16 to 23 carry fill's eight formats, so each row types into a different one.
    for (int block = 0; block < 8; ++block) {
        QTest::addRow("typing in a paragraph of format %d", block)
            << typing(block + 16, 1, QStringLiteral("ab中")) << 1;
    }
    // Paragraph 16 has format 0, no block format.
    QTest::addRow("typing in a plain paragraph") << typing(16, 2, QStringLiteral("abc文字")) << 1;
    // The cursor at End is in paragraph 39, the last.
    QTest::addRow("typing at the end of the last paragraph") << Edit([](QTextDocument& d) {
        QTextCursor c(&d);
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("x"));
    }) << 1;
    QTest::addRow("typing until the paragraph wraps") << typing(16, 2, longText) << 0;
    QTest::addRow("typing until an indented paragraph wraps") << typing(18, 2, longText) << 0;
    QTest::addRow("deleting characters") << Edit([](QTextDocument& d) {
        // Selects four characters of paragraph 17, removes them, then deletes one more.
        QTextCursor c(d.findBlockByNumber(17));
        c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 4);
        c.removeSelectedText();
        c.deleteChar();
    }) << 0;
    // Backspace at the start of paragraph 20 joins it onto paragraph 19.
    QTest::addRow("joining two paragraphs")
        << Edit([](QTextDocument& d) { QTextCursor(d.findBlockByNumber(20)).deletePreviousChar(); })
        << 0;
    // Splits paragraph 20 after its third character.
    QTest::addRow("splitting a paragraph") << Edit([](QTextDocument& d) {
        QTextCursor c(d.findBlockByNumber(20));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        c.insertBlock();
    }) << 0;
    QTest::addRow("a bigger font in a paragraph") << Edit([](QTextDocument& d) {
        QTextCursor c(d.findBlockByNumber(16));
        c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
        QTextCharFormat f;
        f.setFontPointSize(28);
        c.mergeCharFormat(f);
    }) << 0;
    // Paragraph 24 has format 0, like paragraph 16.
    QTest::addRow("bold in a paragraph") << Edit([](QTextDocument& d) {
        QTextCursor c(d.findBlockByNumber(24));
        c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 3);
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        c.mergeCharFormat(f);
    }) << 0;
    QTest::addRow("a paragraph's margins") << Edit([](QTextDocument& d) {
        QTextCursor c(d.findBlockByNumber(16));
        QTextBlockFormat b;
        b.setTopMargin(12);
        b.setLeftMargin(40);
        c.mergeBlockFormat(b);
    }) << 0;
    QTest::addRow("a paragraph centred") << Edit([](QTextDocument& d) {
        QTextCursor c(d.findBlockByNumber(16));
        QTextBlockFormat b;
        b.setAlignment(Qt::AlignHCenter);
        c.mergeBlockFormat(b);
    }) << 0;
    // 900 pixels is wider than the 420-pixel editor; the resource is added to each document, since
    // the edit runs on each.
    QTest::addRow("a picture wider than the page") << Edit([](QTextDocument& d) {
        QImage image(900, 20, QImage::Format_RGB32);
        image.fill(Qt::gray);
        d.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("wide")), image);
        QTextCursor c(d.findBlockByNumber(16));
        c.movePosition(QTextCursor::Right);
        c.insertImage(QStringLiteral("wide"));
    }) << 0;
    // Unwrapped, a Page with centred paragraphs is still laid out at the
    // editor's width; a line may now be wider than that.
    for (const QString& text : {QStringLiteral("ab"), longText}) {
        // The row name carries the length, 2 or 120.
        QTest::addRow("typing %d characters without wrapping", int(text.size()))
            << Edit([text](QTextDocument& d) {
                   // The document's parent is the QTextEdit that Editors created it with.
                   qobject_cast<QTextEdit*>(d.parent())->setLineWrapMode(QTextEdit::NoWrap);
                   typing(16, 2, text)(d);
               })
            << 0;
    }
    QTest::addRow("typing, then undoing it") << Edit([](QTextDocument& d) {
        typing(16, 2, QStringLiteral("abc"))(d);
        d.undo();
    }) << 0;
}

// Each row builds fresh editors, so no row sees another's edits.
void EditorLayoutTest::editsAreLaidOutAsQtWould() {
    QFETCH(Edit, edit);
    QFETCH(int, quick);
    Editors e;
    // The two must agree before the edit, so a later difference comes from the edit.
    QCOMPARE(difference(*e.mine.document(), *e.qts.document()), QString());
    // quickEdits is a counter, compared after the edit.
    const long before = e.layout->quickEdits();
    edit(*e.mine.document());
    edit(*e.qts.document());
    QCOMPARE(difference(*e.mine.document(), *e.qts.document()), QString());
    // Rows with quick 1 must have grown the counter; rows with 0 only need matching layouts.
    if (quick) QVERIFY(e.layout->quickEdits() > before);
    // And once more after what the edit left: the next keystroke.
    typing(15, 1, QStringLiteral("z"))(*e.mine.document());
    typing(15, 1, QStringLiteral("z"))(*e.qts.document());
    QCOMPARE(difference(*e.mine.document(), *e.qts.document()), QString());
}

void EditorLayoutTest::aSliverWiderThanThePageGetsNoScrollBar_data() {
    // Whether the editor wraps words.
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("wider");  // than the editor, in pixels
    // Whether the horizontal scroll bar must show.
    QTest::addColumn<bool>("bar");
    // Wrapped, one pixel over shows no bar; forty pixels over does; unwrapped, even one pixel
    // does.
    QTest::newRow("wrapped, a pixel wider") << true << 1 << false;
    QTest::newRow("wrapped, a picture wider") << true << 40 << true;
    QTest::newRow("unwrapped, a pixel wider") << false << 1 << true;
}

void EditorLayoutTest::aSliverWiderThanThePageGetsNoScrollBar() {
    QFETCH(bool, wrap);
    QFETCH(int, wider);
    QFETCH(bool, bar);
    qz::app::RichTextEditor editor;
    editor.resize(420, 300);
    editor.show();
    // The QTextEdit inside the RichTextEditor.
    QTextEdit* edit = editor.text();
    QTextDocument* doc = edit->document();
    // The document margin is on both sides.
    const int margins = 2 * static_cast<int>(doc->documentMargin());
    // Width available to text plus the overflow; a 400-pixel viewport with a margin of 4 and
    // wider=1 gives 393.
    QImage image(edit->viewport()->width() - margins + wider, 20, QImage::Format_RGB32);
    image.fill(Qt::gray);
    doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("wide")), image);
    QTextCursor(doc).insertImage(QStringLiteral("wide"));
    editor.setWordWrap(wrap);
    // Lets the layout and the scroll bar catch up before the check.
    QCoreApplication::processEvents();
    QCOMPARE(edit->horizontalScrollBar()->isVisible(), bar);
    // Back to wrapping: the sliver goes again.
    editor.setWordWrap(true);
    QCoreApplication::processEvents();
    // Wrapped again, only the 40-pixel picture keeps the bar.
    QCOMPARE(edit->horizontalScrollBar()->isVisible(), wider > 1);
}

// Builds the QApplication and runs every slot of the test object.
QTEST_MAIN(EditorLayoutTest)
#include "editor_layout_test.moc"
