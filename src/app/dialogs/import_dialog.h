// The import panel: where imported Directories go, whether files are
// stored or linked, one Reader build per file, web pages unprocessed, and
// the file types a folder import takes. It only collects the choices;
// ImportController does the work.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <functional>
#include <string>
#include <vector>

#include "import/importer.h"

namespace qz::app {

class ImportDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ImportDialog(QWidget* parent = nullptr);

    import::Placement placement() const;
    bool linked() const { return linked_->isChecked(); }
    bool relative() const { return relative_->isChecked(); }
    bool readerPerFile() const { return readerPerFile_->isChecked(); }
    bool webProcessing() const { return !noWebProcessing_->isChecked(); }
    // The checked families' texts joined; empty when none is checked.
    std::string typeFilter() const;

    QCheckBox& linkedBox() { return *linked_; }
    QCheckBox& relativeBox() { return *relative_; }
    QCheckBox& readerPerFileBox() { return *readerPerFile_; }
    QRadioButton& placementButton(import::Placement p);
    std::vector<QCheckBox*>& typeBoxes() { return types_; }

    // Told when a link option is checked (the caption of the message).
    std::function<void(const char* text)> tell;
    // Whether the Book has been saved (relative paths need its folder).
    std::function<bool()> bookSaved;

  signals:
    void importFilesClicked();
    void importFolderClicked();

  private:
    QRadioButton* after_;
    QRadioButton* child_;
    QRadioButton* before_;
    QCheckBox* linked_;
    QCheckBox* relative_;
    QCheckBox* readerPerFile_;
    QCheckBox* noWebProcessing_;
    std::vector<QCheckBox*> types_;
};

}  // namespace qz::app
