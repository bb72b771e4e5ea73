/*
 * Decodes the page-turning fields of a settings record into TurningSettings, reading little-endian
 * 32-bit values and single bytes at the offsets in namespace turning.
 */
#include "settings/turning_settings.h"

#include <algorithm>

namespace qz::settings {

TurningSettings TurningSettings::of(const SoftwareSettings& s) {
    using namespace turning;
    TurningSettings t;
    const auto i32 = [&](std::size_t at) {
        return readLE<std::int32_t>(std::span<const std::uint8_t>(s.bytes()), at);
    };
    t.width = i32(kWidth);
    // Width is tested first: 800 with a height of 0 is not Sized and matches no negative code, so
    // the window stays Default.
    t.height = i32(kHeight);
    // A size needs both sides: a window of no height is no window.
    if (t.width > 10 && t.height > 10)
        t.window = TurningWindow::Sized;
    else if (t.width == -1)
        t.window = TurningWindow::Maximised;
    else if (t.width == -2)
        t.window = TurningWindow::MinimiseOnly;
    else if (t.width >= -5 && t.width <= -3)
        t.window = TurningWindow::MenuOnly;
    else if (t.width == -6)
        t.window = TurningWindow::MenuMaximised;
    const int seconds = i32(kInterval);
    // Zero or below means no automatic turning; any other value is clamped, so 1 becomes 2 and 300
    // becomes 120.
    t.autoSeconds = seconds <= 0 ? 0 : std::clamp(seconds, 2, 120);
    t.noScaling = s.byteAt(kNoScaling) != 0;
    t.noFrame = s.byteAt(kNoFrame) != 0;
    t.noJumpBox = s.byteAt(kNoJumpBox) != 0;
    t.top = s.byteAt(kTop);
    t.bottom = s.byteAt(kBottom);
    t.left = s.byteAt(kLeft);
    t.right = s.byteAt(kRight);
    t.leftPageShift = s.byteAt(kLeftShift);
    t.rightPageShift = s.byteAt(kRightShift);
    t.nameLift = s.byteAt(kNameLift);
    t.fitBackground = s.byteAt(kFitBackground) != 0;
    t.keys = s.byteAt(kKeys) != 0;
    return t;
}

}  // namespace qz::settings
