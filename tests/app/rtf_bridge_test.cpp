/*
 * Checks the bridge between the RTF document model and QTextDocument. A document read from RTF is
 * converted for the editor, checked as the editor shows it, then converted back and compared with
 * the original through `resolved`. A second check makes sure that text typed with a QTextCursor
 * reaches the model with its format. A third makes sure that raised and lowered text keeps its
 * size and its shift.
 */
#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QtTest>

#include "app/rtf_bridge.h"
#include "pages/rtf/rtf_reader.h"
#include "pages/rtf/rtf_writer.h"

using namespace qz::pages::rtf;

namespace {

// A document with its font and colour indexes replaced by what they name,
// so that two documents with differently ordered tables compare.
QStringList resolved(const Document& d) {
    // Each paragraph gives one line of formatting, followed by one line per run.
    QStringList out;
    for (const auto& p : d.paragraphs) {
        out << QStringLiteral("P align=%1 li=%2 fi=%3 ri=%4 sb=%5 sa=%6 sl=%7/%8")
                   .arg(int(p.format.align))
                   .arg(p.format.leftIndent)
                   .arg(p.format.firstIndent)
                   .arg(p.format.rightIndent)
                   .arg(p.format.spaceBefore)
                   .arg(p.format.spaceAfter)
                   .arg(p.format.lineSpacing)
                   .arg(p.format.lineMultiple);
        for (const auto& r : p.runs) {
            const auto& f = r.format;
            auto colour = [&](int i) {
                // Index 0, indexes outside the table and automatic colours all read "auto", so a
                // run with no colour and one pointing at an automatic entry compare equal.
                if (i <= 0 || i >= int(d.colours.size()) || d.colours[size_t(i)].isAuto)
                    return QString("auto");
                const auto& c = d.colours[size_t(i)];
                return QStringLiteral("%1,%2,%3").arg(c.red).arg(c.green).arg(c.blue);
            };
            // A font index past the end of the table reads "?".
            QString font = f.font < int(d.fonts.size())
                               ? QString::fromStdU16String(d.fonts[size_t(f.font)].name)
                               : "?";
            out << QStringLiteral(
                       "  R font=%1 fs=%2 b=%3 i=%4 u=%5 s=%6 cf=%7 hl=%8 up=%9 link=%10 pic=%11 "
                       "text=%12")
                       .arg(font)
                       .arg(f.sizeHalfPoints)
                       .arg(f.bold)
                       .arg(f.italic)
                       .arg(f.underline)
                       .arg(f.strike)
                       .arg(colour(f.colour))
                       .arg(colour(f.highlight))
                       .arg(f.baselineShift)
                       .arg(QString::fromStdString(r.link))
                       .arg(r.isPicture ? QString::number(r.picture.data.size()) + ":" +
                                              QString::number(int(r.picture.kind))
                                        : "-")
                       .arg(QString::fromStdU16String(r.text));
        }
    }
    return out;
}

// Builds a 4×3 red PNG as hex text for the \pict payload; its size is checked again after
// conversion.
std::string pngHex() {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toHex().toStdString();
}

}  // namespace

class RtfBridgeTest : public QObject {
    Q_OBJECT
  private slots:
    void roundTripThroughQTextDocument() {
        const std::string rtf =
            "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
            "{\\f1\\fswiss\\fcharset0 Arial;}}"
            "{\\colortbl "
            ";\\red3\\green3\\blue253;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}"
            "\\pard\\qc\\li300\\fi-150\\sb120\\sa60\\sl360\\slmult1\\f0\\fs32\\b "
            "\\'b5\\'da\\'d2\\'bb\\'d5\\'c2\\b0\\par"
            "\\pard\\qj\\f1\\fs20\\i italic\\i0\\tab \\ul under\\ulnone\\line\\strike "
            "gone\\strike0 "
            "\\cf2\\highlight3 red\\cf0\\highlight0  \\up6 sup\\up0\\dn4 sub\\dn0  "
            "{\\field{\\*\\fldinst{HYPERLINK \"http://ml-7\"}}{\\fldrslt{\\cf1\\ul link}}}"
            "{\\pict\\pngblip\\picw4\\pich3\\picwgoal60\\pichgoal45 " +
            pngHex() +
            "}\\par"
            "\\pard end}";
        Document doc = readRtf(rtf);
        QTextDocument qdoc;
        qz::app::toTextDocument(doc, qdoc);

        // What the editor shows.
        QCOMPARE(qdoc.blockCount(), 3);
        QTextBlock first = qdoc.begin();
        QCOMPARE(first.text(), QStringLiteral("第一章"));
        QVERIFY(first.blockFormat().alignment() & Qt::AlignHCenter);
        QCOMPARE(first.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        // \fs32 counts half-points, so the size is 16 points.
        QCOMPARE(first.begin().fragment().charFormat().fontPointSize(), 16.0);
        // \sl360 with \slmult1 becomes a proportional line height.
        QVERIFY(first.blockFormat().lineHeightType() == QTextBlockFormat::ProportionalHeight);
        // The picture is stored as a document image resource under the name "qzpict:1".
        const QVariant image = qdoc.resource(QTextDocument::ImageResource, QUrl("qzpict:1"));
        QVERIFY(!image.value<QImage>().isNull());
        QCOMPARE(image.value<QImage>().size(), QSize(4, 3));

        // And back.
        Document back = qz::app::fromTextDocument(qdoc);
        // The resolved lists are compared rather than the Documents, because the conversion may
        // order the font and colour tables differently.
        QCOMPARE(resolved(back), resolved(doc));
        // Through RTF once more: still the same.
        QCOMPARE(resolved(readRtf(writeRtf(back))), resolved(doc));
    }

    void editsReachTheModel() {
        Document doc = readRtf("{\\rtf1 plain text}");
        QTextDocument qdoc;
        qz::app::toTextDocument(doc, qdoc);
        QTextCursor c(&qdoc);
        c.movePosition(QTextCursor::End);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setForeground(QColor(3, 4, 252));
        c.insertText(QStringLiteral(" 加粗"), bold);
        Document back = qz::app::fromTextDocument(qdoc);
        QCOMPARE(back.paragraphs.size(), size_t(1));
        const auto& runs = back.paragraphs[0].runs;
        // The inserted text differs in format from "plain text", so it becomes a second run.
        QCOMPARE(runs.size(), size_t(2));
        QVERIFY(runs[1].format.bold);
        // The inserted colour is added to the colour table, and the run refers to it by index.
        const auto& colour = back.colours[size_t(runs[1].format.colour)];
        QCOMPARE(int(colour.green), 4);
        QCOMPARE(QString::fromStdU16String(runs[1].text), QStringLiteral(" 加粗"));
        // Text typed without a size of its own is written with one, never \fs0.
        QVERIFY(runs[1].format.sizeHalfPoints > 0);
    }

    // \up and \dn raise and lower text at its full size.
    void raisedTextKeepsItsSize() {
        // "a" is normal, "b" raised and "c" lowered, each of the last two at \fs24, which is 12
        // points.
        Document doc = readRtf("{\\rtf1 a{\\fs24\\up6 b}{\\fs24\\dn6 c}}");
        QTextDocument qdoc;
        qz::app::toTextDocument(doc, qdoc);
        QTextCursor c(&qdoc);
        // charFormat gives the format of the character just before the cursor.
        c.setPosition(2);  // after "b"
        const QTextCharFormat up = c.charFormat();
        // The shift uses a baseline offset instead of superscript alignment, which would shrink
        // the text: 6 of 24 half-points is 25 percent.
        QCOMPARE(up.verticalAlignment(), QTextCharFormat::AlignNormal);
        QCOMPARE(up.fontPointSize(), 12.0);
        QCOMPARE(up.baselineOffset(), 25.0);  // 6 of 24 half-points
        c.setPosition(3);
        QCOMPARE(c.charFormat().baselineOffset(), -25.0);
        Document back = qz::app::fromTextDocument(qdoc);
        QCOMPARE(back.paragraphs[0].runs[1].format.baselineShift, 6);
        QCOMPARE(back.paragraphs[0].runs[2].format.baselineShift, -6);
    }
};

QTEST_MAIN(RtfBridgeTest)
#include "rtf_bridge_test.moc"
