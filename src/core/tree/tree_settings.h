// The software and Book settings the tree operations read. Their storage
// belongs to the settings modules; the tree only needs the values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::tree {

inline constexpr std::size_t kMaxDirectories = 30000;

struct TreeSettings {
    std::uint8_t defaultIcon = 0;                  // the icon number new Directories get
    std::uint8_t selectedIcon = 0;                 // 0: the selected icon follows the icon
    bool wordWrap = true;                          // "自动换行" checked
    bool blankNewDirectory = true;                 // "49.新建目录为空白"
    bool firstLineOfTextAsTitle = false;           // "53.导入文本文档取第一行为标题"
    bool picturesAsWebPage = true;                 // "37.导入图片默认为网页格式浏览"
    bool showPath = true;                          // ancestors in the location trail
    bool reshowOnClick = false;                    // "62.1、点击目录重取内容"
    int itemHeight = 24;                           // "38.1、目录树项间距(20~50)"
    bool readingMode = false;                      // the tree is read-only
    std::size_t directoryLimit = kMaxDirectories;  // the most Directories a Book may hold
};

// The item height the tree uses: below 20 gives 24, above 50 gives 50.
constexpr int treeItemHeight(int setting) {
    if (setting < 20) return 24;
    if (setting > 50) return 50;
    return setting;
}

}  // namespace qz::tree
