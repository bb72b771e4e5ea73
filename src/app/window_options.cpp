#include "app/window_options.h"

#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>

#include "app/bgr_colour.h"
#include "app/collector_window.h"
#include "app/gbk_text.h"
#include "app/location_bar.h"
#include "app/main_window.h"
#include "app/search_panel.h"

namespace qz::app {
namespace {

// Text that stays readable on a colour the user chose for a background.
QColor readableOn(const QColor& background) {
    return background.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white);
}

// "12.目录框设置": the tabs in the order of their switches. The bookmark
// tab answers to its own controller, which hides the in-page bookmarks
// with it.
void applyLeftTabs(QTabWidget& tabs, const settings::SoftwareSettings& s) {
    static const QString kTabs[] = {QStringLiteral("目录"), QStringLiteral("搜索"), QString(),
                                    QStringLiteral("索引")};
    for (int i = 0; i < tabs.count(); ++i)
        for (int n : {0, 1, 3})
            if (tabs.tabText(i) == kTabs[n]) tabs.setTabVisible(i, !s.hidesLeftTab(n));
    // A panel without tabs is not shown.
    bool any = false;
    for (int i = 0; i < tabs.count(); ++i) any = any || tabs.isTabVisible(i);
    tabs.setVisible(any);
    // A hidden tab in front gives way to the first one shown.
    if (tabs.currentIndex() >= 0 && !tabs.isTabVisible(tabs.currentIndex()))
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.isTabVisible(i)) {
                tabs.setCurrentIndex(i);
                break;
            }
}

}  // namespace

void applyWindowOptions(MainWindow& window, const settings::SoftwareSettings& s,
                        CollectorWindow* collector) {
    // "7.主窗体颜色" behind the panels, "8.主窗体按钮颜色" on the buttons.
    QPalette look = window.palette();
    look.setColor(QPalette::Window, fromBgr(s.mainWindowColour()));
    look.setColor(QPalette::Button, fromBgr(s.mainButtonColour()));
    // Disabled texts keep the desktop's greyed colour.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        look.setColor(group, QPalette::WindowText, readableOn(fromBgr(s.mainWindowColour())));
        look.setColor(group, QPalette::ButtonText, readableOn(fromBgr(s.mainButtonColour())));
    }
    window.setPalette(look);
    // "9.选中菜单时背景色" and "5.选中菜单时字体色": the item under the mouse,
    // in the bar and in every menu of the window (menus are windows of their
    // own and take no colour from the bar).
    auto selected = [&](QWidget& w) {
        QPalette p = w.palette();
        // "6.菜单背景色" and "4.菜单字体色" in the menus as in the bar.
        p.setColor(QPalette::Window, fromBgr(s.menuBackground()));
        for (auto group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::WindowText, fromBgr(s.effectiveMenuFont()));
        p.setColor(QPalette::Highlight, fromBgr(s.selectedMenuBackground()));
        p.setColor(QPalette::HighlightedText, fromBgr(s.selectedMenuFont()));
        w.setPalette(p);
    };
    selected(*window.menuBar());
    for (QMenu* menu : window.findChildren<QMenu*>()) selected(*menu);
    // "3.目录背景色" for the result lists as for the tree.
    for (QWidget* list : {static_cast<QWidget*>(&window.searchPanel().singleList()),
                          static_cast<QWidget*>(&window.searchPanel().pathList()),
                          static_cast<QWidget*>(&window.searchPanel().resultTree())}) {
        QPalette p = list->palette();
        p.setColor(QPalette::Base, fromBgr(s.treeBackground()));
        list->setPalette(p);
    }
    applyLeftTabs(window.leftTabs(), s);
    // "29.不显示当前目录栏".
    window.locationBar().setVisible(!s.hideLocationBar());
    // "18.显示图标栏提示文字": captions under the icons; without it a button
    // with an icon shows the icon alone (one without shows its caption).
    for (QToolBar* bar : window.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        bar->setToolButtonStyle(s.toolbarCaptions() ? Qt::ToolButtonTextUnderIcon
                                                    : Qt::ToolButtonIconOnly);
    // "15.悬浮窗文字".
    if (collector) collector->setRestingText(fromGbk(s.collectorText()));
}

}  // namespace qz::app
