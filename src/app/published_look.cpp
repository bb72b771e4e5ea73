/*
 * Applies a Book's settings block to a main window. It shows the Book's tip in a status-bar label,
 * and marks with the kHiddenByBook property the menu and toolbar actions whose names the block
 * hides. It also hides every direct toolbar when asked, and shows or hides the standalone print
 * button. Matching goes by visible text, so the names in the tables must equal the window's labels
 * exactly. A repeated call reuses the label and resets earlier marks.
 */
#include "app/published_look.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <array>

#include "app/gbk_text.h"
#include "app/reading_mode.h"
#include "format/book_settings.h"

namespace qz::app {
namespace {

using store::BookIcon;
using store::BookMenu;

// The menu names, in the order of store::BookMenu.
constexpr std::array<const char*, store::kBookMenuCount> kMenuNames = {
    "文件",         "生成可执行文件", "密码修改", "设置", "打印",     "使用帮助",
    "软件信息",     "文书助手",       "新建",     "打开", "保存",     "另存为",
    "导成文本文件", "添加Qz文件",     "重新打开", "注释", "读书笔记", "下一页"};

// The toolbar buttons each icon flag stands for.
struct IconButtons {
    BookIcon icon;
    // One or two button texts per flag; nullptr marks an unused slot.
    std::array<const char*, 2> names;
};
constexpr IconButtons kIcons[] = {
    {BookIcon::BackForward, {"后退", "前进"}}, {BookIcon::TreeToggle, {"目录关、开", nullptr}},
    {BookIcon::Home, {"首页", nullptr}},       {BookIcon::Find, {"查找", nullptr}},
    {BookIcon::Bookmarks, {"书签", nullptr}},  {BookIcon::Print, {"打印", nullptr}},
    {BookIcon::About, {"关于", nullptr}},      {BookIcon::PageSteps, {"上页", "下页"}},
};

// "打开(&O)" and "文书助手(&G) " read as "打开" and "文书助手".
QString plain(QString text) {
    // The accelerator group is removed before lone ampersands; the other order would leave
    // "打开(O)".
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    text.remove(accelerator);
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

}  // namespace

void applyAuthorsChoices(QMainWindow& window, const store::SettingsBlock& block, bool reading) {
    // "2.文书提示信息" in the panel at the bottom, hidden when empty.
    auto* tip = window.findChild<QLabel*>(QStringLiteral("bookTip"));
    // The label is found by object name, so repeated calls update one label instead of adding
    // another.
    if (!tip) {
        tip = new QLabel(&window);
        tip->setObjectName(QStringLiteral("bookTip"));
        window.statusBar()->addWidget(tip);
    }
    const QString tipText = fromGbk(store::bookTitle(block).tip);
    tip->setText(tipText);
    tip->setVisible(!tipText.isEmpty());
    const store::HiddenMenus menus = store::hiddenMenus(block);
    const auto& bytes = block.bytes();
    // Compares accelerator-stripped text; a name hides when its flag in `menus` is set, or for the
    // two names tied to the single bytes checked below.
    auto menuHidden = [&](const QString& name) {
        for (std::size_t i = 0; i < kMenuNames.size(); ++i)
            if (menus[i] && name == QString::fromUtf8(kMenuNames[i])) return true;
        // "24.不显示设置选项", "31.更多选项里不显示放大镜"
        return (bytes[372] != 0 && name == QStringLiteral("设置")) ||
               (bytes[596] != 0 && name == QStringLiteral("放大镜"));
    };
    for (QAction* a : window.findChildren<QAction*>()) {
        const bool hidden = reading && menuHidden(plain(a->text()));
        // The property is written only when hiding or when an earlier call set it, so actions
        // never hidden stay without it and a call outside reading mode resets old marks to false.
        if (hidden || a->property(kHiddenByBook).isValid()) a->setProperty(kHiddenByBook, hidden);
    }
    // The window's own bars: rows inside the Page area (the web editor's)
    // show and hide with what they belong to.
    for (QToolBar* bar : window.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        // "23.不显示图标栏"
        bar->setVisible(!(reading && bytes[364] != 0));
        for (QAction* a : bar->actions()) {
            // Toolbar texts are compared as they stand, without plain(); outside reading mode
            // `hidden` stays false.
            bool hidden = false;
            for (const auto& icon : kIcons)
                for (const char* n : icon.names)
                    if (n && bytes[store::bookIconOffset(icon.icon)] != 0 &&
                        a->text() == QString::fromUtf8(n))
                        hidden = reading;
            if (hidden || a->property(kHiddenByBook).isValid())
                a->setProperty(kHiddenByBook, hidden);
        }
    }
    // Buttons of their own (the print button beside the Page).
    for (QToolButton* b : window.findChildren<QToolButton*>()) {
        // Buttons that show an action are covered by the action marks, and toolbar buttons by the
        // loop above; only the print entry of kIcons can match here.
        if (b->defaultAction() || qobject_cast<QToolBar*>(b->parentWidget())) continue;
        for (const auto& icon : kIcons)
            if (icon.names[0] && b->text() == QString::fromUtf8(icon.names[0]) &&
                icon.icon == BookIcon::Print)
                b->setVisible(!(reading && bytes[store::bookIconOffset(icon.icon)] != 0));
    }
}

}  // namespace qz::app
