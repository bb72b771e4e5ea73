// The page-turning options as the book window reads them: from a Book's
// settings block (the carried copies a reader sees) through to their
// meaning, and the window styles of "100.翻页图片宽度".
#include <gtest/gtest.h>

#include "common/byte_io.h"
#include "settings/carried_settings.h"
#include "settings/turning_settings.h"

namespace qz::settings {
namespace {

// A Book carrying page-turning values at their places in its block: a
// reader whose own settings differ sees the Book's.
TEST(TurningSettings, AReaderSeesTheBooksCopies) {
    store::SettingsBlock block;
    block.bytes()[236] = 4;  // a tree font name: the Book carries copies
    writeLE<std::int32_t>(block.bytes(), 528, 900);
    writeLE<std::int32_t>(block.bytes(), 532, 500);
    writeLE<std::int32_t>(block.bytes(), 536, 7);
    const struct {
        std::size_t block;
        std::uint8_t value;
    } bytes[] = {{555, 1},  {564, 1},  {567, 11}, {568, 12}, {569, 13}, {570, 14},
                 {571, 15}, {572, 16}, {573, 1},  {574, 17}, {598, 1},  {615, 1}};
    for (const auto& b : bytes) block.bytes()[b.block] = b.value;
    SoftwareSettings reader;
    reader.setByteAt(turning::kKeys, 0);
    reader.setByteAt(turning::kNoJumpBox, 0);
    const TurningSettings t = TurningSettings::of(readingSettings(reader, block));
    EXPECT_EQ(t.window, TurningWindow::Sized);
    EXPECT_EQ(t.width, 900);
    EXPECT_EQ(t.height, 500);
    EXPECT_EQ(t.autoSeconds, 7);
    EXPECT_TRUE(t.noScaling);
    EXPECT_TRUE(t.noFrame);
    EXPECT_EQ(t.left, 11);   // "112.文本左边距"
    EXPECT_EQ(t.right, 12);  // "113.文本右边距"
    EXPECT_EQ(t.top, 13);    // "110.文本上边距"
    EXPECT_EQ(t.bottom, 14);
    EXPECT_EQ(t.rightPageShift, 15);  // "115.右页调整量"
    EXPECT_EQ(t.nameLift, 16);
    EXPECT_TRUE(t.fitBackground);
    EXPECT_EQ(t.leftPageShift, 17);  // "114.左页调整量"
    EXPECT_TRUE(t.noJumpBox);
    EXPECT_TRUE(t.keys);
}

TEST(TurningSettings, WidthChoosesTheWindowAndTheIntervalIsKeptInRange) {
    const struct {
        int width, height;
        TurningWindow window;
    } windows[] = {
        {0, 0, TurningWindow::Default},        {11, 11, TurningWindow::Sized},
        {10, 500, TurningWindow::Default},     {800, 0, TurningWindow::Default},
        {-1, 0, TurningWindow::Maximised},     {-2, 0, TurningWindow::MinimiseOnly},
        {-3, 0, TurningWindow::MenuOnly},      {-5, 0, TurningWindow::MenuOnly},
        {-6, 0, TurningWindow::MenuMaximised}, {-7, 0, TurningWindow::Default},
    };
    for (const auto& w : windows) {
        SoftwareSettings s;
        writeLE<std::int32_t>(s.bytes(), turning::kWidth, w.width);
        writeLE<std::int32_t>(s.bytes(), turning::kHeight, w.height);
        EXPECT_EQ(TurningSettings::of(s).window, w.window) << w.width << "x" << w.height;
    }
    const struct {
        int stored, seconds;
    } intervals[] = {{0, 0}, {-3, 0}, {1, 2}, {2, 2}, {60, 60}, {120, 120}, {121, 120}};
    for (const auto& i : intervals) {
        SoftwareSettings s;
        writeLE<std::int32_t>(s.bytes(), turning::kInterval, i.stored);
        EXPECT_EQ(TurningSettings::of(s).autoSeconds, i.seconds) << i.stored;
    }
}

}  // namespace
}  // namespace qz::settings
