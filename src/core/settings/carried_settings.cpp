#include "settings/carried_settings.h"

#include <algorithm>

namespace qz::settings {
namespace {

constexpr CarriedField kFields[] = {
    {376, 129, 21},  // "15.悬浮窗文字", a ShortString[20]
    {0, 196, 4},     // "7.主窗体颜色"
    {12, 200, 4},    // "6.菜单背景色"
    {16, 204, 4},    // "9.选中菜单时背景色"
    {20, 208, 4},    // "4.菜单字体色"
    {24, 212, 4},    // "5.选中菜单时字体色"
    {28, 216, 4},    // "8.主窗体按钮颜色"
    {663, 236, 23},  // "14.默认目录字体": name, size, colour
    {688, 260, 4},
    {692, 264, 4},
    {1034, 332, 1},  // kind of the web-page background picture
    {709, 359, 1},   // tree panel: no tree, no search, no bookmarks, no index
    {710, 360, 1},
    {711, 361, 1},
    {712, 362, 1},
    {713, 363, 1},  // tree panel layout
    {732, 430, 1},  // "18.显示图标栏提示文字"
    {736, 437, 1},  // "20.当前目录显示出各级目录"
    {737, 438, 1},  // "56.未阅读的目录自动收起"
    {994, 441, 1},  // header picture stretched
    {995, 472, 1},  // web effect switch and number
    {996, 476, 4},
    {1002, 497, 1},  // header height
    {1004, 498, 1},  // "25.显示搜索排序选项"
    {1008, 500, 4},  // "10.搜索关键字背景色"
    {1012, 504, 4},  // "11.搜索关键字字体色"
    {1016, 508, 1},  // "24."
    {1035, 510, 1},  // "86.背景水印效果(背景固定)"
    {1018, 513, 1},  // "50.启动时视频默认在主窗体播放"
    {1033, 515, 1},  // "87." toolbar gradient and its colours
    {1036, 516, 1},
    {1037, 517, 1},
    {1038, 518, 1},
    {1039, 519, 1},
    {1040, 520, 1},
    {1041, 521, 1},
    {1042, 522, 1},
    {1044, 528, 4},  // page turning: picture width, height,
                     // interval
    {1048, 532, 4},
    {1052, 536, 4},
    {1056, 540, 1},  // "43.搜索选项默认为全文搜索"
    {1057, 541, 1},  // "17.不显示内容搜索选项"
    {1058, 542, 1},  // "19.搜索框显示"
    {1059, 543, 1},  // "21.不显示启用汉字拼音首字母搜索"
    {1064, 544, 4},  // header width
    {1068, 548, 1},  // "28."
    {1091, 554, 1},  // "29.不显示当前目录栏"
    {1093, 555, 1},  // "102.翻页图片不进行缩放"
    {1094, 557, 1},  // "58.浏览模式时word.excel仍可编辑"
    {1097, 564, 1},  // "104.不显示窗体边框"
    {1098, 565, 1},  // "30.搜索不启用+功能"
    {1099, 567, 1},  // page-turning margins and adjustments
    {1100, 568, 1},
    {1101, 569, 1},
    {1102, 570, 1},
    {1103, 571, 1},
    {1104, 572, 1},
    {1105, 573, 1},
    {1106, 574, 1},
    {1108, 575, 1},  // "33.浏览图片不显示旋转图标"
    {1109, 576, 1},  // "34.浏览图片左右键不放大、缩小"
    {1110, 577, 1},  // "36.不显示页内书签"
    {1112, 584, 1},  // "38.搜索不到时自动进行网络搜索" (0 = on)
    {1120, 594, 1},  // "35."
    {1121, 598, 1},  // "105、不显示翻页跳转框"
    {1122, 599, 1},  // "34.1 选中时的目录图标与原图标一样"
    {1123, 600, 1},  // "34.2 默认启用汉字拼音首字母搜索功能"
    {1126, 605, 1},  // "34.3 可以导出音乐或视频"
    {1128, 607, 1},  // "31.集成pdf文件内置阅读器"
    {1129, 609, 1},  // "37.2"
    {1131, 610, 1},  // "59.网页图片鼠标滚轮进行放大缩小"
    {1133, 611, 1},  // "38.1、目录树项间距(20~50)"
    {1134, 613, 1},  // "62.1、点击目录重取内容"
    {1136, 615, 1},  // "131.启用回车左翻页，空格右翻页快捷键"
};

}  // namespace

std::span<const CarriedField> carriedFields() {
    return kFields;
}

void carryInterfaceSettings(const SoftwareSettings& own, store::SettingsBlock& book) {
    for (const CarriedField& f : carriedFields())
        std::copy_n(own.bytes().begin() + static_cast<std::ptrdiff_t>(f.record), f.size,
                    book.bytes().begin() + static_cast<std::ptrdiff_t>(f.block));
}

bool carriesInterfaceSettings(const store::SettingsBlock& book) {
    return book.bytes()[236] != 0;
}

SoftwareSettings readingSettings(const SoftwareSettings& own, const store::SettingsBlock& book) {
    SoftwareSettings s = own;
    if (!carriesInterfaceSettings(book)) return s;
    for (const CarriedField& f : carriedFields())
        std::copy_n(book.bytes().begin() + static_cast<std::ptrdiff_t>(f.block), f.size,
                    s.bytes().begin() + static_cast<std::ptrdiff_t>(f.record));
    return s;
}

}  // namespace qz::settings
