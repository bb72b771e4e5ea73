/*
 * Binds each numbered option of a static table to one storage place: a byte offset of the software
 * settings record, a line of the "qzdinipz" list file, or a picture role in the side folder
 * "qzdinid.files". load() fills every widget from its place and store() writes it back. accept()
 * stores and saves "qzwsini1.ini", and tabs outside the table keep the web effect at record
 * offsets 995 and 996, the template as "htmlmodel.htm", the snippets as "inifile/htmlsetN" and the
 * about lines as "about.dat". Export packs "qzdinid" and the side folder, with the carried files
 * copied in, into one file. Import unpacks such a file into a scratch folder, asks before taking a
 * new program path, moves the files into place and reloads the record while keeping the current
 * help path.
 */
#include "app/dialogs/software_settings_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/bgr_colour.h"
#include "app/dialogs/interface_files_tabs.h"
#include "app/gbk_text.h"
#include "common/byte_io.h"
#include "common/prompter.h"
#include "format/data_file.h"
#include "format/packed_folder.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "text/line_list.h"
#include "text/short_string.h"

namespace qz::app {
namespace fs = std::filesystem;

namespace {

// Tab names in display order. Option::tab indexes this array and the forms built from it, and the
// constructor reaches tabs 3, 4, 5 and 7 by fixed index, so reordering the names moves those
// widgets too.
constexpr const char* kTabs[] = {"软件界面1", "软件界面2",  "软件操作", "网页效果",
                                 "网页模板",  "目录式网站", "翻页设置", "关于设置"};
// Index of "翻页设置" in kTabs.
constexpr int kPageTurningTab = 6;
// The text backgrounds of the page-turning view, by the picture options'
// offsets.
constexpr const char* kPictureRoles[] = {"leftbkimg", "rightbkimg", "allbkimg"};

// The side folder's copy of role `role`, whatever its extension; empty
// when there is none.
fs::path pictureCopy(const fs::path& folder, std::string_view role) {
    // Errors go into ec instead of throwing, so a missing or unreadable folder gives an empty
    // path.
    std::error_code ec;
    // The stem comparison matches the role under any extension, for example "leftbkimg.jpg" or
    // "leftbkimg.png". If several match, the first one the directory iteration yields is returned,
    // and that order is unspecified.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().stem() == role && it->is_regular_file(ec)) return it->path();
    // Empty means the role has no copy. load() then shows an empty field and storePicture() treats
    // the role as unset.
    return {};
}

// The lines of "qzdinipz" that name a program to run: a shared settings
// file brings them only with the user's consent.
constexpr int kWebEditorLine = 11;
// The record's external help path (a ShortString[255]).
constexpr std::ptrdiff_t kHelpPath = 738;
// One length byte plus 255 characters, the same hi + 1 span that Kind::Text options take for a
// ShortString of hi characters.
constexpr std::size_t kHelpPathBytes = 256;

// Display texts of the effect combo box. They are parallel to kEffectNumbers, so both arrays must
// keep the same length and order, because store() indexes kEffectNumbers with the combo's current
// index.
constexpr const char* kEffects[] = {
    "0-四周方形往中间",  "1-中间往方形四周",  "2-四周圆形往中间",  "3-中间圆形往四周",
    "4-下到上",          "5－上至下",         "6-左边往右边",      "7-右边往左边",
    "8－左边间隔往右边", "9－上边间隔往下边", "10－方格显示",      "11-模糊到清晰",
    "12-两边往中间",     "13-中间往两边",     "14-上下往中间",     "15-中间往上下",
    "16-右上角到左下角", "17-右下角到左上角", "18-右上角到左下角", "19-左下角到右上角",
    "20-线条方式渐显",   "随机效果"};
// The transition number of each choice above.
constexpr int kEffectNumbers[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 50};

}  // namespace

// Builds the tab pages first, then one widget per table option, the fixed extra tabs, the
// interface-file tabs and the buttons. load() runs last, once every widget it fills exists.
SoftwareSettingsDialog::SoftwareSettingsDialog(settings::SoftwareSettings& settings,
                                               fs::path folder, Prompter& prompter, QWidget* parent)
    : QDialog(parent), settings_(settings), folder_(std::move(folder)), prompter_(prompter) {
    using K = Kind;
    // Static, so the Option pointers kept in fields_ stay valid for the dialog's whole life. For
    // Kind::Text, hi is the character limit and the record holds hi + 1 bytes at offset.
    // Kind::Line's offset is a line number of "qzdinipz", Kind::Picture's offset indexes
    // kPictureRoles, and zeroIsOn shows a flag as checked when its byte is 0. Captions also work
    // as lookup keys for field() and setColour(), which take the first caption with the given
    // prefix.
    static const std::vector<Option> kOptions = {
        {0, "1.文档背景色", K::Colour, 4},
        {0, "2.默认文本文档字体", K::Text, 288, 0, 50},
        {0, "2.字号", K::Int32, 340, 1, 72},
        {0, "3.目录背景色", K::Colour, 8},
        {0, "4.菜单字体色", K::Colour, 20},
        {0, "5.选中菜单时字体色", K::Colour, 24},
        {0, "6.菜单背景色", K::Colour, 12},
        {0, "7.主窗体颜色", K::Colour, 0},
        {0, "8.主窗体按钮颜色", K::Colour, 28},
        {0, "9.选中菜单时背景色", K::Colour, 16},
        {0, "10.搜索关键字背景色", K::Colour, 1008},
        {0, "11.搜索关键字字体色", K::Colour, 1012},
        {0, "12.不显示目录", K::Flag, 709},
        {0, "12.不显示搜索", K::Flag, 710},
        {0, "12.不显示书签", K::Flag, 711},
        {0, "12.不显示索引", K::Flag, 712},
        {0, "12.切换形式显示目录框", K::Flag, 713, 0, 1, true},
        {0, "14.默认目录字体", K::Text, 663, 0, 22},
        {0, "14.字号", K::Int32, 688, 1, 72},
        {0, "15.悬浮窗文字", K::Text, 376, 0, 20},
        {0, "17.不显示内容搜索选项", K::Flag, 1057},
        {0, "18.显示图标栏提示文字", K::Flag, 732},
        {0,
         "19.搜索框显示",
         K::Choice,
         1058,
         0,
         2,
         false,
         {"树形显示", "单列表显示", "带路径列表显示"}},
        {0, "20.当前目录显示出各级目录", K::Flag, 736},
        {0, "21.不显示启用汉字拼音首字母搜索", K::Flag, 1059},
        {0, "22.浏览模式时在目录上方显示目录搜索框", K::Flag, 1060},
        {0, "24.未安装阅读器时不显示确认安装", K::Flag, 1016},
        {0, "25.显示搜索排序选项", K::Flag, 1004},
        {0, "27.导出目录式网站文件名用目录名", K::Flag,
         settings::SoftwareSettings::kSiteFilesByTitle},
        {0, "29.不显示当前目录栏", K::Flag, 1091},
        {0, "30.搜索不启用+功能", K::Flag, 1098},
        {1, "31.集成pdf文件内置阅读器", K::Flag, 1128},
        {1, "33.浏览图片不显示旋转图标", K::Flag, 1108},
        {1, "34.浏览图片左右键不放大、缩小", K::Flag, 1109},
        {1, "34.1 选中时的目录图标与原图标一样", K::Flag, 1122},
        {1, "34.2 默认启用汉字拼音首字母搜索功能", K::Flag, 1123},
        {1, "34.3 可以导出音乐或视频", K::Flag, 1126},
        {1, "36.不显示页内书签", K::Flag, 1110},
        {1, "37.导入图片默认为网页格式浏览", K::Flag, 1111},
        {1, "38.搜索不到时自动进行网络搜索", K::Flag, 1112, 0, 1, true},
        {1, "38.1、目录树项间距(20~50)", K::Byte, 1133, 20, 50},
        {2, "40.保存文件时同时备份", K::Flag, 696},
        {2, "41.备份文件保存的路径：", K::Line, 17},
        {2, "42.文档内容改变时不弹出提示框,直接保存", K::Flag, 707},
        {2, "43.搜索选项默认为全文搜索", K::Flag, 1056},
        {2, "44.文本格式存成纯文本", K::Flag, 708},
        {2, "45.导入Word文档时不建立全文搜索索引", K::Flag, 714},
        {2, "46.导入的网页取文件名为目录名", K::Flag, 731},
        {2, "48.默认打开、保存路径", K::Text, 32, 0, 255},
        {2, "49.新建目录为空白", K::Flag, 717},
        {2, "50.启动时视频默认在主窗体播放", K::Flag, 1018},
        {2, "52.word、excel文档不显示工具栏", K::Flag, 1043},
        {2, "53.导入文本文档取第一行为标题", K::Flag, 715},
        {2, "54.悬浮窗中的新建目录粘贴为网页格式", K::Flag, 730, 0, 1, true},
        {2, "56.未阅读的目录自动收起", K::Flag, 737},
        {2, "57.网页外部编辑器", K::Line, kWebEditorLine},
        {2, "58.浏览模式时word.excel仍可编辑", K::Flag, 1094},
        {2, "59.网页图片鼠标滚轮进行放大缩小", K::Flag, 1131},
        {2, "60.生成目录链接加编号", K::Flag, settings::SoftwareSettings::kNumberedLinkPages},
        {2, "61.生成目录链接不同级加空格", K::Flag, 1124},
        {2, "62.自动保存间隔(分钟，0为不自动保存)", K::Byte, 1125, 0, 255},
        {2, "62.1、点击目录重取内容", K::Flag, 1134},
        // -1 full screen, -2 to -6 window styles.
        {kPageTurningTab, "100.翻页图片宽度", K::Int32, 1044, -6, 4000},
        {kPageTurningTab, "101.翻页图片高度", K::Int32, 1048, 0, 4000},
        {kPageTurningTab, "102.翻页图片不进行缩放", K::Flag, 1093},
        {kPageTurningTab, "103.自动翻页初始间隔时间", K::Int32, 1052, 0, 120},
        {kPageTurningTab, "104.不显示窗体边框", K::Flag, 1097},
        {kPageTurningTab, "105、不显示翻页跳转框", K::Flag, 1121},
        {kPageTurningTab, "110.文本上边距", K::Byte, 1101, 0, 255},
        {kPageTurningTab, "111.文本下边距", K::Byte, 1102, 0, 255},
        {kPageTurningTab, "112.文本左边距", K::Byte, 1099, 0, 255},
        {kPageTurningTab, "113.文本右边距", K::Byte, 1100, 0, 255},
        {kPageTurningTab, "114.左页调整量", K::Byte, 1106, 0, 255},
        {kPageTurningTab, "115.右页调整量", K::Byte, 1103, 0, 255},
        {kPageTurningTab, "116、显示目录名的下边距", K::Byte, 1104, 0, 255},
        {kPageTurningTab, "120.文本左背景图片", K::Picture, 0},
        {kPageTurningTab, "121.文本右背景图片", K::Picture, 1},
        {kPageTurningTab, "122.文本整页背景图片", K::Picture, 2},
        {kPageTurningTab, "130.文本背景图片缩放适应界面", K::Flag, 1105},
        {kPageTurningTab, "131.启用回车左翻页，空格右翻页快捷键", K::Flag, 1136},
    };

    setWindowTitle(QStringLiteral("软件设置"));
    // Collects one form per tab so that an option's tab number picks its page directly.
    auto* tabs = new QTabWidget(this);
    std::vector<QFormLayout*> forms;
    for (const char* name : kTabs) {
        auto* page = new QWidget;
        forms.push_back(new QFormLayout(page));
        tabs->addTab(page, QString::fromUtf8(name));
    }
    for (const Option& o : kOptions) {
        QWidget* w = nullptr;
        const QString caption = QString::fromUtf8(o.caption);
        // o.tab must be below the number of kTabs (8), because forms holds exactly one entry per
        // tab.
        QFormLayout& form = *forms[static_cast<std::size_t>(o.tab)];
        switch (o.kind) {
            case Kind::Flag:
                w = new QCheckBox(caption);
                form.addRow(w);
                break;
            case Kind::Colour: {
                auto* b = new QPushButton;
                // The colour dialog opens on the value held in the button's "bgr" property. A
                // cancelled dialog returns an invalid colour and changes nothing. A chosen colour
                // goes through settings::rgb and then setColour(), which finds this button again
                // by its caption.
                connect(b, &QPushButton::clicked, this, [this, b, caption] {
                    const QColor c =
                        QColorDialog::getColor(fromBgr(b->property("bgr").toUInt()), this, caption);
                    if (c.isValid())
                        setColour(caption, settings::rgb(static_cast<std::uint8_t>(c.red()),
                                                         static_cast<std::uint8_t>(c.green()),
                                                         static_cast<std::uint8_t>(c.blue())));
                });
                w = b;
                form.addRow(caption, w);
                break;
            }
            case Kind::Byte:
            case Kind::Int32: {
                auto* s = new QSpinBox;
                // For Kind::Byte the table keeps hi at 255 or less, so the value store() casts to
                // one byte fits.
                s->setRange(o.lo, o.hi);
                w = s;
                form.addRow(caption, w);
                break;
            }
            case Kind::Choice: {
                auto* c = new QComboBox;
                for (const char* choice : o.choices) c->addItem(QString::fromUtf8(choice));
                w = c;
                form.addRow(caption, w);
                break;
            }
            case Kind::Text:
            case Kind::Line: {
                auto* e = new QLineEdit;
                // Limits typing to hi characters. store() also cuts the encoded text to hi bytes,
                // because a character may take more than one byte.
                if (o.kind == Kind::Text) e->setMaxLength(o.hi);
                w = e;
                form.addRow(caption, w);
                break;
            }
            // The row holds the path edit plus "选择" and "清除". Only the line edit is registered as
            // the field, so field() and load()/store() see the path text.
            case Kind::Picture: {
                auto* row = new QWidget;
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                auto* e = new QLineEdit;
                auto* choose = new QPushButton(QStringLiteral("选择"));
                auto* clear = new QPushButton(QStringLiteral("清除"));
                line->addWidget(e, 1);
                line->addWidget(choose);
                line->addWidget(clear);
                connect(choose, &QPushButton::clicked, this, [this, e, caption] {
                    // With chooseFile unset, the button does nothing.
                    if (!chooseFile) return;
                    const fs::path f = chooseFile(
                        caption, QStringLiteral("图片(*.jpg *.jpeg *.bmp *.gif *.png)"), false);
                    if (!f.empty()) e->setText(QString::fromStdString(f.string()));
                });
                // An emptied path makes storePicture() remove the role's copy on store().
                connect(clear, &QPushButton::clicked, e, &QLineEdit::clear);
                w = e;
                form.addRow(caption, row);
                break;
            }
        }
        w->setObjectName(caption);
        // Pairs the option with its widget. load() and store() cast the widget back by option
        // kind, so the cast must match the case that created it.
        fields_.push_back({&o, w});
    }
    // Web effects: the transition and where it is used.
    effect_ = new QComboBox;
    for (const char* e : kEffects) effect_->addItem(QString::fromUtf8(e));
    effectPictures_ = new QCheckBox(QStringLiteral("对图片进行效果显示"));
    effectPages_ = new QCheckBox(QStringLiteral("对网页进行效果显示"));
    // forms[3] is the "网页效果" tab. load() sets the combo index from the effect number and store()
    // writes it back to offset 996.
    forms[3]->addRow(QStringLiteral("效果"), effect_);
    forms[3]->addRow(effectPictures_);
    forms[3]->addRow(effectPages_);
    // The web template.
    auto* importButton = new QPushButton(QStringLiteral("导入模板"));
    auto* clearButton = new QPushButton(QStringLiteral("清除模板"));
    // importTemplate's result is dropped here. A page without a marker is reported to the user
    // inside importTemplate.
    connect(importButton, &QPushButton::clicked, this, [this] {
        if (!chooseFile) return;
        const fs::path page = chooseFile(QStringLiteral("选择网页模板"),
                                         QStringLiteral("网页模板(*.htm *.html)"), false);
        if (!page.empty()) (void)importTemplate(page);
    });
    connect(clearButton, &QPushButton::clicked, this, &SoftwareSettingsDialog::clearTemplate);
    auto* everywhere = new QPushButton(QStringLiteral("全部目录调用模板"));
    everywhere->setObjectName(QStringLiteral("useTemplateEverywhere"));
    connect(everywhere, &QPushButton::clicked, this, [this] {
        // With no callback set, the button does nothing.
        if (useTemplateEverywhere) (void)useTemplateEverywhere();
    });
    // forms[4] is the "网页模板" tab.
    forms[4]->addRow(importButton);
    forms[4]->addRow(clearButton);
    forms[4]->addRow(everywhere);
    // HTML snippets of exported pages.
    for (const char* caption :
         {"增加网页BODY头html代码", "增加网页BODY尾html代码", "增加网页HEAD间html代码(如关键字)"}) {
        // Snippet i is stored in "inifile/htmlset" + (i + 1), so the HEAD snippet, third in this
        // list, lives in "htmlset3".
        auto* memo = new QPlainTextEdit;
        forms[5]->addRow(new QLabel(QString::fromUtf8(caption)));
        forms[5]->addRow(memo);
        snippets_.push_back(memo);
    }
    about_ = new QPlainTextEdit;
    forms[7]->addRow(new QLabel(QStringLiteral("软件信息，一行一项；含 http:// 的行显示为链接")));
    forms[7]->addRow(about_);
    // The interface-file tabs are added to the same tab widget. load() and store() pass on to it,
    // so its values are read and written together with this dialog's.
    interfaceFiles_ = new InterfaceFilesTabs(settings_, folder_, prompter_, chooseFile, *tabs);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* exportButton =
        buttons->addButton(QStringLiteral("另存为设置"), QDialogButtonBox::ActionRole);
    auto* importSet = buttons->addButton(QStringLiteral("导入设置"), QDialogButtonBox::ActionRole);
    // Connects to the accept() override, so OK stores and saves before the dialog closes, while
    // Cancel leaves the record untouched.
    connect(buttons, &QDialogButtonBox::accepted, this, &SoftwareSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const QString filter = QStringLiteral("设置文件(*.set)");
    connect(exportButton, &QPushButton::clicked, this, [this, filter] {
        if (!chooseFile) return;
        const fs::path f = chooseFile(QStringLiteral("设置另存为"), filter, true);
        // Export result ignored; it runs store() and packs the current state.
        if (!f.empty()) (void)exportTo(f);
    });
    connect(importSet, &QPushButton::clicked, this, [this, filter] {
        if (!chooseFile) return;
        const fs::path f = chooseFile(QStringLiteral("导入设置文件"), filter, false);
        // Import result ignored. A malformed file is reported by importFrom itself.
        if (!f.empty()) (void)importFrom(f);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    load();
}

// Linear search by caption prefix, where the first match wins and a missing prefix gives null. For
// example, "12." returns the "12.不显示目录" checkbox, not the later "12." flags.
QWidget* SoftwareSettingsDialog::field(const QString& captionStart) const {
    for (const Field& f : fields_)
        if (QString::fromUtf8(f.option->caption).startsWith(captionStart)) return f.widget;
    return nullptr;
}

// The colour lives in the button's dynamic "bgr" property, which store() reads back. The style
// sheet only shows it. A caption that does not lead to a push button is ignored.
void SoftwareSettingsDialog::setColour(const QString& captionStart, std::uint32_t bgr) {
    auto* b = qobject_cast<QPushButton*>(field(captionStart));
    if (!b) return;
    b->setProperty("bgr", bgr);
    b->setStyleSheet(QStringLiteral("background: %1;").arg(fromBgr(bgr).name()));
}

// Fills every widget from the record, the line file or the side folder, then the effect, snippet
// and about widgets, then the interface tabs.
void SoftwareSettingsDialog::load() {
    auto& bytes = settings_.bytes();
    for (const Field& f : fields_) {
        const Option& o = *f.option;
        switch (o.kind) {
            case Kind::Flag:
                // zeroIsOn options show checked when their byte is 0. Any other value counts as
                // off for them, and as on for the rest.
                static_cast<QCheckBox*>(f.widget)->setChecked(o.zeroIsOn ? bytes[o.offset] == 0
                                                                         : bytes[o.offset] != 0);
                break;
            case Kind::Colour:
                // Colours are four little-endian bytes at the option's offset.
                setColour(QString::fromUtf8(o.caption), readLE<std::uint32_t>(bytes, o.offset));
                break;
            case Kind::Byte:
                static_cast<QSpinBox*>(f.widget)->setValue(bytes[o.offset]);
                break;
            case Kind::Int32:
                static_cast<QSpinBox*>(f.widget)->setValue(readLE<std::int32_t>(bytes, o.offset));
                break;
            case Kind::Choice:
                // Clamps the stored byte to the last choice. A byte of 7 with hi 2 selects index
                // 2.
                static_cast<QComboBox*>(f.widget)->setCurrentIndex(
                    std::min<int>(bytes[o.offset], o.hi));
                break;
            case Kind::Text:
                // The ShortString spans hi + 1 bytes, so "2.默认文本文档字体" reads 51 bytes starting at
                // 288.
                static_cast<QLineEdit*>(f.widget)->setText(fromGbk(text::readShortString(
                    std::span(bytes).subspan(o.offset, static_cast<std::size_t>(o.hi) + 1),
                    static_cast<std::size_t>(o.hi))));
                break;
            case Kind::Line:
                // Reads line o.offset of "qzdinipz", where the offset is a line number and not a
                // record position.
                static_cast<QLineEdit*>(f.widget)->setText(
                    fromGbk(text::lineListOperation(lineFile(), "", text::LineListOp::Read,
                                                    static_cast<int>(o.offset))
                                .result));
                break;
            case Kind::Picture:
                // Shows the side folder copy's path. storePicture() compares against that same
                // path to detect an unchanged field.
                static_cast<QLineEdit*>(f.widget)->setText(QString::fromStdString(
                    pictureCopy(sideFolder(), kPictureRoles[o.offset]).string()));
                break;
        }
    }
    const std::uint32_t number = settings_.effectNumber();
    // Starts at the last choice ("随机效果", 50), so a number missing from kEffectNumbers, such as 99,
    // shows as random. The loop then moves to the matching entry.
    effect_->setCurrentIndex(static_cast<int>(std::size(kEffectNumbers)) - 1);
    for (std::size_t i = 0; i < std::size(kEffectNumbers); ++i)
        if (static_cast<std::uint32_t>(kEffectNumbers[i]) == number)
            effect_->setCurrentIndex(static_cast<int>(i));
    // Bit 0 of the switch is pictures and bit 1 is pages. store() writes the same bits to byte
    // 995.
    effectPictures_->setChecked((settings_.effectSwitch() & 1) != 0);
    effectPages_->setChecked((settings_.effectSwitch() & 2) != 0);
    // A missing snippet file reads as empty. Reads are limited by the 1 << 20 argument.
    for (std::size_t i = 0; i < snippets_.size(); ++i)
        snippets_[i]->setPlainText(fromGbk(
            text::readWholeFile(folder_ / "inifile" / ("htmlset" + std::to_string(i + 1)), 1 << 20)
                .value_or("")));
    about_->setPlainText(
        fromGbk(text::readWholeFile(sideFolder() / "about.dat", 1 << 20).value_or("")));
    interfaceFiles_->load();
}

// Writes widgets back into the in-memory record and the side files. Saving the record file is left
// to accept() and exportTo().
void SoftwareSettingsDialog::store() {
    auto& bytes = settings_.bytes();
    for (const Field& f : fields_) {
        const Option& o = *f.option;
        switch (o.kind) {
            case Kind::Flag: {
                const bool on = static_cast<QCheckBox*>(f.widget)->isChecked();
                // Always writes 0 or 1, inverted for zeroIsOn options.
                bytes[o.offset] = (o.zeroIsOn ? !on : on) ? 1 : 0;
                break;
            }
            case Kind::Colour:
                writeLE<std::uint32_t>(bytes, o.offset, f.widget->property("bgr").toUInt());
                break;
            case Kind::Byte:
                // The spin range set from lo..hi keeps the value within one byte.
                bytes[o.offset] =
                    static_cast<std::uint8_t>(static_cast<QSpinBox*>(f.widget)->value());
                break;
            case Kind::Int32:
                writeLE<std::int32_t>(bytes, o.offset, static_cast<QSpinBox*>(f.widget)->value());
                break;
            case Kind::Choice:
                bytes[o.offset] =
                    static_cast<std::uint8_t>(static_cast<QComboBox*>(f.widget)->currentIndex());
                break;
            case Kind::Text:
                // The encoded text is cut to hi bytes so that it fits the hi + 1 span after the
                // length byte.
                text::writeShortString(
                    std::span(bytes).subspan(o.offset, static_cast<std::size_t>(o.hi) + 1),
                    static_cast<std::size_t>(o.hi),
                    text::cutToBytes(toGbkStandIn(static_cast<QLineEdit*>(f.widget)->text()),
                                     static_cast<std::size_t>(o.hi)));
                break;
            case Kind::Line:
                (void)text::lineListOperation(
                    lineFile(), toGbkStandIn(static_cast<QLineEdit*>(f.widget)->text().trimmed()),
                    text::LineListOp::Replace, static_cast<int>(o.offset));
                break;
            case Kind::Picture:
                // Picture fields pass through storePicture, which copies or removes files in the
                // side folder.
                storePicture(kPictureRoles[o.offset],
                             static_cast<QLineEdit*>(f.widget)->text().trimmed());
                break;
        }
    }
    // load() always sets an index, so currentIndex() stays within kEffectNumbers. The number is
    // stored as 4 little-endian bytes at 996, and the two checkboxes are stored as bits in byte
    // 995.
    writeLE<std::uint32_t>(bytes, 996,
                           static_cast<std::uint32_t>(
                               kEffectNumbers[static_cast<std::size_t>(effect_->currentIndex())]));
    bytes[995] = static_cast<std::uint8_t>((effectPictures_->isChecked() ? 1 : 0) |
                                           (effectPages_->isChecked() ? 2 : 0));
    std::error_code ec;
    fs::create_directories(folder_ / "inifile", ec);
    // The old file is removed first, so a blank or whitespace-only snippet leaves no file behind.
    for (std::size_t i = 0; i < snippets_.size(); ++i) {
        const fs::path f = folder_ / "inifile" / ("htmlset" + std::to_string(i + 1));
        fs::remove(f, ec);
        const QString text = snippets_[i]->toPlainText();
        if (!text.trimmed().isEmpty()) (void)text::writeFileAtomically(f, toGbkStandIn(text));
    }
    // The side folder may not exist yet when about.dat is written.
    fs::create_directories(sideFolder(), ec);
    (void)text::writeFileAtomically(sideFolder() / "about.dat",
                                    toGbkStandIn(about_->toPlainText()));
    interfaceFiles_->store();
}

// Brings the role's copy in the side folder in line with the chosen path: unchanged, replaced by a
// new copy, or removed when the path is empty.
void SoftwareSettingsDialog::storePicture(const char* role, const QString& chosen) {
    const fs::path before = pictureCopy(sideFolder(), role);
    const fs::path from = chosen.toStdString();
    // load() put the copy's own path in the field, so an untouched field returns here without
    // copying a file onto itself.
    if (!before.empty() && from == before) return;  // unchanged
    std::error_code ec;
    fs::create_directories(sideFolder(), ec);
    // The copy is made beside and put in place, so that a picture that
    // cannot be read leaves the one there.
    if (!chosen.isEmpty()) {
        // A path that is not a regular file leaves any existing copy as it is.
        if (!fs::is_regular_file(from, ec)) return;
        // The copy takes the role name and the source's extension, so "bg.png" chosen for
        // leftbkimg becomes "leftbkimg.png".
        const fs::path copy = sideFolder() / (std::string(role) + from.extension().string());
        const fs::path partial = sideFolder() / ("partial-" + std::string(role));
        // "partial-" plus the role has a different stem, so pictureCopy() never takes the
        // half-written file for the role's copy.
        fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
        if (ec) return;
        // An old copy under another extension is removed so that only one file per role remains. A
        // copy with the same name is replaced by the rename.
        if (!before.empty() && before != copy) fs::remove(before, ec);
        fs::rename(partial, copy, ec);
        return;
    }
    // An empty path clears the role.
    if (!before.empty()) fs::remove(before, ec);
}

// store() must run before save(), and applied is emitted only after the record file is written.
void SoftwareSettingsDialog::accept() {
    store();
    (void)settings_.save(folder_ / "qzwsini1.ini", true);
    emit applied();
    QDialog::accept();
}

bool SoftwareSettingsDialog::importTemplate(const fs::path& page) {
    // Reads at most 16 << 20. An unreadable page reads as empty and fails the marker test.
    const std::string html = text::readWholeFile(page, 16 << 20).value_or("");
    const char* marker = "网页模板正文内容";
    // The marker is looked for both as GBK bytes and as UTF-8, with "qzebookhtm" also accepted.
    if (!text::contains(html, text::utf8ToGbk(marker).text) && !text::contains(html, marker) &&
        !text::contains(html, "qzebookhtm")) {
        prompter_.message("网页模板格式不对!!!必须包含\"网页模板正文内容\"或\"qzebookhtm\"字样");
        return false;
    }
    // Clears the previous template first, so files left in its "htmlmodel.files" folder do not mix
    // with the new ones.
    clearTemplate();
    std::error_code ec;
    fs::copy_file(page, folder_ / "htmlmodel.htm", fs::copy_options::overwrite_existing, ec);
    // Takes the page's sibling folder "<stem>.files" or "<stem>_files", whichever is found first.
    // For "a.htm" that means "a.files", then "a_files".
    for (const char* suffix : {".files", "_files"}) {
        const fs::path side = page.parent_path() / (page.stem().string() + suffix);
        if (fs::is_directory(side, ec)) {
            fs::copy(side, folder_ / "htmlmodel.files", fs::copy_options::recursive, ec);
            break;
        }
    }
    // The result is the state of ec after the last filesystem call made above.
    return !ec;
}

// Missing files are not an error, because ec absorbs them.
void SoftwareSettingsDialog::clearTemplate() {
    std::error_code ec;
    fs::remove(folder_ / "htmlmodel.htm", ec);
    fs::remove_all(folder_ / "htmlmodel.files", ec);
}

namespace {
// The three files a settings export carries inside the side folder.
constexpr const char* kCarried[] = {"qzwsini1.ini", "exesofticon.ico", "qzdinipz"};
}  // namespace

// Saves the current widget state first, so the pack carries what the dialog shows.
bool SoftwareSettingsDialog::exportTo(const fs::path& file) {
    store();
    (void)settings_.save(folder_ / "qzwsini1.ini", false);
    std::error_code ec;
    const fs::path main = folder_ / "qzdinid";
    // Creates an empty "qzdinid" when there is none, so the pack always has a main file to go with
    // the side folder.
    if (!fs::exists(main, ec)) (void)text::writeFileAtomically(main, "");
    fs::create_directories(sideFolder(), ec);
    // The carried files go into the side folder only for the packing and are removed again
    // afterwards.
    for (const char* name : kCarried)
        if (fs::exists(folder_ / name, ec))
            fs::copy_file(folder_ / name, sideFolder() / name, fs::copy_options::overwrite_existing,
                          ec);
    // Removes the old target so that opening it ReadWrite starts from nothing.
    fs::remove(file, ec);
    bool ok = false;
    if (auto out = store::DataFile::open(file, store::DataFile::Mode::ReadWrite))
        ok = store::writePackedFolder(*out, main, sideFolder()).ok();
    // Runs whether or not packing succeeded.
    for (const char* name : kCarried) fs::remove(sideFolder() / name, ec);
    return ok;
}

// Fails quietly on an unopenable file. It reports a message when the content is not a settings
// pack.
bool SoftwareSettingsDialog::importFrom(const fs::path& file) {
    auto in = store::DataFile::open(file, store::DataFile::Mode::Read);
    if (!in) return false;
    std::error_code ec;
    const fs::path scratch = folder_ / "set-import";
    // Clears leftovers of an earlier import.
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    // Names are confined to the scratch folder by the unpacking.
    auto unpacked = store::readPackedFolder(*in, 0, in->size(), scratch, 64 << 20);
    const fs::path side = scratch / "qzdinid.files";
    // A pack without "qzdinid.files" is rejected and the scratch folder removed.
    if (!unpacked || !fs::is_directory(side, ec)) {
        fs::remove_all(scratch, ec);
        prompter_.message("文件格式错误！");
        return false;
    }
    // Program paths come over only when the user agrees to each by name.
    const fs::path lines = side / "qzdinipz";
    // Compares the pack's external web editor line with the current one. If they differ and the
    // user does not answer Yes, the pack's line is overwritten with the current one before the
    // file is copied in.
    if (fs::exists(lines, ec)) {
        const std::string theirs =
            text::lineListOperation(lines, "", text::LineListOp::Read, kWebEditorLine).result;
        const std::string mine =
            text::lineListOperation(lineFile(), "", text::LineListOp::Read, kWebEditorLine).result;
        if (!theirs.empty() && theirs != mine &&
            prompter_.ask(
                "导入的设置要使用外部程序：" + text::gbkToUtf8Lossy(theirs) + "\n是否使用该程序?",
                Buttons::YesNo) != Answer::Yes)
            (void)text::lineListOperation(lines, mine, text::LineListOp::Replace, kWebEditorLine);
    }
    // Carried files go to the program folder and are removed from the unpacked side folder, so
    // they do not end up inside the new side folder.
    for (const char* name : kCarried)
        if (fs::exists(side / name, ec)) {
            fs::copy_file(side / name, folder_ / name, fs::copy_options::overwrite_existing, ec);
            fs::remove(side / name, ec);
        }
    // The current side folder, with its pictures and about.dat, is replaced as a whole by the
    // pack's.
    fs::remove_all(sideFolder(), ec);
    fs::rename(side, sideFolder(), ec);
    if (fs::exists(scratch / "qzdinid", ec))
        fs::copy_file(scratch / "qzdinid", folder_ / "qzdinid",
                      fs::copy_options::overwrite_existing, ec);
    fs::remove_all(scratch, ec);
    // The help path of the record may name a program too: the user's own stays.
    const settings::SoftwareSettings before = settings_;
    // Reloads from "qzwsini1.ini", which is the pack's copy if it carried one.
    settings_ =
        settings::SoftwareSettings::load(folder_ / "qzwsini1.ini", settings::kSettingsVersion);
    // Restores the 256-byte help path from the record held before import.
    std::copy_n(before.bytes().begin() + kHelpPath, kHelpPathBytes,
                settings_.bytes().begin() + kHelpPath);
    // Refreshes the widgets from the new record and files, then saves with the restored help path.
    load();
    (void)settings_.save(folder_ / "qzwsini1.ini", true);
    emit applied();
    return true;
}

}  // namespace qz::app
