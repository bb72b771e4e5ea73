// The dialog that changes the open or edit password of a Book: the old
// password, the new one and its confirmation, each masked, at most ten
// characters.
#pragma once

#include <QDialog>
#include <QLineEdit>

namespace qz::app {

class PasswordDialog : public QDialog {
    Q_OBJECT
  public:
    PasswordDialog(const QString& caption, QWidget* parent = nullptr);
    QString oldPassword() const { return old_->text(); }
    QString newPassword() const { return new_->text(); }
    QString confirmed() const { return confirm_->text(); }
    // For tests: the three entries.
    QLineEdit* oldEdit() { return old_; }
    QLineEdit* newEdit() { return new_; }
    QLineEdit* confirmEdit() { return confirm_; }

  private:
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
};

}  // namespace qz::app
