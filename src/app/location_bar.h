// The location trail above the Page: "当前位置：", the nearest ancestors of
// the Directory shown (when the path display is on) and its own name, each
// name a link that shows its Directory, and the "运行程序" button of a
// Directory with a program of its own. Names are drawn as typed, never as
// markup, and cut short rather than widening the window; a rename in the
// tree reaches the trail at once.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <vector>

#include "tree/directory_tree.h"

namespace qz::app {

class BookSession;
class DirectoryTreeModel;

class LocationBar : public QWidget {
    Q_OBJECT
  public:
    explicit LocationBar(BookSession& session, QWidget* parent = nullptr);

    // The trail of absolute Directory `index`; -1 (or a Directory of the
    // hidden tree) shows the bare label.
    void showDirectory(long index);
    // In place of the trail: the Directory shown is linked to a file that
    // is not there (`text` names it).
    void showMissing(const QString& text);
    // What the label before the trail says.
    QString headText() const { return head_->text(); }
    // Renames announced by `model` are shown at once.
    void follow(DirectoryTreeModel& model);

    // The names of the trail, outermost first, as typed.
    QStringList names() const;
    // The label of name `k` of the trail (tests click it).
    QLabel* nameLabel(int k) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // A name of the trail was clicked: show Directory `index`.
    void directoryClicked(long index);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void layOut();

    BookSession& s_;
    QPushButton* run_;
    QLabel* head_;
    std::vector<QLabel*> names_;   // one per Directory of the trail
    std::vector<QLabel*> arrows_;  // "->" after each but the last
    std::vector<tree::DirectoryId> ids_;
    QStringList full_;             // the names, before cutting short
    tree::DirectoryId shown_ = 0;  // 0: no trail
    std::filesystem::path program_;
};

}  // namespace qz::app
