// PDF Pages in Qt PDF: the Directory's zoom (fit width or 1.53) and page
// layout (continuous or single page) from its record, its outline beside
// the pages when the record asks for it, the password asked when the file
// has one and the record holds none that opens it.
#pragma once

#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfView>
#include <QSplitter>
#include <QTreeView>
#include <functional>

#include "app/viewer/page_view.h"

namespace qz::app {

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
    QPdfDocument& document() { return document_; }
    QTreeView* outline() { return outline_; }

    // Asks for a password; empty when the user gave none.
    std::function<QString()> askPassword;

  private:
    QSplitter* box_;
    QTreeView* outline_;
    QPdfView* view_;
    QPdfDocument document_;
    QPdfBookmarkModel bookmarks_;
};

}  // namespace qz::app
