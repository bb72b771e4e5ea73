// The page-turning view's options ("100." to "131." of "翻页设置") as the
// book window uses them, read from a software settings record: the
// user's own in the editor, or one carrying a Book's copies while that
// Book is read.
#pragma once

#include <cstdint>

#include "settings/software_settings.h"

namespace qz::settings {

// How "100.翻页图片宽度" shapes the window when it is not a size.
enum class TurningWindow : std::uint8_t {
    Default,        // neither a size nor a style: the window's own size
    Sized,          // the book area as wide and high as asked
    Maximised,      // -1
    MinimiseOnly,   // -2: system menu and minimise button
    MenuOnly,       // -3, -4, -5: system menu only
    MenuMaximised,  // -6: as -4, maximised
};

struct TurningSettings {
    TurningWindow window = TurningWindow::Default;
    int width = 0, height = 0;  // the book area (Sized)
    bool noScaling = false;     // "102.翻页图片不进行缩放"
    int autoSeconds = 0;        // "103.": 0 none, else 2..120
    bool noFrame = false;       // "104.不显示窗体边框"
    // "105、不显示翻页跳转框": the page box is hidden, and only then are
    // texts split into pages.
    bool noJumpBox = false;
    // "110." to "113.": text margins of a page; "114."/"115.": added to
    // the left margin of a left / right page; "116、": lifts the name
    // label off the page bottom.
    int top = 0, bottom = 0, left = 0, right = 0;
    int leftPageShift = 0, rightPageShift = 0;
    int nameLift = 0;
    bool fitBackground = false;  // "130.文本背景图片缩放适应界面"
    bool keys = false;           // "131.": Space turns forward, Enter back

    static TurningSettings of(const SoftwareSettings& s);
};

// Record offsets of the page-turning options.
namespace turning {
inline constexpr std::size_t kWidth = 1044, kHeight = 1048, kInterval = 1052, kNoScaling = 1093,
                             kNoFrame = 1097, kLeft = 1099, kRight = 1100, kTop = 1101,
                             kBottom = 1102, kRightShift = 1103, kNameLift = 1104,
                             kFitBackground = 1105, kLeftShift = 1106, kNoJumpBox = 1121,
                             kKeys = 1136;
}  // namespace turning

}  // namespace qz::settings
