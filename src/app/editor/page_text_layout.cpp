#include "app/editor/page_text_layout.h"

#include <QtGui/private/qfixed_p.h>
#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qguiapplication_p.h>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QtMath>
#include <climits>

// What follows repeats, for one paragraph of the root frame, the steps
// Qt's layout takes (Qt 6.4): the gap between paragraphs, the lines and
// their heights. A test lays the same documents out both ways and compares.

namespace qz::app {

namespace {

// The factor Qt applies to margins and line heights for the paint device.
qreal deviceScale(const QPaintDevice* device) {
    return device && device->logicalDpiY() != qt_defaultDpi()
               ? qreal(device->logicalDpiY()) / qreal(qt_defaultDpi())
               : 1;
}

// The gap above a paragraph: the larger of its top margin and the bottom
// margin of the one before.
QFixed gapBetween(const QTextBlockFormat& above, const QTextBlockFormat& below,
                  const QPaintDevice* device) {
    qreal margin = qMax(below.topMargin(), above.bottomMargin());
    if (margin > 0 && device) margin *= qreal(device->logicalDpiY()) / qreal(qt_defaultDpi());
    return QFixed::fromReal(margin);
}

struct LineHeight {
    QFixed adjustment;  // how far the line is drawn above its place
    QFixed height;      // what it advances
    QFixed bottom;      // where its glyphs may reach
};

LineHeight lineHeightOf(const QTextBlockFormat& f, const QTextLine& line, qreal scaling) {
    LineHeight h;
    const qreal raw = qCeil(line.ascent() + line.descent() + line.leading());
    h.height = QFixed::fromReal(f.lineHeight(raw, scaling));
    h.bottom = QFixed::fromReal(f.lineHeight(line.height(), scaling));
    if (f.lineHeightType() == QTextBlockFormat::FixedHeight)
        h.adjustment =
            QFixed::fromReal(line.ascent() + qMax(line.leading(), qreal(0))) - ((h.height * 4) / 5);
    else if (f.lineHeightType() == QTextBlockFormat::MinimumHeight)
        h.adjustment = QFixed::fromReal(line.height()) - h.height;
    return h;
}

// Where the flow goes on below a laid-out paragraph that starts at `top`.
QFixed bottomOf(const QTextBlock& block, QFixed top, qreal scaling) {
    const QTextLayout* layout = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    QFixed y = top;
    QFixed bottom;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const LineHeight h = lineHeightOf(format, layout->lineAt(i), scaling);
        bottom = y + h.bottom;
        y += h.height;
    }
    return qMax(y, bottom);
}

}  // namespace

PageTextLayout::PageTextLayout(QTextDocument* document) : QTextDocumentLayout(document) {}

void PageTextLayout::documentChanged(int from, int oldLength, int length) {
    if (relayoutParagraph(from, oldLength, length))
        ++quickEdits_;
    else
        QTextDocumentLayout::documentChanged(from, oldLength, length);
    blocks_ = document()->blockCount();
}

bool PageTextLayout::relayoutParagraph(int from, int oldLength, int length) {
    QTextDocument* doc = document();
    // Only a change inside one paragraph of a document laid out whole, at a
    // width, without pages, frames, floats or tables.
    const QSizeF page = doc->pageSize();
    if (!(page.width() > 0) || page.height() >= 0) return false;
    if (doc->blockCount() != blocks_ || layoutStatus() != 100) return false;
    if (oldLength == 0 && length == doc->characterCount()) return false;
    QTextFrame* root = doc->rootFrame();
    if (!root->childFrames().isEmpty()) return false;
    const QTextFrameFormat frame = root->frameFormat();
    if (frame.width().type() != QTextLength::VariableLength ||
        frame.height().type() != QTextLength::VariableLength)
        return false;
    QTextBlock block = doc->findBlock(from);
    if (!block.isValid() || from + length > block.position() + block.length()) return false;
    const QTextBlockFormat format = block.blockFormat();
    const QTextOption defaults = doc->defaultTextOption();
    if (!block.isVisible() || block.textDirection() != Qt::LeftToRight || format.indent() != 0 ||
        doc->objectForFormat(format) ||
        (defaults.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) ||
        (format.pageBreakPolicy() != QTextFormat::PageBreak_Auto))
        return false;
    const QTextBlock previous = block.previous();
    const QTextBlock next = block.next();
    if ((previous.isValid() && !previous.isVisible()) || (next.isValid() && !next.isVisible()))
        return false;

    // The root frame's box, as Qt sets it from the page width.
    const QFixed border = QFixed::fromReal(frame.border());
    const QFixed padding = QFixed::fromReal(frame.padding());
    const QFixed xLeft = QFixed::fromReal(frame.leftMargin()) + border + padding;
    const QFixed contentsWidth = QFixed::fromReal(page.width()) - 2 * (border + padding) -
                                 QFixed::fromReal(frame.leftMargin()) -
                                 QFixed::fromReal(frame.rightMargin());
    const QFixed xRight = xLeft + contentsWidth;
    const QPaintDevice* device = paintDevice();
    const qreal scaling = deviceScale(device);

    // The paragraph must start where it did: nothing above it moved.
    QFixed above = QFixed::fromReal(frame.topMargin()) + border + padding;
    QFixed y = above;
    if (previous.isValid()) {
        above = bottomOf(previous, QFixed::fromReal(previous.layout()->position().y()), scaling);
        y = above + gapBetween(previous.blockFormat(), format, device);
    }
    const QTextLayout* old = block.layout();
    if (QFixed::fromReal(old->position().y()) != y ||
        QFixed::fromReal(old->position().x()) != xLeft)
        return false;
    // Lines wider than the page widened the document: Qt measures it again.
    const QFixed rightMargin = QFixed::fromReal(format.rightMargin());
    for (int i = 0; i < old->lineCount(); ++i) {
        const QTextLine line = old->lineAt(i);
        if (QFixed::fromReal(line.x() + line.naturalTextWidth()) + rightMargin > contentsWidth)
            return false;
    }

    QTextOption option = defaults;
    option.setTextDirection(Qt::LeftToRight);
    option.setTabs(format.tabPositions());
    Qt::Alignment align = defaults.alignment();
    if (format.hasProperty(QTextFormat::BlockAlignment)) align = format.alignment();
    option.setAlignment(QGuiApplicationPrivate::visualAlignment(Qt::LeftToRight, align));
    if (format.nonBreakableLines()) option.setWrapMode(QTextOption::ManualWrap);
    // Qt notes text aligned otherwise than left for its unwrapped mode.
    if (!(option.alignment() & Qt::AlignLeft) && !contentHasAlignment()) return false;

    const QFixed left = qMax(xLeft, xLeft + QFixed::fromReal(format.leftMargin()));
    const QFixed right = qMin(xRight, xRight - rightMargin);
    const QFixed top = y;

    block.clearLayout();
    QTextLayout* layout = block.layout();
    layout->setTextOption(option);
    layout->setPosition(QPointF(xLeft.toReal(), y.toReal()));
    bool fits = true;
    QFixed bottom;
    layout->beginLayout();
    for (bool first = true;; first = false) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLeadingIncluded(true);
        const QFixed lineLeft = first ? left + QFixed::fromReal(format.textIndent()) : left;
        line.setLineWidth((right - lineLeft).toReal());
        // Wider than the room (a long word, a picture): Qt's own steps.
        if (QFixed::fromReal(line.naturalTextWidth()) > right - lineLeft) fits = false;
        const LineHeight h = lineHeightOf(format, line, scaling);
        line.setPosition(QPointF((lineLeft - xLeft).toReal(), (y - top - h.adjustment).toReal()));
        if (QFixed::fromReal(line.x() + line.naturalTextWidth()) + rightMargin > contentsWidth)
            fits = false;
        bottom = y + h.bottom;
        y += h.height;
    }
    layout->endLayout();
    y = qMax(y, bottom);
    if (!fits) return false;

    // And what follows must start where it did: the paragraph kept its height.
    if (next.isValid()) {
        const QFixed nextTop = y + gapBetween(format, next.blockFormat(), device);
        if (QFixed::fromReal(next.layout()->position().y()) != nextTop) return false;
    } else {
        const QFixed height = y + border + padding + QFixed::fromReal(frame.bottomMargin());
        if (QFixed::fromReal(dynamicDocumentSize().height()) != height) return false;
    }
    emit update(QRectF(0, above.toReal(), qreal(INT_MAX), (y - above).toReal()));
    return true;
}

}  // namespace qz::app
