// Picture Pages (JPEG, GIF, icon, TIFF, BMP, PNG): read by QImageReader,
// shown at their own size, or scaled down to fit the area when larger.
// GIF animations play.
#pragma once

#include <QLabel>
#include <QMovie>
#include <QScrollArea>
#include <memory>

#include "app/viewer/page_view.h"

namespace qz::app {

class PicturePageView : public PageView {
  public:
    explicit PicturePageView(QWidget* parent = nullptr);
    QWidget* widget() override { return area_; }
    bool shows(pages::Surface s) const override { return s == pages::Surface::Picture; }
    bool show(const ShownPage& page, QString& why) override;
    void clear() override;
    // The image shown (for tests), null when none.
    QImage image() const { return image_; }

  private:
    QScrollArea* area_;
    QLabel* label_;
    std::unique_ptr<QMovie> movie_;
    QImage image_;
};

}  // namespace qz::app
