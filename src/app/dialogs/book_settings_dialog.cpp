/*
 * Edits the open Book's settings through seven tabs: widget values are read from the settings
 * bytes, the header bytes and the session folder's files, and written back to them. Each
 * byte-backed check box records its offset in flags_ when it is made, so load() and accept() walk
 * the same list in opposite directions. The constructor builds every tab before it takes the
 * Book's about and e-book information into the session, then calls load(). accept() writes all
 * fields back, marks the Book's state and emits applied. Side buttons (e-book info, about
 * pictures, upgrade volumes, export and import) act at once on session files, and do nothing when
 * the chooseFile callable is unset.
 */
#include "app/dialogs/book_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include "app/gbk_text.h"
#include "book/book_settings_files.h"
#include "common/byte_io.h"
#include "common/prompter.h"
#include "format/password_field.h"
#include "pages/rtf/rtf_reader.h"
#include "text/atomic_file.h"
#include "text/ini_file.h"

namespace qz::app {
namespace fs = std::filesystem;
using store::BookIcon;
using store::BookMenu;
using store::Screen;

namespace {

// Captions indexed in the same order as the hidden-menu flags; permissionTab and load() rely on
// index i meaning the same menu in both.
constexpr const char* kMenuCaptions[store::kBookMenuCount] = {
    "文件",         "生成可执行文件", "密码修改", "设置", "打印",     "帮助",
    "软件信息",     "文书助手",       "新建",     "打开", "保存",     "另存为",
    "导成文本文件", "添加Qz文件",     "重新打开", "注释", "读书笔记", "下一页"};
// Captions for the icon check boxes; index i is turned into a BookIcon to find its settings byte.
constexpr const char* kIconCaptions[store::kBookIconCount] = {
    "前进、后退", "目录关、开", "主页", "查找",     "书签",
    "打印图标",   "选项图标",   "关于", "音乐图标", "上、下一页"};
// INI keys in section "wsabout", paired by index with kAboutCaptions and with the about_ line
// edits.
constexpr const char* kAboutKeys[5] = {"bookname", "markname", "telqq", "web", "copyright"};
constexpr const char* kAboutCaptions[5] = {"书名：", "作者：", "联系：", "主站：", "版权："};

// Converts a field's text to the GBK bytes the Book stores; every text written back into the Book
// goes through here.
std::string gbkOf(const QString& s) {
    return toGbkStandIn(s);
}

// Plain text as the rich text the about box shows.
std::string plainRtf(const std::string& gbk) {
    // Starts the RTF with code page 936 so that the escaped high bytes are read as GBK when the
    // memo is read back.
    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0 ";
    for (unsigned char c : gbk) {
        // Backslash and braces are RTF control characters, so each gets a backslash in front: "{"
        // becomes "\{".
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            // Each newline becomes a paragraph mark; carriage returns are dropped, so "a\r\nb"
            // gives "a\par\nb".
            out += "\\par\n";
        } else if (c == '\r') {
        } else if (c >= 0x80) {
            // Bytes at 0x80 or above are written as \'hh in lower-case hex, so the byte 0xB0
            // becomes \'b0 and the output stays 7-bit.
            static const char* hex = "0123456789abcdef";
            out += "\\'";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "}";
}

// A spin box whose value is set after the range, so a value outside [lo, hi] is clamped into it.
QSpinBox* spin(int lo, int hi, int value) {
    auto* s = new QSpinBox;
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

}  // namespace

BookSettingsDialog::BookSettingsDialog(store::OpenBook& book, Prompter& prompter, QWidget* parent)
    : QDialog(parent), book_(book), prompter_(prompter) {
    setWindowTitle(QStringLiteral("设置"));
    auto* tabs = new QTabWidget(this);
    tabs->addTab(basicTab(), QStringLiteral("基本信息"));
    tabs->addTab(openTab(), QStringLiteral("打开方式设置"));
    tabs->addTab(permissionTab(), QStringLiteral("权限设置"));
    tabs->addTab(screenTab(), QStringLiteral("封面设计"));
    tabs->addTab(aboutTab(), QStringLiteral("关于"));
    tabs->addTab(ebookTab(), QStringLiteral("E书信息"));
    tabs->addTab(upgradeTab(), QStringLiteral("文书升级"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* exportButton = buttons->addButton(QStringLiteral("导出"), QDialogButtonBox::ActionRole);
    auto* importButton = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &BookSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The same filter serves export and import; an empty path from the chooser means the user
    // cancelled, and nothing happens.
    const QString filter = QStringLiteral("文书设置信息(*.set4)");
    connect(exportButton, &QPushButton::clicked, this, [this, filter] {
        if (!chooseFile) return;
        const fs::path f = chooseFile(QStringLiteral("保存文书设置信息"), filter, true);
        if (!f.empty()) (void)exportTo(f);
    });
    connect(importButton, &QPushButton::clicked, this, [this, filter] {
        if (!chooseFile) return;
        const fs::path f = chooseFile(QStringLiteral("导入文书设置信息"), filter, false);
        if (!f.empty()) (void)importFrom(f);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // The about and e-book information the Book carries, taken out of it
    // into the session where this window edits them.
    if (auto taken = book_.takeBookSettings(); !taken && !taken.error().shown)
        prompter_.message("文书的关于信息不能读出：" + taken.error().message);
    load();
}

// Registers the check box with its byte offset. zeroIsOn makes a 0 byte mean checked, and header
// picks the header block over the settings block; load() and accept() both read this record.
QCheckBox* BookSettingsDialog::flag(QWidget* parent, const char* caption, std::size_t offset,
                                    bool zeroIsOn, bool header) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    flags_.push_back({box, offset, zeroIsOn, header});
    return box;
}

// Finds the first registered flag whose caption begins with captionStart, or nullptr. Order
// matters: "6." matches "6.音乐不进行循环播放" before "6.1 …", since that one is registered first.
QCheckBox* BookSettingsDialog::option(const QString& captionStart) const {
    for (const Flag& f : flags_)
        if (f.box->text().startsWith(captionStart)) return f.box;
    return nullptr;
}

QWidget* BookSettingsDialog::basicTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    title_ = new QLineEdit(page);
    // The title and tip lengths are limited here only; accept() passes the text on unchanged to
    // setBookTitle.
    title_->setMaxLength(60);
    tip_ = new QLineEdit(page);
    tip_->setMaxLength(80);
    form->addRow(QStringLiteral("1.主窗口标题栏文字"), title_);
    form->addRow(QStringLiteral("2.文书提示信息"), tip_);
    // Each pair is a caption and its byte offset in the settings block; these are plain flags,
    // with 1 meaning checked.
    for (auto [caption, offset] : {std::pair{"3.启动时音乐或视频开", 304},
                                   {"4.播放背景音乐时显示进度条", 376},
                                   {"5.到有/无音乐目录音乐自动开/关", 552},
                                   {"6.音乐不进行循环播放", 553},
                                   {"6.1 音乐播放结束后，跳转到下一目录", 603}})
        form->addRow(flag(page, caption, static_cast<std::size_t>(offset)));
    contact_ = new QLineEdit(page);
    form->addRow(
        new QLabel(QStringLiteral("12.作者联系方式或广告宣传(在需要弹出输入密码时会显示)"), page));
    form->addRow(contact_);
    return page;
}

QWidget* BookSettingsDialog::openTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    // Places widgets two per row in registration order: the 1st goes to (0,0), the 2nd to (0,1),
    // the 3rd to (1,0).
    auto add = [&](QWidget* w) {
        grid->addWidget(w, row / 2, row % 2);
        ++row;
    };
    // Flags made with zeroIsOn show checked when their byte is 0, and accept() writes 0 for
    // checked.
    add(flag(page, "7.网页双击自滚动", 357, true));
    scrollSpeed_ = spin(1, 200, 25);
    auto* speed = new QWidget(page);
    auto* speedForm = new QFormLayout(speed);
    speedForm->addRow(QStringLiteral("滚动速度"), scrollSpeed_);
    add(speed);
    add(flag(page, "8.PDF文件不显示工具栏", 429, true));
    add(flag(page, "9.隐藏目录在新窗口中打开显示", 440));
    add(flag(page, "10.打开文书时目录隐藏", 375));
    add(flag(page, "11.普通打开方式不显示悬浮窗", 409));
    pictureFit_ = new QComboBox(page);
    for (const char* c : {"正常显示", "全部可视", "适合高度", "适合宽度"})
        pictureFit_->addItem(QString::fromUtf8(c));
    auto* fit = new QWidget(page);
    auto* fitForm = new QFormLayout(fit);
    fitForm->addRow(QStringLiteral("13.图片显示设置"), pictureFit_);
    add(fit);
    add(flag(page, "不显示图片操作图标", 512));
    add(flag(page, "16.文本格式显示字体缩放图标", 354, true));
    home_ = spin(1, 100000, 1);
    auto* home = new QWidget(page);
    auto* homeForm = new QFormLayout(home);
    homeForm->addRow(QStringLiteral("17.首页图标链接到第"), home_);
    add(home);
    openMode_ = new QComboBox(page);
    // The item data is the OpenMode value that accept() casts back; load() only chooses between
    // the two items by whether the mode is Browse.
    openMode_->addItem(QStringLiteral("普通模式打开"), 1);
    openMode_->addItem(QStringLiteral("浏览模式打开(另存为和生成可执行文件时有效)"), 3);
    auto* mode = new QWidget(page);
    auto* modeForm = new QFormLayout(mode);
    modeForm->addRow(QStringLiteral("20.文书打开方式"), openMode_);
    add(mode);
    // This is the only flag kept in the header bytes instead of the settings bytes.
    add(flag(page, "22.显示悬浮窗", 218, false, true));
    for (auto [caption, offset] :
         {std::pair{"23.不显示图标栏", 364},
          {"24.不显示设置选项", 372},
          {"25.启动时全屏显示", 480},
          {"26.内容为空时不显示", 556},
          {"27.E书创建桌面快捷方式(部分垃圾杀毒软件会误报生成桌面快捷方式)", 549},
          {"28.文件为多链接打包(打包整个网站要设该选项)", 373},
          {"29.不启动空格及回车快捷翻页", 578},
          {"30.启动电子书时全部目录展开", 595},
          {"33.不显示附件另存按钮", 601},
          {"34、目录框右键不显示导出菜单", 602},
          {"35、Office文档只允许Office软件打开", 604}})
        add(flag(page, caption, static_cast<std::size_t>(offset)));
    return page;
}

QWidget* BookSettingsDialog::permissionTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* menus = new QGroupBox(QStringLiteral("41.不显示的菜单设置"), page);
    auto* menuGrid = new QGridLayout(menus);
    // Both grids hold four boxes per row; the boxes are stored by index, so load() and accept()
    // can match them to hidden[i] and bookIconOffset(i).
    for (std::size_t i = 0; i < store::kBookMenuCount; ++i) {
        menus_[i] = new QCheckBox(QString::fromUtf8(kMenuCaptions[i]), menus);
        menuGrid->addWidget(menus_[i], static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    auto* icons = new QGroupBox(QStringLiteral("42.不显示图标设置"), page);
    auto* iconGrid = new QGridLayout(icons);
    for (std::size_t i = 0; i < store::kBookIconCount; ++i) {
        icons_[i] = new QCheckBox(QString::fromUtf8(kIconCaptions[i]), icons);
        iconGrid->addWidget(icons_[i], static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    layout->addWidget(menus);
    layout->addWidget(icons);
    layout->addStretch();
    return page;
}

QWidget* BookSettingsDialog::screenTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (Screen s : {Screen::Opening, Screen::Closing}) {
        const bool opening = s == Screen::Opening;
        auto* group =
            new QGroupBox(opening ? QStringLiteral("启动封面") : QStringLiteral("结束画面"), page);
        auto* form = new QFormLayout(group);
        // f refers to an element of the member array screens_, which lives as long as the dialog,
        // so the lambdas below can capture it by reference.
        ScreenFields& f = screens_[static_cast<std::size_t>(s)];
        f.none = new QRadioButton(QStringLiteral("不显示封面"), group);
        f.file = new QRadioButton(QStringLiteral("选择启动文件"), group);
        f.text = new QRadioButton(QStringLiteral("显示启动文字"), group);
        f.none->setChecked(true);
        f.path = new QLineEdit(group);
        f.words = new QPlainTextEdit(group);
        f.words->setMaximumHeight(60);
        auto* browse = new QPushButton(QStringLiteral("浏览"), group);
        // Browsing fills the path and selects the file choice, so that accept() stages the picked
        // file.
        connect(browse, &QPushButton::clicked, this, [this, &f] {
            if (!chooseFile) return;
            const fs::path p = chooseFile(
                QStringLiteral("选择文件"),
                QStringLiteral("图片及网页(*.jpg *.jpeg *.gif *.bmp *.htm *.html *.swf)"), false);
            if (p.empty()) return;
            f.path->setText(QString::fromStdString(p.string()));
            f.file->setChecked(true);
        });
        auto* show = new QPushButton(
            opening ? QStringLiteral("封面预览") : QStringLiteral("结尾预览"), group);
        // The preview uses the file only when the file choice is checked; text replaces it when
        // the text choice has non-blank words. With the file choice checked and an empty path,
        // file stays empty and the message is shown.
        connect(show, &QPushButton::clicked, this, [this, s, &f, opening] {
            fs::path file;
            if (f.file->isChecked()) file = f.path->text().toStdString();
            if (f.text->isChecked() && !f.words->toPlainText().trimmed().isEmpty()) {
                // Typed words are previewed from a file written into the session folder,
                // preview.txt or preview2.txt, in GBK.
                file = book_.session().folder() / (opening ? "preview.txt" : "preview2.txt");
                (void)text::writeFileAtomically(file, gbkOf(f.words->toPlainText()));
            }
            if (file.empty()) {
                prompter_.message(opening ? "必须先导入启动封面图片或设置显示文字!!"
                                          : "必须先导入结束图片或设置显示的文字!!");
                return;
            }
            if (preview) preview(s, file);
        });
        auto* choice = new QHBoxLayout;
        for (QWidget* w : std::initializer_list<QWidget*>{f.none, f.file, f.text, browse, show})
            choice->addWidget(w);
        form->addRow(choice);
        form->addRow(QStringLiteral("文件"), f.path);
        form->addRow(QStringLiteral("文字"), f.words);
        if (opening) {
            // The spin ranges match the clamps in load() and accept(), so a stored value outside
            // them is shown and saved clamped.
            openWait_ = spin(0, 60, 1);
            openAuto_ = spin(2, 60, 4);
            openWidth_ = spin(0, 4000, 0);
            openHeight_ = spin(0, 4000, 0);
            form->addRow(QStringLiteral("等待(秒)可点击进入"), openWait_);
            form->addRow(QStringLiteral("秒自动进入"), openAuto_);
            form->addRow(QStringLiteral("指定封面大小 宽"), openWidth_);
            form->addRow(QStringLiteral("高"), openHeight_);
        } else {
            closeWait_ = spin(0, 60, 3);
            closeWidth_ = spin(0, 4000, 0);
            closeHeight_ = spin(0, 4000, 0);
            form->addRow(QStringLiteral("等待(秒)关闭"), closeWait_);
            form->addRow(QStringLiteral("宽"), closeWidth_);
            form->addRow(QStringLiteral("高"), closeHeight_);
        }
        layout->addWidget(group);
    }
    layout->addWidget(new QLabel(QStringLiteral("封面只在浏览模式打开的可执行文件中显示"), page));
    return page;
}

QWidget* BookSettingsDialog::aboutTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // The about_ edits are indexed like kAboutKeys and kAboutCaptions.
    for (std::size_t i = 0; i < about_.size(); ++i) {
        about_[i] = new QLineEdit(page);
        form->addRow(QString::fromUtf8(kAboutCaptions[i]), about_[i]);
    }
    memo_ = new QPlainTextEdit(page);
    form->addRow(QStringLiteral("其它信息"), memo_);
    // Index 0 is the background picture and index 1 is the icon; which is also the index into
    // kAboutPictureKeys and aboutPictures_.
    for (int which : {0, 1}) {
        auto* shown = new QLineEdit(page);
        shown->setReadOnly(true);
        aboutPictures_[static_cast<std::size_t>(which)] = shown;
        auto* browse = new QPushButton(QStringLiteral("浏览"), page);
        auto* remove = new QPushButton(QStringLiteral("删除"), page);
        connect(browse, &QPushButton::clicked, this, [this, which] {
            if (!chooseFile) return;
            const QString filter = which == 0
                                       ? QStringLiteral(
                                             "All (*.jpg *.gif *.bmp);;JPEG图 (*.jpg);;GIF图 "
                                             "(*.gif);;BMP位图 (*.bmp *.BMP)")
                                       : QStringLiteral("All (*.jpg *.gif *.bmp *.ico)");
            const fs::path f = chooseFile(QStringLiteral("选择图片"), filter, false);
            if (!f.empty()) (void)chooseAboutPicture(which, f);
        });
        connect(remove, &QPushButton::clicked, this, [this, which] { clearAboutPicture(which); });
        auto* row = new QHBoxLayout;
        row->addWidget(shown);
        row->addWidget(browse);
        row->addWidget(remove);
        form->addRow(
            which == 0 ? QStringLiteral("背景图片(450×80)") : QStringLiteral("图标(32×32)"), row);
    }
    auto* exportButton = new QPushButton(QStringLiteral("导出"), page);
    auto* importButton = new QPushButton(QStringLiteral("导入"), page);
    const QString filter = QStringLiteral("关于信息(*.abt)");
    connect(exportButton, &QPushButton::clicked, this, [this, filter] {
        // Export is ignored while the book name (the first about field) is blank; exportAbout
        // checks the same again.
        if (about_[0]->text().trimmed().isEmpty() || !chooseFile) return;
        const fs::path f = chooseFile(QStringLiteral("保存关于信息"), filter, true);
        if (!f.empty()) (void)exportAbout(f);
    });
    connect(importButton, &QPushButton::clicked, this, [this, filter] {
        if (!chooseFile) return;
        const fs::path f = chooseFile(QStringLiteral("导入关于信息"), filter, false);
        if (!f.empty()) (void)importAbout(f);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(exportButton);
    row->addWidget(importButton);
    form->addRow(row);
    return page;
}

namespace {
constexpr const char* kAboutPictureKeys[2] = {"aboutpic1", "aboutpic2"};
}

// Stores the picture under its key in the session through setAboutPicture; on failure it shows the
// file name and returns false, otherwise it refreshes the shown names. which & 1 keeps the key
// index at 0 or 1.
bool BookSettingsDialog::chooseAboutPicture(int which, const fs::path& file) {
    const fs::path session = book_.session().folder();
    if (auto st = store::setAboutPicture(session, kAboutPictureKeys[which & 1], file); !st) {
        prompter_.message("图片不能使用：" + file.filename().string());
        return false;
    }
    showAboutPictures();
    return true;
}

void BookSettingsDialog::clearAboutPicture(int which) {
    store::clearAboutPicture(book_.session().folder(), kAboutPictureKeys[which & 1]);
    showAboutPictures();
}

// Shows only the file name of each stored picture, or nothing when none is set.
void BookSettingsDialog::showAboutPictures() {
    for (std::size_t i = 0; i < aboutPictures_.size(); ++i) {
        const auto picture = store::aboutPicture(book_.session().folder(), kAboutPictureKeys[i]);
        aboutPictures_[i]->setText(picture ? QString::fromStdString(picture->filename().string())
                                           : QString());
    }
}

QWidget* BookSettingsDialog::ebookTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    for (std::size_t i = 0; i < ebook_.size(); ++i) {
        ebook_[i] = new QLineEdit(page);
        // Each field's length limit and label come from the same kEbookFields entry, so field i
        // lines up with values[i].
        ebook_[i]->setMaxLength(static_cast<int>(store::kEbookFields[i].width));
        form->addRow(QString::fromUtf8(store::kEbookFields[i].label.data(),
                                       static_cast<qsizetype>(store::kEbookFields[i].label.size())),
                     ebook_[i]);
    }
    auto* confirm = new QPushButton(QStringLiteral("确定修改"), page);
    auto* exportButton = new QPushButton(QStringLiteral("导出"), page);
    auto* importButton = new QPushButton(QStringLiteral("导入"), page);
    connect(confirm, &QPushButton::clicked, this, [this] {
        if (confirmEbookInfo()) prompter_.message("设置成功!");
    });
    const QString filter = QStringLiteral("E书信息文件(*.eif)");
    connect(exportButton, &QPushButton::clicked, this, [this, filter] {
        // Nothing to export before the information was set.
        std::error_code ec;
        // Export is offered only once the e-book information file exists in the session.
        if (!fs::exists(store::ebookInfoFile(book_.session().folder()), ec) || !chooseFile) return;
        const fs::path f = chooseFile(QStringLiteral("保存E书信息文件"), filter, true);
        if (!f.empty()) (void)exportEbookInfo(f);
    });
    connect(importButton, &QPushButton::clicked, this, [this, filter] {
        if (!chooseFile) return;
        const fs::path f = chooseFile(QStringLiteral("E书信息文件"), filter, false);
        if (!f.empty()) (void)importEbookInfo(f);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(confirm);
    row->addWidget(exportButton);
    row->addWidget(importButton);
    form->addRow(row);
    return page;
}

void BookSettingsDialog::showEbookInfo(const store::EbookInfo& info) {
    for (std::size_t i = 0; i < ebook_.size(); ++i) ebook_[i]->setText(fromGbk(info.values[i]));
}

bool BookSettingsDialog::confirmEbookInfo() {
    store::EbookInfo info;
    for (std::size_t i = 0; i < ebook_.size(); ++i) info.set(i, gbkOf(ebook_[i]->text()));
    if (info.values[0].empty()) info.values[0] = "1.0.0.0";
    if (auto w = store::writeEbookInfo(book_.session().folder(), info); !w) {
        prompter_.message("E书信息不能保存：" + w.error().message);
        return false;
    }
    showEbookInfo(info);
    book_.state().mark();
    emit applied();
    return true;
}

bool BookSettingsDialog::exportEbookInfo(const fs::path& file) {
    return static_cast<bool>(store::exportEbookInfo(book_.session().folder(), file));
}

bool BookSettingsDialog::importEbookInfo(const fs::path& file) {
    auto info = store::importEbookInfo(book_.session().folder(), file);
    if (!info) {
        // A format error gets a fixed message, and any other error shows its own text; the fields
        // change only on success.
        prompter_.message(info.error().code == ErrorCode::Format ? "E书信息文件格式错误！"
                                                                 : info.error().message);
        return false;
    }
    showEbookInfo(*info);
    book_.state().mark();
    emit applied();
    return true;
}

QWidget* BookSettingsDialog::upgradeTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("主文件升级密码设置"), page);
    auto* form = new QFormLayout(group);
    upgrade_ = new QLineEdit(group);
    // Both passwords are limited to 15 characters in the field and pass through passwordGbk before
    // use.
    upgrade_->setMaxLength(15);
    upgrade_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("升级密码"), upgrade_);
    form->addRow(new QLabel(QStringLiteral("只读或浏览打开方式、升级密码不为空才支持文书升级\n"
                                           "升级密码为空不支持文书升级\n"
                                           "不修改请留空，已设置的密码只保存校验值"),
                            group));
    upgradeLevel_ = spin(1, 99, 1);
    form->addRow(QStringLiteral("升级文件为加载到(级目录)"), upgradeLevel_);
    layout->addWidget(group);
    auto* volumes = new QGroupBox(QStringLiteral("保存升级文件"), page);
    auto* volumeForm = new QFormLayout(volumes);
    mainFile_ = new QLineEdit(volumes);
    mainFile_->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("浏览"), volumes);
    connect(browse, &QPushButton::clicked, this, [this] {
        if (!chooseFile) return;
        const fs::path f = chooseFile(QStringLiteral("选择升级的主文件"),
                                      QStringLiteral("Qz格式升级主文件(*.exe *.EXE *)"), false);
        if (!f.empty()) (void)chooseUpgradeMain(f);
    });
    auto* mainRow = new QHBoxLayout;
    mainRow->addWidget(mainFile_);
    mainRow->addWidget(browse);
    volumeForm->addRow(QStringLiteral("选择支持文书升级的主文件"), mainRow);
    mainPassword_ = new QLineEdit(volumes);
    mainPassword_->setMaxLength(15);
    mainPassword_->setEchoMode(QLineEdit::Password);
    volumeForm->addRow(QStringLiteral("输入选择的主文件的升级密码："), mainPassword_);
    auto* make = new QPushButton(QStringLiteral("生成升级文件"), volumes);
    connect(make, &QPushButton::clicked, this, [this] { (void)makeUpgradeVolume(); });
    volumeForm->addRow(make);
    volumeResult_ = new QLineEdit(QStringLiteral("文件保存在"), volumes);
    volumeResult_->setReadOnly(true);
    volumeForm->addRow(volumeResult_);
    layout->addWidget(volumes);
    layout->addStretch();
    return page;
}

// checkUpgradeMain gives an error, an empty result, or a checked main file. Only an error is
// reported; an empty result leaves the previous choice as it was.
bool BookSettingsDialog::chooseUpgradeMain(const fs::path& main) {
    auto checked = store::checkUpgradeMain(main);
    if (!checked) {
        prompter_.message(checked.error().message);
        return false;
    }
    if (!*checked) return false;  // no Book in it: ignored
    upgradeMain_ = std::move(**checked);
    mainFile_->setText(QString::fromStdString(main.string()));
    return true;
}

bool BookSettingsDialog::makeUpgradeVolume() {
    if (!upgradeMain_) {
        prompter_.message("先选择升级的主文件！");
        return false;
    }
    // maySave, when set, can veto making the volume.
    if (maySave && !maySave()) return false;
    // The volume's name: the next free number, checked again now.
    if (auto again = store::checkUpgradeMain(upgradeMain_->main); again && *again)
        upgradeMain_ = std::move(**again);
    const Status st = store::saveUpgradeVolume(book_, *upgradeMain_,
                                               passwordGbk(mainPassword_->text().toStdString()),
                                               upgradeLevel_->value());
    if (!st) {
        // Format errors show their message. Any other failure is shown in the result line as
        // nothing to save.
        if (st.error().code == ErrorCode::Format) {
            prompter_.message(st.error().message);
        } else {
            volumeResult_->setText(QStringLiteral("没有数据可保存!"));
        }
        return false;
    }
    volumeResult_->setText(QStringLiteral("保存在：") +
                           QString::fromStdString(upgradeMain_->volume.string()));
    // The main file's password is cleared only after a successful save.
    mainPassword_->clear();
    return true;
}

fs::path BookSettingsDialog::bookSettingsFile() const {
    return store::bookSettingsFile(book_.session().folder());
}

void BookSettingsDialog::load() {
    // Reads bytes from the settings block and the header block by fixed offsets; each Flag picks
    // its block by its header field.
    const auto& b = book_.settings().bytes();
    const auto& h = book_.header().bytes();
    for (const Flag& f : flags_) {
        const std::uint8_t v = f.header ? h[f.offset] : b[f.offset];
        // A non-inverted flag shows checked only when its byte is exactly 1, so a byte of 2 shows
        // unchecked, and accept() then writes 0.
        f.box->setChecked(f.zeroIsOn ? v == 0 : v == 1);
    }
    const store::BookTitle t = store::bookTitle(book_.settings());
    title_->setText(fromGbk(t.title));
    tip_->setText(fromGbk(t.tip));
    contact_->setText(fromGbk(book_.notice()));
    // A 0 byte shows the default 25; other values are capped at 200.
    scrollSpeed_->setValue(b[358] == 0 ? 25 : std::min<int>(b[358], 200));
    // The reverse of the kFits table in accept(): byte 1 → item 1, 5 → 2, 6 → 3, and any other
    // byte → item 0.
    switch (b[481]) {
        case 1:
            pictureFit_->setCurrentIndex(1);
            break;
        case 5:
            pictureFit_->setCurrentIndex(2);
            break;
        case 6:
            pictureFit_->setCurrentIndex(3);
            break;
        default:
            pictureFit_->setCurrentIndex(0);
    }
    // Stored zero-based and shown one-based: a stored 4 shows 5, and a negative value shows 1.
    home_->setValue(std::max(readLE<std::int32_t>(b, 560), 0) + 1);
    openMode_->setCurrentIndex(book_.header().openMode() == store::OpenMode::Browse ? 1 : 0);
    const store::HiddenMenus hidden = store::hiddenMenus(book_.settings());
    for (std::size_t i = 0; i < menus_.size(); ++i) menus_[i]->setChecked(hidden[i]);
    for (std::size_t i = 0; i < icons_.size(); ++i)
        icons_[i]->setChecked(b[store::bookIconOffset(static_cast<BookIcon>(i))] != 0);
    // A stored 0 with a non-zero fallback shows the fallback; anything else is clamped. For
    // example, openWait 0 shows 1 and 75 shows 60, while width 0 stays 0 because its fallback is
    // 0.
    auto clampRead = [&](std::size_t at, int lo, int hi, int fallback) {
        const std::int32_t v = readLE<std::int32_t>(b, at);
        return v == 0 && fallback ? fallback : std::clamp<int>(v, lo, hi);
    };
    openWait_->setValue(clampRead(224, 0, 60, 1));
    openAuto_->setValue(clampRead(228, 2, 60, 4));
    openWidth_->setValue(clampRead(380, 0, 4000, 0));
    openHeight_->setValue(clampRead(384, 0, 4000, 0));
    closeWait_->setValue(clampRead(452, 0, 60, 3));
    closeWidth_->setValue(clampRead(444, 0, 4000, 0));
    closeHeight_->setValue(clampRead(448, 0, 4000, 0));
    // A 0 byte shows level 1.
    upgradeLevel_->setValue(std::max<int>(b[436], 1));
    const fs::path folder = store::screenFolder(book_.session().folder());
    for (Screen s : {Screen::Opening, Screen::Closing}) {
        ScreenFields& f = screens_[static_cast<std::size_t>(s)];
        // When nothing is staged for a screen, its radio buttons and fields keep what they already
        // show.
        const auto staged = store::stagedScreen(folder, s);
        if (!staged) continue;
        // A staged .txt file means the text choice; up to 1 MiB of its GBK text is loaded into the
        // words. Any other staged file is shown as the file choice.
        if (staged->extension() == ".txt") {
            f.text->setChecked(true);
            f.words->setPlainText(fromGbk(text::readWholeFile(*staged, 1 << 20).value_or("")));
        } else {
            f.file->setChecked(true);
            f.path->setText(QString::fromStdString(staged->string()));
        }
    }
    const fs::path ini = bookSettingsFile();
    for (std::size_t i = 0; i < about_.size(); ++i)
        about_[i]->setText(fromGbk(text::iniReadString(ini, "wsabout", kAboutKeys[i], "")));
    if (about_[4]->text().isEmpty()) about_[4]->setText(QStringLiteral("本电子书由 qzdoc 制作"));
    showAboutPictures();
    // The memo is stored as RTF in the about folder (up to 4 MiB read) and shown as its plain
    // text.
    const auto memo =
        text::readWholeFile(store::aboutFolder(book_.session().folder()) / "memotxt.rtf", 4 << 20);
    memo_->setPlainText(memo ? QString::fromStdU16String(pages::rtf::readRtfText(*memo))
                             : QString());
    showEbookInfo(
        store::readEbookInfo(book_.session().folder()).value_or(store::defaultEbookInfo()));
}

void BookSettingsDialog::accept() {
    auto& block = book_.settings();
    auto& b = block.bytes();
    auto& header = book_.header();
    for (const Flag& f : flags_) {
        // Each flag writes 0 or 1, inverted for zeroIsOn, into the block it was registered with.
        const std::uint8_t v = f.zeroIsOn ? !f.box->isChecked() : f.box->isChecked();
        (f.header ? header.bytes()[f.offset] : b[f.offset]) = v;
    }
    b[358] = static_cast<std::uint8_t>(std::clamp(scrollSpeed_->value(), 1, 200));
    // Maps the picture-fit item to its stored byte: items 0–3 give 0, 1, 5, 6.
    constexpr std::uint8_t kFits[] = {0, 1, 5, 6};
    b[481] = kFits[std::clamp(pictureFit_->currentIndex(), 0, 3)];
    // The home page is stored zero-based: a shown 5 is written as 4.
    writeLE<std::int32_t>(b, 560, std::max(home_->value() - 1, 0));
    writeLE<std::int32_t>(b, 224, std::clamp(openWait_->value(), 0, 60));
    writeLE<std::int32_t>(b, 228, std::clamp(openAuto_->value(), 2, 60));
    writeLE<std::int32_t>(b, 380, openWidth_->value());
    writeLE<std::int32_t>(b, 384, openHeight_->value());
    writeLE<std::int32_t>(b, 452, std::clamp(closeWait_->value(), 0, 60));
    writeLE<std::int32_t>(b, 444, closeWidth_->value());
    writeLE<std::int32_t>(b, 448, closeHeight_->value());
    // The byte is clamped to 1–255, while the spin box itself allows only 1–99.
    b[436] = static_cast<std::uint8_t>(std::clamp(upgradeLevel_->value(), 1, 255));
    store::setBookTitle(block, gbkOf(title_->text()), gbkOf(tip_->text()));
    const auto mode = static_cast<store::OpenMode>(openMode_->currentData().toInt());
    // The header's open mode is set only when it changes.
    if (header.openMode() != mode) header.setOpenMode(mode);
    book_.setNotice(gbkOf(contact_->text()));
    store::HiddenMenus hidden{};
    for (std::size_t i = 0; i < menus_.size(); ++i) hidden[i] = menus_[i]->isChecked();
    store::setHiddenMenus(block, hidden,
                          static_cast<std::uint8_t>(QRandomGenerator::global()->bounded(10, 110)));
    for (std::size_t i = 0; i < icons_.size(); ++i)
        b[store::bookIconOffset(static_cast<BookIcon>(i))] = icons_[i]->isChecked() ? 1 : 0;
    // A typed upgrade password replaces the kept one; only its verifier is
    // stored.
    if (!upgrade_->text().isEmpty())
        (void)store::setUpgradePassword(block, passwordGbk(upgrade_->text().toStdString()));

    // Stages each screen's choice. The file choice counts only with a non-blank path; otherwise
    // the text choice is used if it is checked; otherwise the choice is left at its default.
    const fs::path folder = store::screenFolder(book_.session().folder());
    for (Screen s : {Screen::Opening, Screen::Closing}) {
        const ScreenFields& f = screens_[static_cast<std::size_t>(s)];
        store::ScreenChoice choice;
        if (f.file->isChecked() && !f.path->text().trimmed().isEmpty()) {
            choice.kind = store::ScreenChoice::Kind::File;
            choice.file = f.path->text().trimmed().toStdString();
        } else if (f.text->isChecked()) {
            choice.kind = store::ScreenChoice::Kind::Text;
            choice.text = gbkOf(f.words->toPlainText());
        }
        if (auto st = store::stageScreen(folder, s, choice); !st)
            prompter_.message("封面文件不能使用：" + choice.file.filename().string());
        // The byte at 341 (opening) or 456 (closing) records the kind of the file actually staged,
        // or 0 when nothing is staged, whatever the staging call returned.
        const auto staged = store::stagedScreen(folder, s);
        const auto kind = staged ? store::screenKind(*staged) : std::nullopt;
        b[s == Screen::Opening ? 341 : 456] = kind.value_or(0);
    }

    const fs::path ini = bookSettingsFile();
    for (std::size_t i = 0; i < about_.size(); ++i)
        (void)text::iniWriteString(ini, "wsabout", kAboutKeys[i], gbkOf(about_[i]->text()));
    const fs::path memo = store::aboutFolder(book_.session().folder()) / "memotxt.rtf";
    std::error_code ec;
    // A blank memo removes memotxt.rtf; otherwise the memo is written as RTF through plainRtf.
    if (!memo_->toPlainText().trimmed().isEmpty()) {
        fs::create_directories(memo.parent_path(), ec);
        (void)text::writeFileAtomically(memo, plainRtf(gbkOf(memo_->toPlainText())));
    } else {
        fs::remove(memo, ec);
    }
    // The changes take effect in the Book only when it is saved or built, as the message below
    // says.
    book_.state().mark();
    emit applied();
    prompter_.message("保存文件或生成可执行文件后，设置生效!");
    QDialog::accept();
}

// Writes the header and settings blocks in the exchange format that importFrom reads.
bool BookSettingsDialog::exportTo(const fs::path& file) {
    return text::writeFileAtomically(file,
                                     store::settingsExchangeFile(book_.header(), book_.settings()));
}

bool BookSettingsDialog::importFrom(const fs::path& file) {
    // Reads at most 1 MiB. A read failure returns false without a message; a parse failure shows
    // one. On success the Book's state is marked and every tab is reloaded.
    const auto bytes = text::readWholeFile(file, 1 << 20);
    if (!bytes) return false;
    const Status st = store::takeSettingsExchangeFile(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
        book_.header(), book_.settings());
    if (!st) {
        prompter_.message("文件格式错误！");
        return false;
    }
    book_.state().mark();
    load();
    return true;
}

// Writes the shown about fields into the session INI first, so that the export matches the screen;
// then it copies the INI to file.
bool BookSettingsDialog::exportAbout(const fs::path& file) {
    if (about_[0]->text().trimmed().isEmpty()) return false;
    const fs::path ini = bookSettingsFile();
    for (std::size_t i = 0; i < about_.size(); ++i)
        (void)text::iniWriteString(ini, "wsabout", kAboutKeys[i], gbkOf(about_[i]->text()));
    std::error_code ec;
    fs::copy_file(ini, file, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    // The about folder's regular files go into "关于.files" beside the export, and subfolders are
    // skipped. After the INI copy succeeds, the result is true even if a side file fails to copy.
    const fs::path side = file.parent_path() / "关于.files";
    fs::create_directories(side, ec);
    const fs::path about = store::aboutFolder(book_.session().folder());
    for (const auto& entry : fs::directory_iterator(about, ec))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), side / entry.path().filename(),
                          fs::copy_options::overwrite_existing, ec);
    return true;
}

bool BookSettingsDialog::importAbout(const fs::path& file) {
    // A file without a book name is not about information.
    if (text::iniReadString(file, "wsabout", "bookname", "").empty()) return false;
    const fs::path ini = bookSettingsFile();
    std::error_code ec;
    fs::copy_file(file, ini, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    const fs::path from = file.parent_path() / "关于.files";
    const fs::path about = store::aboutFolder(book_.session().folder());
    fs::create_directories(about, ec);
    fs::copy_file(from / "memotxt.rtf", about / "memotxt.rtf", fs::copy_options::overwrite_existing,
                  ec);
    // The pictures it names, by their plain names only: nothing outside
    // its folder is read, nothing outside the Book's is written.
    for (const char* key : {"aboutpic1", "aboutpic2"}) {
        const auto name = store::confinedName(text::iniReadString(file, "wspic", key, ""));
        std::error_code copied;
        // A picture is copied only if its name passes confinedName and the copy succeeds; its key
        // then holds the path inside the Book's about folder. Otherwise the key is emptied.
        if (name && fs::copy_file(from / *name, about / *name, fs::copy_options::overwrite_existing,
                                  copied))
            (void)text::iniWriteString(ini, "wspic", key, (about / *name).string());
        else
            (void)text::iniWriteString(ini, "wspic", key, "");
    }
    if (auto memo = text::readWholeFile(about / "memotxt.rtf", 1 << 20))
        memo_->setPlainText(QString::fromStdU16String(pages::rtf::readRtfText(*memo)));
    // Refreshes every tab from the updated session files.
    load();
    return true;
}

}  // namespace qz::app
