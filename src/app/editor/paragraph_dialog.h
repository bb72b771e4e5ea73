// "间距设置": indents, space before and after, and line spacing of the
// paragraphs at the caret, in points (10 is about one Chinese character).
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

namespace qz::app {

class ParagraphDialog : public QDialog {
    Q_OBJECT
  public:
    struct Values {
        int firstLine = 0, left = 0, right = 0, before = 0, after = 0;
        double lineSpacing = 1.0;
    };
    explicit ParagraphDialog(QWidget* parent = nullptr);

    void setValues(const Values& v);
    // Empty fields count as 0.
    Values values() const;

  signals:
    // "设成默认值".
    void defaultsChosen(const Values& v);

  private:
    QLineEdit* firstLine_;
    QLineEdit* left_;
    QLineEdit* right_;
    QLineEdit* before_;
    QLineEdit* after_;
    QComboBox* spacingKind_;
    QLineEdit* spacing_;
};

}  // namespace qz::app
