// Options an author sets for a published Book ("文书设置") about how it
// opens and what its readers get, read from the header and settings block.
// What a Book may take from its readers (hiding tools) applies only while
// it is open for reading; what it gives (its home Directory, how pictures
// fit, how the tree opens) applies in both modes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/byte_io.h"
#include "format/book_header.h"
#include "format/settings_block.h"

namespace qz::store {

// "17.首页图标链接到第N个目录" (block 560, int32 N - 1): the Directory the
// home button opens, within a tree of `count` Directories (0 for an empty
// one or a number past its end).
inline std::size_t homeDirectory(const SettingsBlock& block, std::size_t count) {
    const auto n = readLE<std::int32_t>(block.bytes(), 560);
    return n > 0 && static_cast<std::size_t>(n) < count ? static_cast<std::size_t>(n) : 0;
}

// "13.图片显示设置" (block 481): how picture Pages fit the Page area.
enum class PictureFit : std::uint8_t { Normal, Whole, Height, Width };
inline PictureFit pictureFit(const SettingsBlock& block) {
    switch (block.bytes()[481]) {
        case 1:
            return PictureFit::Whole;
        case 5:
            return PictureFit::Height;
        case 6:
            return PictureFit::Width;
        default:
            return PictureFit::Normal;
    }
}

// "10.打开文书时目录隐藏" (block 375): a Book read starts with its tree
// pane closed.
inline bool treeHiddenAtOpen(const SettingsBlock& block, bool reading) {
    return reading && block.bytes()[375] != 0;
}
// "30.启动电子书时全部目录展开" (block 595): every Directory starts expanded.
inline bool treeExpandedAtOpen(const SettingsBlock& block) {
    return block.bytes()[595] != 0;
}

// "9.隐藏目录在新窗口中打开显示" (block 440): a hidden Directory of a Book
// read opens in the content window as well.
inline bool hiddenDirectoriesApart(const SettingsBlock& block, bool reading) {
    return reading && block.bytes()[440] != 0;
}

// "16.文本格式显示字体缩放图标" (block 354, 0 = shown): the zoom buttons
// beside the Page; a Book read without the option shows none.
inline bool zoomButtonsHidden(const SettingsBlock& block, bool reading) {
    return reading && block.bytes()[354] != 0;
}

// "33.不显示附件另存按钮" (block 601): readers cannot save an attachment
// elsewhere.
inline bool attachmentSaveHidden(const SettingsBlock& block, bool reading) {
    return reading && block.bytes()[601] == 1;
}

// The floating collector at start: a Book read shows it as "22.显示悬浮窗"
// (header 218) says; a Book open for editing shows it when it was open
// last time, unless "11.普通打开方式不显示悬浮窗" (block 409).
inline bool collectorAtStart(const BookHeader& header, const SettingsBlock& block, bool reading,
                             bool openLastTime) {
    if (reading) return header.bytes()[218] != 0;
    return openLastTime && block.bytes()[409] == 0;
}

}  // namespace qz::store
