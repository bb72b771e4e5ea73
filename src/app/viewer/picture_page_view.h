// Picture Pages (JPEG, icon, TIFF, BMP, PNG): read by QImageReader, shown
// at their own size, or scaled down to fit the area when larger. A TIFF
// file of several pages gets a bar to turn them. (GIF goes to the browser
// through its wrapper page.)
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

#include "app/viewer/page_view.h"
#include "format/book_options.h"

namespace qz::app {

class PicturePageView : public PageView {
  public:
    explicit PicturePageView(QWidget* parent = nullptr);
    QWidget* widget() override { return box_; }
    bool shows(pages::Surface s) const override { return s == pages::Surface::Picture; }
    bool show(const ShownPage& page, QString& why) override;
    void clear() override;
    bool zoom(int steps) override;
    bool print(QPrinter& printer) override;
    // The image shown (for tests), null when none.
    QImage image() const { return image_; }
    // The size the picture is drawn at.
    QSize shownSize() const { return label_->pixmap().size(); }
    int pageCount() const { return pages_; }
    int currentPage() const { return page_; }
    // How pictures meet the area: Normal scales down only what is larger,
    // Whole fits the whole picture, Height and Width fit that side.
    void setFit(store::PictureFit fit);
    store::PictureFit fit() const { return fit_; }
    // Shows page `n` (from 0) of the file; false when it has no such page.
    bool turnTo(int n);

  private:
    void place();

    QWidget* box_;
    QWidget* bar_;
    QToolButton* first_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* last_;
    QLabel* where_;
    QScrollArea* area_;
    QLabel* label_;
    QString path_;
    QImage image_;
    int pages_ = 0, page_ = 0;
    double scale_ = 0;  // 0: fitted to the area
    store::PictureFit fit_ = store::PictureFit::Normal;
};

}  // namespace qz::app
