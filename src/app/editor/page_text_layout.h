// The layout of a Page's text in the editor: Qt's document layout, with a
// quick way for the common edit. Qt places every paragraph after an edited
// one again, even when the edit left the paragraph as high as it was, so
// typing in the middle of a Page of 20,000 short paragraphs cost some 4 ms
// a key, growing with the text after the caret. Here an edit inside one
// paragraph lays out that paragraph alone, the way Qt would; when its
// height or anything around it changed, Qt's own layout does the rest.
// For editors that wrap at their width or not at all (not by columns).
#pragma once

#include <QtGui/private/qtextdocumentlayout_p.h>

namespace qz::app {

class PageTextLayout : public QTextDocumentLayout {
  public:
    explicit PageTextLayout(QTextDocument* document);
    // Edits laid out the quick way since the layout was made.
    long quickEdits() const { return quickEdits_; }

  protected:
    void documentChanged(int from, int oldLength, int length) override;

  private:
    bool relayoutParagraph(int from, int oldLength, int length);

    int blocks_ = -1;  // the block count after the last change
    long quickEdits_ = 0;
};

}  // namespace qz::app
