// "软件设置": the program's own settings (the numbered options of the
// software settings record, the web effects, the web template, the HTML
// snippets of exported pages, the page-turning values and the about
// lines), with their export and import as a ".set" file.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>

#include <filesystem>
#include <functional>
#include <vector>

#include "settings/software_settings.h"

namespace qz {
class Prompter;
}

namespace qz::app {

class InterfaceFilesTabs;

class SoftwareSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    SoftwareSettingsDialog(settings::SoftwareSettings& settings, std::filesystem::path folder,
                           Prompter& prompter, QWidget* parent = nullptr);

    // The field of a numbered option by the start of its caption ("17."):
    // a QCheckBox, QSpinBox, QComboBox, QLineEdit (a picture's: its path)
    // or a colour button.
    QWidget* field(const QString& captionStart) const;
    // A colour option's value (a Windows colour), as its button holds it.
    void setColour(const QString& captionStart, std::uint32_t bgr);
    QPlainTextEdit& snippet(int n) { return *snippets_.at(static_cast<std::size_t>(n)); }
    QPlainTextEdit& aboutLines() { return *about_; }
    // "图标设置", "图片及皮肤" and "其它设置".
    InterfaceFilesTabs& interfaceFiles() { return *interfaceFiles_; }

    void accept() override;
    // "另存为设置" / "导入设置" with a file chosen already.
    bool exportTo(const std::filesystem::path& file);
    bool importFrom(const std::filesystem::path& file);
    // "导入模板" / "清除模板".
    bool importTemplate(const std::filesystem::path& page);
    void clearTemplate();

    std::function<std::filesystem::path(const QString& caption, const QString& filter, bool save)>
        chooseFile;
    // "全部目录调用模板": set by the window, done through the open Book's
    // session (no Book: the button is off).
    std::function<bool()> useTemplateEverywhere;

  signals:
    void applied();

  private:
    // Picture: a picture copied into the side folder under a role name
    // (the offset indexes the roles).
    enum class Kind : std::uint8_t { Flag, Colour, Byte, Int32, Choice, Text, Line, Picture };
    struct Option {
        int tab;
        const char* caption;
        Kind kind;
        std::size_t offset;  // in the record; a line of "qzdinipz" for Kind::Line
        int lo = 0, hi = 1;
        bool zeroIsOn = false;
        std::vector<const char*> choices{};  // Kind::Choice, by stored value
    };
    struct Field {
        const Option* option;
        QWidget* widget;
    };
    void load();
    void store();
    void storePicture(const char* role, const QString& chosen);
    std::filesystem::path lineFile() const { return folder_ / "qzdinipz"; }
    std::filesystem::path sideFolder() const { return folder_ / "qzdinid.files"; }

    settings::SoftwareSettings& settings_;
    std::filesystem::path folder_;
    Prompter& prompter_;
    std::vector<Field> fields_;
    std::vector<QPlainTextEdit*> snippets_;
    QPlainTextEdit* about_ = nullptr;
    QComboBox* effect_ = nullptr;
    QCheckBox *effectPictures_ = nullptr, *effectPages_ = nullptr;
    InterfaceFilesTabs* interfaceFiles_ = nullptr;
};

}  // namespace qz::app
