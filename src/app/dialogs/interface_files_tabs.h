// The tabs of "软件设置" that manage the interface files: "图标设置"
// (custom Directory, toolbar and other icons), "图片及皮肤" (background
// and header pictures, the header's links) and "其它设置" (the custom
// link buttons). They hold their choices until the window is confirmed.
#pragma once

#include <QImage>
#include <QObject>

#include <filesystem>
#include <functional>
#include <vector>

#include "settings/interface_files.h"
#include "settings/software_settings.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

namespace qz {
class Prompter;
}

namespace qz::app {

class InterfaceFilesTabs : public QObject {
    Q_OBJECT
  public:
    using ChooseFile =
        std::function<std::filesystem::path(const QString& caption, const QString& filter, bool)>;
    InterfaceFilesTabs(settings::SoftwareSettings& settings, const std::filesystem::path& folder,
                       Prompter& prompter, const ChooseFile& chooseFile, QTabWidget& tabs);

    void load();
    void store();

    // What a click or a right click on an icon button does, with the file
    // chosen already (an empty path clears the icon).
    bool setDirectoryIcon(int number, const std::filesystem::path& bmp);
    bool setToolbarIcon(const char* file, const std::filesystem::path& bmp);
    // A background or header picture chosen ("" clears it).
    bool setPicture(settings::PictureRole role, const std::filesystem::path& file);
    QLineEdit& linkTip(int n) { return *linkTips_.at(static_cast<std::size_t>(n - 1)); }
    QLineEdit& linkAddress(int n) { return *linkAddresses_.at(static_cast<std::size_t>(n - 1)); }
    QLineEdit& headerAddress() { return *headerAddress_; }

  private:
    enum class IconKind : std::uint8_t { Directory, Toolbar };
    struct IconSlot {
        QToolButton* button;
        std::filesystem::path file;  // its place in the side folder
        IconKind kind;
        QImage image;                  // what the button shows
        std::filesystem::path source;  // a newly chosen file
        bool changed = false;
    };
    struct PictureSlot {
        settings::PictureRole role;
        QLineEdit* shown;
        std::filesystem::path source;
        bool changed = false;
    };
    QWidget* iconsTab();
    QWidget* picturesTab();
    QWidget* linksTab();
    QToolButton* iconButton(const QString& caption, const std::filesystem::path& file,
                            IconKind kind);
    IconSlot* slotOf(const std::filesystem::path& file);
    bool setIcon(IconSlot& slot, const std::filesystem::path& bmp);
    void showIcon(IconSlot& slot);
    settings::InterfaceFiles files() const;

    settings::SoftwareSettings& settings_;
    std::filesystem::path folder_;
    Prompter& prompter_;
    const ChooseFile& chooseFile_;
    std::vector<IconSlot> icons_;
    std::vector<PictureSlot> pictures_;
    QSpinBox *buttonSize_ = nullptr, *pictureSize_ = nullptr;
    QCheckBox *watermark_ = nullptr, *stretch_ = nullptr, *openOnOpen_ = nullptr,
              *openOnClose_ = nullptr;
    QRadioButton *right_ = nullptr, *above_ = nullptr;
    QLineEdit* headerAddress_ = nullptr;
    std::vector<QLineEdit*> linkTips_, linkAddresses_;
};

}  // namespace qz::app
