// The generate panel of "生成exe文件": how the build opens (browse or
// normal), its icon, and whether it turns pages. It only collects the
// choices; ReaderBuildController does the work.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace qz::app {

class ReaderBuildDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ReaderBuildDialog(QWidget* parent = nullptr);

    // The choices of every opening: page turning off, the open mode kept.
    void reset();
    bool browseMode() const { return browse_->isChecked(); }
    void setBrowseMode(bool on) { (on ? browse_ : normal_)->setChecked(true); }
    bool pageTurning() const { return pageTurning_->isChecked(); }
    void setPageTurning(bool on) { (on ? pageTurning_ : plain_)->setChecked(true); }
    // The icon preview; a null image clears it.
    void showIcon(const QImage& icon);
    // The image number of an icon file with several images (hidden when
    // `count` is below 2).
    void offerImages(int count);
    int image() const { return image_->value(); }
    const QLabel& iconPreview() const { return *icon_; }

  signals:
    void generateClicked();
    void iconClicked();
    void imageChosen(int image);

  private:
    QRadioButton* browse_;
    QRadioButton* normal_;
    QRadioButton* plain_;
    QRadioButton* pageTurning_;
    QLabel* icon_;
    QSpinBox* image_;
};

}  // namespace qz::app
