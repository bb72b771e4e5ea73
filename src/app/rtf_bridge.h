// Between the Page model and Qt's QTextDocument: the rich-text editor shows
// and edits a QTextDocument, the Book stores RTF.
#pragma once

#include <QImage>
#include <QTextCursor>
#include <QTextDocument>

#include "pages/rtf/rtf_document.h"

namespace qz::app {

// Fills `out` (cleared first) with the document's text and formats.
// Pictures become image resources; their stored bytes travel with them.
void toTextDocument(const pages::rtf::Document& doc, QTextDocument& out);

// Appends paragraphs [from, to) of `doc` to `out`, which holds the ones
// before them (a long Page is shown while the rest is still being added).
void appendParagraphs(const pages::rtf::Document& doc, std::size_t from, std::size_t to,
                      QTextDocument& out);

// A raise of the text's baseline by `points` (the editor's line spacing),
// stored as RTF's \up.
void setBaselineRaise(QTextCharFormat& f, int points, double fontPoints);

// Inserts a picture at the cursor, stored in the DIB form (a BMP file
// without its file header).
void insertPicture(QTextCursor& cursor, const QImage& image);

// The model of what `doc` shows, with font and colour tables rebuilt from
// the formats in use.
pages::rtf::Document fromTextDocument(const QTextDocument& doc);

}  // namespace qz::app
