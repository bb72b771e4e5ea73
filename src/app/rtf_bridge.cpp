/*
 * Converts between the RTF model's Document and a QTextDocument in both directions. Paragraph and
 * run formats map to Qt block and character formats, with twips turned into pixels. Values that Qt
 * cannot hold exactly are kept as user properties on the formats, so fromTextDocument can write
 * them back unchanged. Pictures become named image resources, numbered by a "qzPictures" property
 * on the QTextDocument that appendParagraphs and insertPicture both advance. fromTextDocument
 * rebuilds the font and colour tables from the formats in use and merges neighbouring text
 * fragments that have the same format.
 */
#include "app/rtf_bridge.h"

#include <QBuffer>

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>

namespace qz::app {
namespace {

using namespace pages::rtf;

// Twips are 1/1440 inch; Qt's margins are pixels at 96 dpi.
constexpr double kTwipsPerPixel = 15.0;

// Stored forms that Qt's formats cannot hold exactly.
enum Property {
    // Format property keys start above QTextFormat::UserProperty so they clash with none of Qt's
    // own. Each keeps a model value that the matching Qt setting loses (raw picture bytes, signed
    // line spacing, table indices, charset), and fromTextDocument reads it back.
    kPictureData = QTextFormat::UserProperty + 1,
    kPictureKind,
    kPictureWidth,
    kPictureHeight,
    kPictureGoalWidth,
    kPictureGoalHeight,
    kPictureScaleX,
    kPictureScaleY,
    kPictureMode,
    kBaselineShift,
    kLineSpacing,
    kLineMultiple,
    kHighlightIndex,
    kFontCharset,
    kFontFamilyClass,
};

QString qs(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// A DIB is a BMP file without its 14-byte file header.
QImage imageOf(const Picture& p) {
    QByteArray bytes(reinterpret_cast<const char*>(p.data.data()),
                     static_cast<qsizetype>(p.data.size()));
    switch (p.kind) {
        case PictureKind::Png:
            return QImage::fromData(bytes, "PNG");
        case PictureKind::Jpeg:
            return QImage::fromData(bytes, "JPG");
        // Qt reads BMP files, so a 14-byte file header is built in front of the DIB: "BM", then
        // the total file size, four zero reserved bytes and the offset to the pixels, each written
        // little-endian.
        case PictureKind::Dib: {
            QByteArray bmp("BM");
            quint32 size = static_cast<quint32>(bytes.size() + 14);
            // The DIB starts with its own header size, taken here from its first byte, and 40 is
            // assumed when there are fewer than 4 bytes. With a 40-byte header the pixels start at
            // 14 + 40 = 54.
            quint32 headerSize = bytes.size() >= 4 ? static_cast<quint8>(bytes[0]) : 40;
            quint32 offset = 14 + headerSize;
            for (quint32 v : {size, quint32(0), offset})
                for (int i = 0; i < 4; ++i) bmp.append(static_cast<char>((v >> (8 * i)) & 0xFF));
            return QImage::fromData(bmp + bytes, "BMP");
        }
        // Any other picture kind gives a null QImage.
        default:
            return {};
    }
}

// RTF's own default size: 12 points.
constexpr int kDefaultHalfPoints = 24;

QTextCharFormat charFormat(const Document& doc, const Run& r) {
    QTextCharFormat f;
    const CharFormat& c = r.format;
    // A negative or out-of-range font index leaves the family unset, so the document's default
    // font shows.
    if (c.font >= 0 && static_cast<std::size_t>(c.font) < doc.fonts.size()) {
        const Font& font = doc.fonts[static_cast<std::size_t>(c.font)];
        f.setFontFamilies({qs(font.name)});
        f.setProperty(kFontCharset, font.charset);
        f.setProperty(kFontFamilyClass, QString::fromStdString(font.family));
    }
    // Half points to points: 24 becomes 12 pt. A size of zero leaves the document's size in force.
    if (c.sizeHalfPoints > 0) f.setFontPointSize(c.sizeHalfPoints / 2.0);
    // Weight, italic, underline and strike are set even when off, so each run states them
    // explicitly.
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    f.setFontStrikeOut(c.strike);
    auto colour = [&](int index) -> std::optional<QColor> {
        // Index 0, an index past the table and an auto entry all give no colour, leaving Qt's
        // default.
        if (index <= 0 || static_cast<std::size_t>(index) >= doc.colours.size())
            return std::nullopt;
        const Colour& k = doc.colours[static_cast<std::size_t>(index)];
        if (k.isAuto) return std::nullopt;
        return QColor(k.red, k.green, k.blue);
    };
    if (auto fg = colour(c.colour)) f.setForeground(*fg);
    if (auto bg = colour(c.highlight)) f.setBackground(*bg);
    // The highlight index is recorded whenever it is nonzero, even when it gave no brush.
    if (c.highlight) f.setProperty(kHighlightIndex, c.highlight);
    if (c.baselineShift) {
        // Raised or lowered at full size, as RTF's \up and \dn mean it (Qt's
        // super- and subscript would also shrink the text to two thirds).
        const int size = c.sizeHalfPoints > 0 ? c.sizeHalfPoints : kDefaultHalfPoints;
        // Qt's offset is a percentage of the font size: a shift of 6 half points on 24 half-point
        // text gives 25%.
        f.setBaselineOffset(100.0 * c.baselineShift / size);
        f.setProperty(kBaselineShift, c.baselineShift);
    }
    if (!r.link.empty()) {
        f.setAnchor(true);
        f.setAnchorHref(QString::fromStdString(r.link));
    }
    return f;
}

QTextBlockFormat blockFormat(const ParaFormat& p) {
    QTextBlockFormat b;
    switch (p.align) {
        case Align::Left:
            b.setAlignment(Qt::AlignLeft);
            break;
        case Align::Center:
            b.setAlignment(Qt::AlignHCenter);
            break;
        case Align::Right:
            b.setAlignment(Qt::AlignRight);
            break;
        case Align::Justify:
            b.setAlignment(Qt::AlignJustify);
            break;
    }
    b.setLeftMargin(p.leftIndent / kTwipsPerPixel);
    b.setTextIndent(p.firstIndent / kTwipsPerPixel);
    b.setRightMargin(p.rightIndent / kTwipsPerPixel);
    b.setTopMargin(p.spaceBefore / kTwipsPerPixel);
    b.setBottomMargin(p.spaceAfter / kTwipsPerPixel);
    // A line spacing of zero leaves Qt's default line height.
    if (p.lineSpacing) {
        // With lineMultiple set, the value is in 240ths of a single line, so 360 gives 150%.
        // Otherwise it is in twips, so 360 gives a fixed 24 px. Qt gets the absolute value, while
        // the signed value is kept in kLineSpacing.
        if (p.lineMultiple)
            b.setLineHeight(std::abs(p.lineSpacing) * 100.0 / 240.0,
                            QTextBlockFormat::ProportionalHeight);
        else
            b.setLineHeight(std::abs(p.lineSpacing) / kTwipsPerPixel,
                            QTextBlockFormat::FixedHeight);
        b.setProperty(kLineSpacing, p.lineSpacing);
        b.setProperty(kLineMultiple, p.lineMultiple);
    }
    return b;
}

// Rounds to the nearest twip: 10.5 px × 15 = 157.5, stored as 158.
int twips(double pixels) {
    return static_cast<int>(std::lround(pixels * kTwipsPerPixel));
}

}  // namespace

void toTextDocument(const Document& doc, QTextDocument& out) {
    // A cleared document holds one empty block, which appendParagraphs reuses for paragraph 0. The
    // counter restarts, so picture names begin again at qzpict:1.
    out.clear();
    out.setProperty("qzPictures", 0);
    appendParagraphs(doc, 0, doc.paragraphs.size(), out);
}

void appendParagraphs(const Document& doc, std::size_t from, std::size_t to, QTextDocument& out) {
    // One edit for the whole piece: the document settles once, not after
    // every run, and nothing of the build goes onto the undo stack.
    const bool undo = out.isUndoRedoEnabled();
    out.setUndoRedoEnabled(false);
    QTextCursor cursor(&out);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // Picture names go on from those already in the document.
    int pictures = out.property("qzPictures").toInt();
    // Clamped to the paragraph count; when from is not below to, nothing is added.
    to = std::min(to, doc.paragraphs.size());
    for (std::size_t pi = from; pi < to; ++pi) {
        const Paragraph& p = doc.paragraphs[pi];
        // Paragraph 0 takes over the existing first block instead of inserting a new one, so no
        // empty paragraph leads. Every later paragraph starts a new block after what is already
        // there.
        if (pi == 0)
            cursor.setBlockFormat(blockFormat(p.format));
        else
            cursor.insertBlock(blockFormat(p.format));
        for (const Run& r : p.runs) {
            QTextCharFormat f = charFormat(doc, r);
            if (r.isPicture) {
                QTextImageFormat img;
                // The picture keeps its run's character format, such as font, link and baseline
                // shift.
                img.merge(f);
                // Pre-incremented from the stored counter, so the first picture is qzpict:1 and
                // names continue across appends.
                QString name = QStringLiteral("qzpict:%1").arg(++pictures);
                QImage image = imageOf(r.picture);
                out.addResource(QTextDocument::ImageResource, QUrl(name), image);
                img.setName(name);
                // Goal sizes in twips become display pixels. A size of zero or less sets nothing,
                // so Qt sizes the image itself.
                if (r.picture.goalWidth > 0) img.setWidth(r.picture.goalWidth / kTwipsPerPixel);
                if (r.picture.goalHeight > 0) img.setHeight(r.picture.goalHeight / kTwipsPerPixel);
                // The original bytes and kind ride on the format, so fromTextDocument returns the
                // stored picture rather than a re-encoded image.
                img.setProperty(kPictureData,
                                QByteArray(reinterpret_cast<const char*>(r.picture.data.data()),
                                           static_cast<qsizetype>(r.picture.data.size())));
                img.setProperty(kPictureKind, static_cast<int>(r.picture.kind));
                img.setProperty(kPictureWidth, r.picture.width);
                img.setProperty(kPictureHeight, r.picture.height);
                img.setProperty(kPictureGoalWidth, r.picture.goalWidth);
                img.setProperty(kPictureGoalHeight, r.picture.goalHeight);
                img.setProperty(kPictureScaleX, r.picture.scaleX);
                img.setProperty(kPictureScaleY, r.picture.scaleY);
                img.setProperty(kPictureMode, r.picture.mode);
                cursor.insertImage(img);
                continue;
            }
            QString text = qs(r.text);
            // A newline inside a run becomes QChar::LineSeparator, a line break within the block
            // rather than a new paragraph. fromTextDocument turns it back.
            text.replace(QChar(u'\n'), QChar::LineSeparator);
            cursor.insertText(text, f);
        }
    }
    // The counter is saved so later appends and insertPicture carry on from it.
    out.setProperty("qzPictures", pictures);
    cursor.endEditBlock();
    out.setUndoRedoEnabled(undo);
}

void setBaselineRaise(QTextCharFormat& f, int points, double fontPoints) {
    // Without a known font size, RTF's default of 12 pt is assumed. A raise of 3 pt on 12 pt text
    // gives a 25% offset and is stored as 6 half points.
    const double size = fontPoints > 0 ? fontPoints : kDefaultHalfPoints / 2.0;
    f.setBaselineOffset(100.0 * points / size);
    f.setProperty(kBaselineShift, points * 2);  // half points
}

void insertPicture(QTextCursor& cursor, const QImage& image) {
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Saved as a 24-bit BMP. Dropping the first 14 bytes removes the file header and leaves the
    // DIB, for which imageOf can build a header again.
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    const QByteArray dib = bmp.mid(14);
    QTextDocument* doc = cursor.document();
    // The shared counter is advanced before naming, so the name follows those given by
    // appendParagraphs.
    const int pictures = doc->property("qzPictures").toInt() + 1;
    doc->setProperty("qzPictures", pictures);
    const QString name = QStringLiteral("qzpict:%1").arg(pictures);
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat img;
    img.setName(name);
    img.setProperty(kPictureData, dib);
    img.setProperty(kPictureKind, static_cast<int>(PictureKind::Dib));
    img.setProperty(kPictureWidth, image.width());
    img.setProperty(kPictureHeight, image.height());
    // The goal size in twips is taken from the pixel size, so 200 px becomes 3000 twips. Scale and
    // mode are not set here; they read back as 100 and 0.
    img.setProperty(kPictureGoalWidth, static_cast<int>(image.width() * kTwipsPerPixel));
    img.setProperty(kPictureGoalHeight, static_cast<int>(image.height() * kTwipsPerPixel));
    cursor.insertImage(img);
}

Document fromTextDocument(const QTextDocument& qdoc) {
    Document doc;
    // Colour entry 0 is the auto colour. colourIndex searches from 1 onward, so a real colour
    // never maps to it, and index 0 keeps meaning "no colour".
    doc.colours.push_back(Colour{0, 0, 0, true});
    // Text that never had a font of its own (typed into a cleared Page) is
    // shown in the document's, which the editor sets by the name the Book
    // gives it ("宋体"): stored by that name, it looks the same when read
    // again.
    const QFont shownIn = qdoc.defaultFont();
    const QString defaultFamily = shownIn.families().value(0, shownIn.family());
    auto fontIndex = [&](const QTextCharFormat& f) {
        const QString named = f.fontFamilies().toStringList().value(0);
        const std::u16string name = (named.isEmpty() ? defaultFamily : named).toStdU16String();
        // Text whose format has no stored charset or family class, such as text typed in the
        // editor, gets charset 134 and class "fnil".
        int charset = f.hasProperty(kFontCharset) ? f.intProperty(kFontCharset) : 134;
        std::string family = f.hasProperty(kFontFamilyClass)
                                 ? f.stringProperty(kFontFamilyClass).toStdString()
                                 : std::string("fnil");
        Font font{name, charset, family};
        // Fonts are deduplicated by their whole value: formats with the same name, charset and
        // class share one table index.
        auto it = std::find(doc.fonts.begin(), doc.fonts.end(), font);
        if (it != doc.fonts.end()) return static_cast<int>(it - doc.fonts.begin());
        doc.fonts.push_back(font);
        return static_cast<int>(doc.fonts.size() - 1);
    };
    auto colourIndex = [&](const QBrush& brush) {
        // A format with no brush maps to colour 0, the auto entry.
        if (brush.style() == Qt::NoBrush) return 0;
        QColor c = brush.color();
        Colour k{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                 static_cast<std::uint8_t>(c.blue()), false};
        auto it = std::find(doc.colours.begin() + 1, doc.colours.end(), k);
        if (it != doc.colours.end()) return static_cast<int>(it - doc.colours.begin());
        doc.colours.push_back(k);
        return static_cast<int>(doc.colours.size() - 1);
    };

    for (QTextBlock block = qdoc.begin(); block.isValid(); block = block.next()) {
        Paragraph p;
        const QTextBlockFormat b = block.blockFormat();
        // Only the horizontal bits are kept. Centre is tested first, then right, then justify;
        // anything else counts as left.
        const Qt::Alignment a = b.alignment() & Qt::AlignHorizontal_Mask;
        p.format.align = (a & Qt::AlignHCenter)   ? Align::Center
                         : (a & Qt::AlignRight)   ? Align::Right
                         : (a & Qt::AlignJustify) ? Align::Justify
                                                  : Align::Left;
        p.format.leftIndent = twips(b.leftMargin());
        p.format.firstIndent = twips(b.textIndent());
        p.format.rightIndent = twips(b.rightMargin());
        p.format.spaceBefore = twips(b.topMargin());
        p.format.spaceAfter = twips(b.bottomMargin());
        // Line spacing is written only where blockFormat stored it; other blocks keep the model's
        // default.
        if (b.hasProperty(kLineSpacing)) {
            p.format.lineSpacing = b.intProperty(kLineSpacing);
            p.format.lineMultiple = b.boolProperty(kLineMultiple);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            Run r;
            r.format.font = fontIndex(f);
            // Text that never had a size of its own has the document's.
            const double points =
                f.fontPointSize() > 0 ? f.fontPointSize() : qdoc.defaultFont().pointSizeF();
            r.format.sizeHalfPoints =
                points > 0 ? static_cast<int>(std::lround(points * 2)) : kDefaultHalfPoints;
            r.format.bold = f.fontWeight() >= QFont::Bold;
            r.format.italic = f.fontItalic();
            r.format.underline = f.fontUnderline();
            r.format.strike = f.fontStrikeOut();
            r.format.colour = colourIndex(f.foreground());
            // The highlight is looked up when an index was recorded or a background brush is set,
            // and is otherwise 0.
            r.format.highlight =
                f.hasProperty(kHighlightIndex) || f.background().style() != Qt::NoBrush
                    ? colourIndex(f.background())
                    : 0;
            // A stored shift wins. Otherwise Qt's superscript and subscript become a shift of +6
            // or −6 half points (3 pt).
            if (f.hasProperty(kBaselineShift))
                r.format.baselineShift = f.intProperty(kBaselineShift);
            else if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                r.format.baselineShift = 6;
            else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
                r.format.baselineShift = -6;
            if (f.isAnchor()) r.link = f.anchorHref().toStdString();

            if (f.isImageFormat()) {
                // One fragment may hold several images in a row.
                const QTextImageFormat img = f.toImageFormat();
                // Each image takes one character of the fragment, so the length counts the images.
                // Each one gets a copy of the run with the same picture properties.
                for (int k = 0; k < frag.length(); ++k) {
                    Run pic = r;
                    pic.isPicture = true;
                    QByteArray data = img.property(kPictureData).toByteArray();
                    pic.picture.data.assign(data.begin(), data.end());
                    pic.picture.kind = static_cast<PictureKind>(img.intProperty(kPictureKind));
                    pic.picture.width = img.intProperty(kPictureWidth);
                    pic.picture.height = img.intProperty(kPictureHeight);
                    pic.picture.goalWidth = img.intProperty(kPictureGoalWidth);
                    pic.picture.goalHeight = img.intProperty(kPictureGoalHeight);
                    // The scale defaults to 100 when absent, as for pictures from insertPicture.
                    pic.picture.scaleX =
                        img.hasProperty(kPictureScaleX) ? img.intProperty(kPictureScaleX) : 100;
                    pic.picture.scaleY =
                        img.hasProperty(kPictureScaleY) ? img.intProperty(kPictureScaleY) : 100;
                    pic.picture.mode = img.intProperty(kPictureMode);
                    p.runs.push_back(std::move(pic));
                }
                continue;
            }
            QString text = frag.text();
            text.replace(QChar::LineSeparator, QChar(u'\n'));
            r.text = text.toStdU16String();
            // Adjacent text fragments with equal model format and link merge into one run. Qt may
            // split text on properties that the model does not carry.
            if (!p.runs.empty() && !p.runs.back().isPicture && p.runs.back().format == r.format &&
                p.runs.back().link == r.link)
                p.runs.back().text += r.text;
            else
                p.runs.push_back(std::move(r));
        }
        doc.paragraphs.push_back(std::move(p));
    }
    return doc;
}

}  // namespace qz::app
