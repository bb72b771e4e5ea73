// PDF Pages in Qt PDF: the Directory's zoom (fit width or 1.53) and page
// layout (continuous or single page) from its record, the password asked
// when the file has one and the record holds none that opens it.
#pragma once

#include <QPdfDocument>
#include <QPdfView>
#include <functional>

#include "app/viewer/page_view.h"

namespace qz::app {

class PdfPageView : public PageView {
  public:
    explicit PdfPageView(QWidget* parent = nullptr);
    // The view (deleted later with its parent) lets go of the document.
    ~PdfPageView() override { view_->setDocument(nullptr); }
    QWidget* widget() override { return view_; }
    bool shows(pages::Surface s) const override {
        return s == pages::Surface::Pdf || s == pages::Surface::Office;
    }
    bool show(const ShownPage& page, QString& why) override;
    void clear() override { document_.close(); }
    QPdfDocument& document() { return document_; }

    // Asks for a password; empty when the user gave none.
    std::function<QString()> askPassword;

  private:
    QPdfView* view_;
    QPdfDocument document_;
};

}  // namespace qz::app
