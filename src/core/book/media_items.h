// A Directory's background music or video: taken in from the properties
// panel as a Content record of the session music file, found (its own or
// borrowed from the nearest earlier Directory) and extracted for playing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "book/open_book.h"
#include "common/result.h"

namespace qz::store {

// The "音乐&&视频" tab of the properties panel.
struct MediaTab {
    bool hasMedia = false;        // "20.当前目录视频、音乐"
    std::string path{};           // a file (UTF-8) or a web address
    bool outsideLink = false;     // "21.文件为外部链接": only the path is stored
    bool playNow = false;         // "22.导入后进行播放"
    bool precedingMedia = false;  // "23.调用前面目录的音乐"
    bool subtree = false;         // "24.包括子目录设置" (for 23)
};

enum class MediaTaken { Stored, Removed, Unchanged, Refused };

// Applies the tab to main-tree Directory `index`. `wordWrap` is the
// "自动换行" menu item (its selector is kept beside the music one). A
// path that is no file and no web address is refused and nothing
// changes; a web address is always kept as a link, never stored as data.
Result<MediaTaken> applyMediaTab(OpenBook& book, std::size_t index, const MediaTab& tab,
                                 bool wordWrap);

// The Directory whose media plays while main-tree Directory `index` is
// shown: itself when it has media, else, when it borrows, the nearest
// earlier Directory with media; none otherwise.
std::optional<std::size_t> mediaSource(const tree::BookTree& tree, std::size_t index);

// Writes the media of `record` to `target` (a private file, mode 0600) in
// pieces, never holding the whole clip. For an outside link the target
// gets the stored path. Returns the bytes written.
Result<std::uint64_t> extractMedia(const OpenBook& book, const DirectoryRecord& record,
                                   const std::filesystem::path& target);

// The path or address (GBK) an outside-link media item holds.
Result<std::string> readMediaLink(const OpenBook& book, const DirectoryRecord& record);

}  // namespace qz::store
