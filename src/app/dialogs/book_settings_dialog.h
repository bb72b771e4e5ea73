// "设置": the author's settings of the open Book, for its readers (title and
// tip, behaviour, open mode, hidden menus and icons, opening and closing
// screens, about information, the upgrade password). They go into the
// Book's header and settings block, and take effect when the Book is saved
// or built.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "book/ebook_info.h"
#include "book/open_book.h"
#include "book/screen_files.h"
#include "book/upgrade_volume.h"
#include "format/book_settings.h"

namespace qz {
class Prompter;
}

namespace qz::app {

class BookSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    BookSettingsDialog(store::OpenBook& book, Prompter& prompter, QWidget* parent = nullptr);

    // The checkbox of a numbered option, by the start of its caption ("25."),
    // and the other fields, for the window and for tests.
    QCheckBox* option(const QString& captionStart) const;
    QCheckBox* menuBox(store::BookMenu m) const { return menus_[static_cast<std::size_t>(m)]; }
    QCheckBox* iconBox(store::BookIcon i) const { return icons_[static_cast<std::size_t>(i)]; }
    QLineEdit& title() { return *title_; }
    QLineEdit& tip() { return *tip_; }
    QComboBox& openMode() { return *openMode_; }
    QSpinBox& scrollSpeed() { return *scrollSpeed_; }
    QSpinBox& homeDirectory() { return *home_; }
    QSpinBox& openingAutoSeconds() { return *openAuto_; }
    QLineEdit& upgradePassword() { return *upgrade_; }
    QLineEdit& aboutField(int i) { return *about_[static_cast<std::size_t>(i)]; }
    QPlainTextEdit& aboutMemo() { return *memo_; }
    // The e-book information tab, by field (store::kEbookFields).
    QLineEdit& ebookField(std::size_t i) { return *ebook_.at(i); }
    // The screens: "不显示封面", a file or a text.
    struct ScreenFields {
        QRadioButton *none, *file, *text;
        QLineEdit* path;
        QPlainTextEdit* words;
    };
    ScreenFields& screen(store::Screen s) { return screens_[static_cast<std::size_t>(s)]; }

    // "确定": writes every field back into the Book.
    void accept() override;
    // "导出" / "导入" (.set4) with a file chosen already.
    bool exportTo(const std::filesystem::path& file);
    bool importFrom(const std::filesystem::path& file);
    // The about information as an ".abt" file with its "关于.files" folder.
    bool exportAbout(const std::filesystem::path& file);
    // The about pictures (0 the banner, 1 the logo): "浏览" with a file
    // chosen already, and "删除".
    bool chooseAboutPicture(int which, const std::filesystem::path& file);
    void clearAboutPicture(int which);
    bool importAbout(const std::filesystem::path& file);
    // The e-book information tab: "确定修改", and ".eif" export and import
    // with a file chosen already.
    bool confirmEbookInfo();
    bool exportEbookInfo(const std::filesystem::path& file);
    bool importEbookInfo(const std::filesystem::path& file);

    // Set by the window: the file dialogs and a screen preview.
    std::function<std::filesystem::path(const QString& caption, const QString& filter, bool save)>
        chooseFile;
    std::function<void(store::Screen, const std::filesystem::path&)> preview;
    // Whether a save may run now (no other long operation).
    std::function<bool()> maySave;

    // "保存升级文件": the main file chosen, then the volume made.
    bool chooseUpgradeMain(const std::filesystem::path& main);
    bool makeUpgradeVolume();

  signals:
    void applied();

  private:
    struct Flag {
        QCheckBox* box;
        std::size_t offset;
        bool zeroIsOn;
        bool header;
    };
    QWidget* basicTab();
    QWidget* openTab();
    QWidget* permissionTab();
    QWidget* screenTab();
    QWidget* aboutTab();
    QWidget* ebookTab();
    void showEbookInfo(const store::EbookInfo& info);
    void showAboutPictures();
    QWidget* upgradeTab();
    QCheckBox* flag(QWidget* parent, const char* caption, std::size_t offset, bool zeroIsOn = false,
                    bool header = false);
    void load();
    std::filesystem::path bookSettingsFile() const;

    store::OpenBook& book_;
    Prompter& prompter_;
    std::vector<Flag> flags_;
    std::array<QCheckBox*, store::kBookMenuCount> menus_{};
    std::array<QCheckBox*, store::kBookIconCount> icons_{};
    std::array<QLineEdit*, 5> about_{};
    std::array<QLineEdit*, 2> aboutPictures_{};
    std::array<QLineEdit*, store::kEbookFields.size()> ebook_{};
    std::array<ScreenFields, 2> screens_{};
    QLineEdit *title_ = nullptr, *tip_ = nullptr, *contact_ = nullptr, *upgrade_ = nullptr;
    QComboBox *openMode_ = nullptr, *pictureFit_ = nullptr;
    QSpinBox *scrollSpeed_ = nullptr, *home_ = nullptr, *openWait_ = nullptr, *openAuto_ = nullptr,
             *openWidth_ = nullptr, *openHeight_ = nullptr, *closeWait_ = nullptr,
             *closeWidth_ = nullptr, *closeHeight_ = nullptr, *upgradeLevel_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    std::optional<store::UpgradeMain> upgradeMain_;
    QLineEdit *mainPassword_ = nullptr, *mainFile_ = nullptr, *volumeResult_ = nullptr;
};

}  // namespace qz::app
