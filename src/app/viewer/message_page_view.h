// The text that stands in for a Page nothing here can show: no player,
// no program of the desktop for it, a newer version's kind, a failure.
#pragma once

#include <QLabel>

#include "app/viewer/page_view.h"

namespace qz::app {

class MessagePageView : public PageView {
  public:
    explicit MessagePageView(QWidget* parent = nullptr);
    QWidget* widget() override { return label_; }
    bool shows(pages::Surface s) const override {
        return s == pages::Surface::Message || s == pages::Surface::Outside ||
               s == pages::Surface::Export;
    }
    bool show(const ShownPage& page, QString& why) override;
    void say(const QString& text) { label_->setText(text); }
    QString text() const { return label_->text(); }

  private:
    QLabel* label_;
};

}  // namespace qz::app
