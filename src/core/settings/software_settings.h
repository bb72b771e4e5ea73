// The user's software settings: a 1,720-byte binary record ("qzwsini1.ini",
// written twice back to back), its defaults and the migration of records
// written by older versions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "format/fixed_record.h"

namespace qz::settings {

inline constexpr std::size_t kSettingsRecordBytes = 1720;
inline constexpr std::string_view kSettingsVersion = "9.0.74";

// Windows colour values: red in the low byte.
constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}

class SoftwareSettings : public store::FixedRecord<kSettingsRecordBytes> {
  public:
    // The defaults of a first start.
    SoftwareSettings();

    // Reads "qzwsini1.ini" over the defaults (a file of 1,200 bytes or less
    // is ignored) and migrates. `migratedVersion` is the version whose rows
    // already ran on this machine (kept outside the record; empty when
    // none): rows are applied only above both it and the stored version.
    static SoftwareSettings load(const std::filesystem::path& file,
                                 std::string_view migratedVersion = {});
    // Applies every migration row above `version`.
    void migrate(std::string_view version);

    // Rewrites the file with the record twice; `confirm` (the settings
    // window's OK) sets the version to the current one. Atomic.
    bool save(const std::filesystem::path& file, bool confirm);

    std::uint32_t mainWindowColour() const { return u32(0); }
    std::uint32_t pageBackground() const { return u32(4); }
    std::uint32_t treeBackground() const { return u32(8); }
    void setTreeBackground(std::uint32_t c) { setU32(8, c); }
    std::uint32_t menuBackground() const { return u32(12); }
    std::uint32_t menuFont() const { return u32(20); }
    std::string defaultFolder() const { return str(32, 255); }
    void setDefaultFolder(std::string_view gbk) { setStr(32, 255, gbk); }
    std::string textFontName() const { return str(288, 50); }
    std::int32_t textFontSize() const { return i32(340); }
    std::uint32_t textFontColour() const { return u32(344); }
    std::uint8_t textFontStyle() const { return bytes_[348]; }  // bold 1, italic 2, underline 4
    // "2.默认文本文档字体"'s paragraph: points, in the rich-text control's
    // terms (start = first line + left, offset = -first line).
    struct Paragraph {
        std::int32_t start = 0, offset = 0, right = 0, before = 0, after = 1;
        double lineSpacing = 1.0;
    };
    Paragraph paragraph() const;
    void setParagraph(const Paragraph& p);
    // "42.文档内容改变时不弹出提示框,直接保存"
    bool storeEditsWithoutAsking() const { return bytes_[707] != 0; }
    // "44.文本格式存成纯文本"
    bool plainTextPages() const { return bytes_[708] != 0; }
    std::string treeFontName() const { return str(663, 22); }
    std::int32_t treeFontSize() const { return i32(688); }
    bool autoBackup() const { return bytes_[696] != 0; }
    std::string version() const { return str(697, 7); }
    std::uint8_t byteAt(std::size_t offset) const { return bytes_[offset]; }
    void setByteAt(std::size_t offset, std::uint8_t v) { bytes_[offset] = v; }
    bool blankNewDirectory() const { return bytes_[717] != 0; }
    void setBlankNewDirectory(bool on) { bytes_[717] = on ? 1 : 0; }
    // "53.导入文本文档取第一行为标题".
    bool firstLineOfTextAsTitle() const { return bytes_[715] != 0; }
    void setFirstLineOfTextAsTitle(bool on) { bytes_[715] = on ? 1 : 0; }
    // The icon numbers (0..25, 0 = "初始") new Directories get, shown and
    // selected.
    std::uint8_t defaultIconNumber() const { return bytes_[720]; }
    void setDefaultIconNumber(std::uint8_t n) { bytes_[720] = n; }
    std::uint8_t selectedIconNumber() const { return bytes_[721]; }
    void setSelectedIconNumber(std::uint8_t n) { bytes_[721] = n; }
    // "34.1 选中时的目录图标与原图标一样".
    bool selectedIconFollowsIcon() const { return bytes_[1122] != 0; }
    void setSelectedIconFollowsIcon(bool on) { bytes_[1122] = on ? 1 : 0; }
    // "62.1、点击目录重取内容".
    bool reshowOnClick() const { return bytes_[1134] != 0; }
    void setReshowOnClick(bool on) { bytes_[1134] = on ? 1 : 0; }
    bool treeAutoExpand() const { return bytes_[737] != 0; }
    // "61.生成目录链接不同级加空格": generated link pages indent by level.
    bool linkPagesIndented() const { return bytes_[1124] != 0; }
    // "10.搜索关键字背景色" / "11.搜索关键字字体色": 0 reads as the default.
    std::uint32_t searchKeywordBackground() const {
        return u32(1008) ? u32(1008) : rgb(10, 36, 106);
    }
    void setSearchKeywordBackground(std::uint32_t c) { setU32(1008, c); }
    std::uint32_t searchKeywordColour() const { return u32(1012) ? u32(1012) : rgb(255, 0, 0); }
    // "62." automatic save interval in minutes (stored as one byte).
    std::uint8_t autoSaveMinutes() const { return bytes_[1125]; }
    void setAutoSaveMinutes(int minutes) {
        bytes_[1125] = static_cast<std::uint8_t>(minutes & 0xFF);
    }
    std::uint8_t treeItemSpacing() const { return bytes_[1133]; }
    // Web effects (switch and transition number) and "59." wheel zoom.
    std::uint8_t effectSwitch() const { return bytes_[995]; }
    std::uint32_t effectNumber() const { return u32(996); }
    std::uint8_t wheelZoom() const { return bytes_[1131]; }
    // "19.搜索框显示": 0 the result tree, 1 the single list, 2 the list with paths.
    std::uint8_t searchDisplay() const { return bytes_[1058]; }
    // The tree panel's "不显示书签" and "36.不显示页内书签".
    bool hideBookmarkTab() const { return bytes_[711] == 1; }
    void setHideBookmarkTab(bool on) { bytes_[711] = on ? 1 : 0; }
    bool hideInPageBookmarks() const { return bytes_[1110] == 1; }
    void setHideInPageBookmarks(bool on) { bytes_[1110] = on ? 1 : 0; }
    // "34.2 默认启用汉字拼音首字母搜索功能".
    bool initialsByDefault() const { return bytes_[1123] != 0; }
    // Where the search panel's switches lie (byteAt): "25.显示搜索排序选项",
    // "43.搜索选项默认为全文搜索", "17.不显示内容搜索选项", "21.不显示启用汉字
    // 拼音首字母搜索", "30.搜索不启用+功能"; "38.搜索不到时自动进行网络搜索"
    // is on at 0.
    static constexpr std::size_t kSearchOrderBox = 1004, kContentByDefault = 1056,
                                 kNoContentSearch = 1057, kNoInitialsOption = 1059,
                                 kPlusIsPlain = 1098, kNoWebSearch = 1112,
                                 // "22.浏览模式时在目录上方显示目录搜索框": not
                                 // carried by Books, kept in a byte no other
                                 // setting uses.
        kTreeFilterBox = 1060;
    void setTreeItemSpacing(std::uint8_t v) { bytes_[1133] = v; }
    // "8.主窗体按钮颜色", "9.选中菜单时背景色", "5.选中菜单时字体色".
    std::uint32_t mainButtonColour() const { return u32(28); }
    std::uint32_t selectedMenuBackground() const { return u32(16); }
    std::uint32_t selectedMenuFont() const { return u32(24); }
    // "12.目录框设置": the left panel's tabs ("目录", "搜索", "书签", "索引"
    // by `tab` 0..3) the user does not want.
    bool hidesLeftTab(int tab) const { return bytes_[709 + static_cast<std::size_t>(tab)] == 1; }
    // "15.悬浮窗文字" (GBK; empty: the window's own caption).
    std::string collectorText() const { return str(376, 20); }
    // "18.显示图标栏提示文字": the toolbar's buttons carry their captions.
    bool toolbarCaptions() const { return bytes_[732] != 0; }
    // "20.当前目录显示出各级目录": the location trail lists the ancestors.
    bool trailShowsAncestors() const { return bytes_[736] != 0; }
    // "29.不显示当前目录栏".
    bool hideLocationBar() const { return bytes_[1091] != 0; }
    // "31.集成pdf文件内置阅读器": off, PDF Pages go to the desktop's viewer.
    bool builtInPdfViewer() const { return bytes_[1128] != 0; }
    // "37.导入图片默认为网页格式浏览": new Directories show pictures in a page.
    bool picturesAsWebPage() const { return bytes_[1111] != 0; }
    // "46.导入的网页取文件名为目录名": imported web pages keep their file names.
    bool webPagesNamedByFile() const { return bytes_[731] != 0; }
    void setWebPagesNamedByFile(bool on) { bytes_[731] = on ? 1 : 0; }
    // Two switches no Book carries, in bytes no other setting uses:
    // "27.导出目录式网站文件名用目录名" (a site's files named by their
    // Directories) and "60.生成目录链接加编号" (link pages number their lines).
    static constexpr std::size_t kSiteFilesByTitle = 1087, kNumberedLinkPages = 1088;
    bool siteFilesByTitle() const { return bytes_[kSiteFilesByTitle] != 0; }
    bool linkPagesNumbered() const { return bytes_[kNumberedLinkPages] != 0; }
    // The menu font colour as applied: black, or white on a black menu,
    // when it equals the menu background.
    std::uint32_t effectiveMenuFont() const;
};

}  // namespace qz::settings
