// Reading the author's options about how a Book opens: the home Directory
// within the tree, and when the floating collector comes up at start.

#include <gtest/gtest.h>

#include "common/byte_io.h"
#include "format/book_options.h"

using namespace qz;
using namespace qz::store;

TEST(BookOptions, HomeDirectoryStaysInsideTheTree) {
    const struct {
        std::int32_t stored;  // N - 1 as "17.首页图标链接到第N个目录" keeps it
        std::size_t count;
        std::size_t home;
    } cases[] = {{0, 5, 0},  {2, 5, 2}, {4, 5, 4},      {5, 5, 0},
                 {-3, 5, 0}, {1, 0, 0}, {1000000, 3, 0}};
    for (const auto& c : cases) {
        SettingsBlock b;
        writeLE<std::int32_t>(b.bytes(), 560, c.stored);
        EXPECT_EQ(homeDirectory(b, c.count), c.home) << c.stored << " of " << c.count;
    }
}

// "11.普通打开方式不显示悬浮窗" speaks for Books open for editing, "22.显示悬浮窗"
// for Books read; the collector open last time comes back only for editing.
TEST(BookOptions, CollectorAtStart) {
    const struct {
        bool reading, noneInNormal, showInBrowse, openLastTime, shown;
    } cases[] = {
        {false, false, false, true, true}, {false, false, false, false, false},
        {false, true, false, true, false}, {false, false, true, false, false},
        {true, false, false, true, false}, {true, false, true, false, true},
        {true, true, true, true, true},
    };
    for (const auto& c : cases) {
        BookHeader h;
        SettingsBlock b;
        b.bytes()[409] = c.noneInNormal;
        h.bytes()[218] = c.showInBrowse;
        EXPECT_EQ(collectorAtStart(h, b, c.reading, c.openLastTime), c.shown)
            << c.reading << c.noneInNormal << c.showInBrowse << c.openLastTime;
    }
}

TEST(BookOptions, PictureFitAndReaderOnlyOptions) {
    const struct {
        std::uint8_t stored;
        PictureFit fit;
    } fits[] = {{0, PictureFit::Normal}, {1, PictureFit::Whole},  {5, PictureFit::Height},
                {6, PictureFit::Width},  {3, PictureFit::Normal}, {255, PictureFit::Normal}};
    for (const auto& f : fits) {
        SettingsBlock b;
        b.bytes()[481] = f.stored;
        EXPECT_EQ(pictureFit(b), f.fit) << int(f.stored);
    }
    // What takes tools from readers applies to Books read only.
    SettingsBlock b;
    b.bytes()[354] = 1;
    b.bytes()[601] = 1;
    b.bytes()[440] = 1;
    EXPECT_TRUE(zoomButtonsHidden(b, true));
    EXPECT_FALSE(zoomButtonsHidden(b, false));
    EXPECT_TRUE(attachmentSaveHidden(b, true));
    EXPECT_FALSE(attachmentSaveHidden(b, false));
    EXPECT_TRUE(hiddenDirectoriesApart(b, true));
    EXPECT_FALSE(hiddenDirectoriesApart(b, false));
}
