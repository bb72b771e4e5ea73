// PDF Pages in Qt PDF: the Directory's zoom (fit width or 1.53) and page
// layout (continuous or single page) from its record, its outline beside
// the pages when the record asks for it, the password asked when the file
// has one and the record holds none that opens it, and in reading mode a
// watermark over the pages.
#pragma once

#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfView>
#include <QSplitter>
#include <QTreeView>
#include <functional>

#include "app/viewer/page_view.h"

namespace qz::app {

// A PDF view that writes a watermark across the pages it shows.
class WatermarkPdfView : public QPdfView {
  public:
    using QPdfView::QPdfView;
    QString watermark;  // none when empty

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class PdfPageView : public PageView {
  public:
    explicit PdfPageView(QWidget* parent = nullptr);
    // The view (deleted later with its parent) lets go of the document.
    ~PdfPageView() override {
        view_->setDocument(nullptr);
        bookmarks_.setDocument(nullptr);
        outline_->setModel(nullptr);
    }
    QWidget* widget() override { return box_; }
    // Office Pages arrive here as the PDF made of them.
    bool shows(pages::Surface s) const override { return s == pages::Surface::Pdf; }
    bool show(const ShownPage& page, QString& why) override;
    void clear() override { document_.close(); }
    // Finds the next page (the one before, backward) whose text holds
    // `text`, from the page shown, and shows it.
    bool find(const QString& text, bool backward) override;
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
    QSplitter* box_;
    QTreeView* outline_;
    WatermarkPdfView* view_;
    QPdfDocument document_;
    QPdfBookmarkModel bookmarks_;
};

}  // namespace qz::app
