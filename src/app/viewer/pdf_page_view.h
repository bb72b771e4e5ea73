// PDF Pages in Qt PDF: the Directory's zoom (fit width or 1.53) and page
// layout (continuous or single page) from its record, its outline beside
// the pages when the record asks for it, the password asked when the file
// has one and the record holds none that opens it, and in reading mode a
// watermark over the pages.
#pragma once

#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QPdfView>
#include <QSplitter>
#include <QTreeView>
#include <functional>

#include "app/viewer/page_view.h"

namespace qz::app {

// A PDF view that writes a watermark across the pages it shows and marks
// a found text (this Qt's view draws no search results of its own).
class WatermarkPdfView : public QPdfView {
  public:
    using QPdfView::QPdfView;
    QString watermark;  // none when empty

    // Marks `hit` (page coordinates in points) and scrolls it into view,
    // again whenever the view's size changes until the user scrolls: a
    // Page is often searched before its view has its final size.
    void reveal(const QPdfLink& hit);
    void unmark();
    const QPdfLink& marked() const { return marked_; }
    // Where page `page` is drawn, in viewport coordinates (empty when it
    // is not laid out).
    QRect pageRect(int page) const;
    // Where the mark is drawn, in viewport coordinates.
    QRect markRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void scrollToMark();

    QPdfLink marked_;
    bool following_ = false;  // the mark is scrolled to after a resize
    bool scrolling_ = false;  // our own scrolling, not the user's
};

class PdfPageView : public PageView {
  public:
    explicit PdfPageView(QWidget* parent = nullptr);
    // The view (deleted later with its parent) lets go of the document.
    ~PdfPageView() override {
        search_.setDocument(nullptr);
        view_->setDocument(nullptr);
        bookmarks_.setDocument(nullptr);
        outline_->setModel(nullptr);
    }
    QWidget* widget() override { return box_; }
    // Office Pages arrive here as the PDF made of them.
    bool shows(pages::Surface s) const override { return s == pages::Surface::Pdf; }
    bool show(const ShownPage& page, QString& why) override;
    // The last show failed for want of the right password: the user's
    // answer, not a fault to report.
    bool passwordRefused() const { return passwordRefused_; }
    void clear() override {
        view_->unmark();
        found_ = {-1, -1};
        document_.close();
    }
    // Finds `text` after the one found last (before it, backward), from
    // the page shown, wrapping at the document's ends, and shows it
    // marked.
    bool find(const QString& text, bool backward) override;
    // The first `text` of the document, shown marked (a search hit).
    bool findFirst(const QString& text);
    WatermarkPdfView& view() { return *view_; }
    bool zoom(int steps) override;
    bool print(QPrinter& printer) override;
    int currentPage() const;
    QPdfDocument& document() { return document_; }
    QTreeView* outline() { return outline_; }
    // The text written across the pages in reading mode; empty for none.
    void setWatermark(const QString& text) {
        view_->watermark = text;
        view_->viewport()->update();
    }
    QString watermark() const { return view_->watermark; }

    // Asks for a password; empty when the user gave none.
    std::function<QString()> askPassword;

  private:
    bool passwordRefused_ = false;
    QSplitter* box_;
    QTreeView* outline_;
    WatermarkPdfView* view_;
    QPdfDocument document_;
    QPdfBookmarkModel bookmarks_;
    QPdfSearchModel search_;
    // The hit found last: its page and its place among the page's hits.
    std::pair<int, int> found_{-1, -1};
};

}  // namespace qz::app
