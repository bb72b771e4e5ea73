// The Directory properties panel: each tab applied to the current
// Directory, or to every marked one, and where its check box says so
// ("子目录进行相同的设置") to the whole sub-tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/prompter.h"
#include "common/result.h"
#include "format/change_state.h"
#include "tree/book_tree.h"
#include "tree/item_writer.h"
#include "tree/tree_settings.h"

namespace qz::tree {

struct IconsTab {
    int icon = 0;                 // 0..25, 0 = "初始"
    int selectedIcon = 0;         // 0..25
    bool sameAsIcon = false;      // "5.与显示图标一样"
    bool includeSubtree = false;  // "2.包括子目录图标"
};

struct PageTurnTab {
    std::uint8_t mode = 0;  // 0 default, 1 half page, 2 full page
    bool modeSubtree = false;
    bool nameOnPicture = false;
    bool nameSubtree = false;
    bool autoPaging = true;  // "48.文本自动分页显示"
    bool pagingSubtree = false;
};

struct PdfTab {
    std::uint8_t byFile = 1, watermark = 1, zoom = 0, layout = 2, outline = 0, printMode = 0;
    std::string password{};  // GBK
};

struct OtherTab {
    bool picturesAsWebPage = false;
    bool picturesSubtree = false;
    bool useTemplate = false;
    bool templateSubtree = false;
    bool autoExpand = false;
    bool pictureInNewWindow = false;  // sets lks to -1; unchecking does not undo it
    bool internalLinks = false;
    std::uint8_t hidden = 0;
    std::string linkFile{};    // "60.链接外部文件" (GBK path)
    std::string webAddress{};  // "62.直接链接网址"
    // The link the panel was opened with (GBK): a link given back unchanged
    // is kept, not stored again.
    std::string linkShown{};
};

// What the information tab shows.
struct DirectoryInfo {
    std::string id, created, modified;
    std::string size;  // round(flen / 1024) + "KB(" + flen + "字节)"
};

class PropertiesEditor {
  public:
    PropertiesEditor(BookTree& tree, const TreeSettings& settings, Prompter& prompter,
                     store::ChangeMarker state, ItemWriter& items)
        : t_(tree), s_(settings), p_(prompter), state_(state), items_(items) {}

    Status applyIcons(const IconsTab& tab);
    Status applyPageTurn(const PageTurnTab& tab);
    Status applyPdf(const PdfTab& tab);
    // Linking asks before it clears stored data; a web address on a linked
    // outside file is refused.
    Status applyOther(const OtherTab& tab);
    DirectoryInfo info(std::size_t index) const;

    // The summary: a non-empty trimmed text is stored as a summary item;
    // an empty one removes the summary.
    Status storeSummary(std::size_t index, std::string_view text);

  private:
    Status ready() const;
    // The current Directory, or every marked one.
    std::vector<std::size_t> targets() const;
    template <typename F>
    void forEach(bool subtree, F f);
    Status link(std::size_t index, std::uint8_t type, std::string_view target);
    void modified() { state_.mark(); }

    BookTree& t_;
    const TreeSettings& s_;
    Prompter& p_;
    store::ChangeMarker state_;
    ItemWriter& items_;
};

std::string dataSizeText(std::uint32_t flen);

// "全部目录调用模板": every Directory of the main tree shows its web Page
// in the Book's web template. The Book is marked changed when any flag
// changed; returns how many did.
std::size_t useTemplateEverywhere(BookTree& tree, store::ChangeMarker state);

// Makes a record a link (1 an outside file, 2 a web address) to `target`
// (GBK), stored as its link data; its own Page is let go.
Status linkRecord(store::DirectoryRecord& r, ItemWriter& items, std::uint8_t type,
                  std::string_view target);

}  // namespace qz::tree
