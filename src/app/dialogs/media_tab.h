// The "音乐&&视频" tab of the properties panel: a Directory's background
// music or video, and whether it borrows the media of an earlier one.
#pragma once

#include <functional>

class QWidget;

namespace qz::store {
class OpenBook;
}

namespace qz {
class Prompter;
}

namespace qz::app {

struct MediaTabHooks {
    std::function<bool()> wordWrap;                  // the "自动换行" menu item
    std::function<void(std::size_t index)> playNow;  // "22.导入后进行播放"
};

QWidget* makeMediaTab(store::OpenBook& book, std::size_t index, Prompter& prompter,
                      MediaTabHooks hooks);

}  // namespace qz::app
