// Rich-text and plain-text Pages (kind 0) in a text editor: rich text
// through the RTF bridge, plain text in the encoding its file had; the
// Directory's word-wrap byte decides the wrapping.
#pragma once

#include <QTextEdit>

#include "app/viewer/page_view.h"

namespace qz::app {

class TextPageView : public PageView {
  public:
    explicit TextPageView(QWidget* parent = nullptr);
    QWidget* widget() override { return edit_; }
    QTextEdit* editor() { return edit_; }
    bool shows(pages::Surface s) const override {
        return s == pages::Surface::RichText || s == pages::Surface::PlainText ||
               s == pages::Surface::Empty;
    }
    bool show(const ShownPage& page, QString& why) override;
    void clear() override { edit_->clear(); }

  private:
    QTextEdit* edit_;
};

}  // namespace qz::app
