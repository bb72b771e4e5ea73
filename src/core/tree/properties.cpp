/*
 * Applies the properties panel's tabs to Directory records of the main tree. Each apply method
 * checks ready() first, walks targets() through forEach, which reports every touched record with
 * dataChanged, and ends by marking the Book changed. Link data and summaries go through the
 * ItemWriter, whose returned position and length are written into the record.
 */
#include "tree/properties.h"

#include <cmath>

#include "format/content_kind.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "tree/icons.h"

namespace qz::tree {

namespace {
constexpr const char* kEmptyTree = "请先新建目录!";
}

std::size_t useTemplateEverywhere(BookTree& tree, store::ChangeMarker state) {
    // Only Directories whose flag actually changes are counted and reported, and the Book is
    // marked once, only when the count is non-zero.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < tree.main().size(); ++i) {
        auto& r = tree.main()[i].record;
        if (r.templateFlag() == 1) continue;
        r.setTemplateFlag(1);
        tree.dataChanged(i);
        ++changed;
    }
    if (changed) state.mark();
    return changed;
}

std::string dataSizeText(std::uint32_t flen) {
    // Example: 1536 bytes is 1.5 KB, which lround rounds away from zero to 2, giving
    // "2KB(1536字节)".
    long kb = std::lround(static_cast<double>(flen) / 1024.0);
    return std::to_string(kb) + "KB(" + std::to_string(flen) + "字节)";
}

Status PropertiesEditor::ready() const {
    // Reading mode refuses silently; an empty main tree or no current Directory shows a message
    // before returning the error.
    if (s_.readingMode) return makeError(ErrorCode::ReadingMode, "");
    if (t_.main().empty() || t_.current() < 0) {
        p_.message(kEmptyTree);
        return shownError(ErrorCode::Empty, kEmptyTree);
    }
    return Ok{};
}

std::vector<std::size_t> PropertiesEditor::targets() const {
    // Marks count only while multi-selection is on; otherwise, or with no marks, the current
    // Directory alone is targeted.
    if (t_.multiSelecting() && !t_.marks().empty()) return t_.marks();
    return {static_cast<std::size_t>(t_.current())};
}

template <typename F>
void PropertiesEditor::forEach(bool subtree, F f) {
    for (std::size_t i : targets()) {
        // With subtree set, the range runs from i up to subtreeEnd(i), the Directory and all it
        // holds; otherwise only i.
        std::size_t end = subtree ? t_.main().subtreeEnd(i) : i + 1;
        for (std::size_t j = i; j < end; ++j) {
            f(t_.main()[j].record);
            t_.dataChanged(j);
        }
    }
}

Status PropertiesEditor::applyIcons(const IconsTab& tab) {
    if (auto r = ready(); !r) return r;
    // With "same as icon" checked, the selected icon is taken from the icon number.
    const int selectedNumber = tab.sameAsIcon ? tab.icon : tab.selectedIcon;
    forEach(tab.includeSubtree, [&](store::DirectoryRecord& r) {
        r.setIcon(iconFromNumber(tab.icon));
        // Stored 2 means "none": the selected icon then follows the icon.
        std::uint8_t sel = iconFromNumber(selectedNumber);
        // A selected-icon setting of 0 clears the selected icon on every record.
        if (s_.selectedIcon == 0 || sel == 2) sel = 0;
        r.setSelectedIcon(sel);
    });
    modified();
    return Ok{};
}

Status PropertiesEditor::applyPageTurn(const PageTurnTab& tab) {
    if (auto r = ready(); !r) return r;
    // Each of the three settings has its own sub-tree check box, so each is a separate pass over
    // the targets.
    forEach(tab.modeSubtree, [&](store::DirectoryRecord& r) { r.setPageTurnMode(tab.mode); });
    forEach(tab.nameSubtree, [&](store::DirectoryRecord& r) {
        r.setNameOnPageTurnPicture(tab.nameOnPicture ? 1 : 0);
    });
    forEach(tab.pagingSubtree,
            [&](store::DirectoryRecord& r) { r.setNoAutoPaging(tab.autoPaging ? 0 : 1); });
    modified();
    return Ok{};
}

Status PropertiesEditor::applyPdf(const PdfTab& tab) {
    if (auto r = ready(); !r) return r;
    // PDF settings never reach the sub-tree: only the targets themselves change.
    forEach(false, [&](store::DirectoryRecord& r) {
        r.setPdfByFile(tab.byFile);
        r.setPdfWatermark(tab.watermark);
        r.setPdfZoom(tab.zoom);
        r.setPdfLayout(tab.layout);
        r.setPdfOutline(tab.outline);
        r.setPdfPrintMode(tab.printMode);
        r.setPdfPassword(tab.password);
    });
    modified();
    return Ok{};
}

Status PropertiesEditor::link(std::size_t index, std::uint8_t type, std::string_view target) {
    return linkRecord(t_.main()[index].record, items_, type, target);
}

Status linkRecord(store::DirectoryRecord& r, ItemWriter& items, std::uint8_t type,
                  std::string_view target) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(target.data()),
                                        target.size());
    // The item is appended before the record changes, so a failed write leaves the record as it
    // was.
    auto item = items.append(ItemWriter::Item::LinkData, bytes);
    if (!item) return item.error();
    // With flen 0 the record no longer counts stored data of its own, and info shows "0KB(0字节)".
    r.setFt(0);
    r.setFlen(0);
    r.setHtl(0);
    r.setPageSelector(1);
    r.setLinkType(type);
    r.setLks(static_cast<std::int32_t>(item->position));
    r.setLinkLength(item->length);
    r.setLinkSelector(1);
    if (type == 1) {
        auto path = text::gbkToPath(target);
        // For an outside file the content kind comes from kindForFile on the path; when it gives
        // none, the previous kind stays.
        if (auto k = store::kindForFile(path)) r.setIstxt(*k);
    } else {
        r.setIstxt(store::kind::kWeb);
    }
    return Ok{};
}

Status PropertiesEditor::applyOther(const OtherTab& tab) {
    if (auto r = ready(); !r) return r;
    forEach(tab.picturesSubtree, [&](store::DirectoryRecord& r) {
        r.setPicturesAsWebPage(tab.picturesAsWebPage ? 1 : 0);
    });
    forEach(tab.templateSubtree,
            [&](store::DirectoryRecord& r) { r.setTemplateFlag(tab.useTemplate ? 1 : 0); });
    forEach(false, [&](store::DirectoryRecord& r) {
        r.setAutoExpand(tab.autoExpand ? 1 : 0);
        if (tab.pictureInNewWindow) r.setLks(-1);
        r.setInternalLinksFlag(tab.internalLinks ? 1 : 0);
        r.setHidden(tab.hidden);
        // A non-zero hidden value forces the hidden icon; clearing it resets only a record still
        // showing that icon, keeping any other choice.
        if (tab.hidden != 0)
            r.setIcon(kIconHidden);
        else if (r.icon() == kIconHidden)
            r.setIcon(0);
    });

    // Linking concerns the current Directory only.
    const std::size_t c = static_cast<std::size_t>(t_.current());
    auto& r = t_.main()[c].record;
    const std::string file(text::trim(tab.linkFile));
    const std::string address(text::trim(tab.webAddress));
    // The panel shows the current link: given back unchanged, it is kept
    // as it is, not stored again.
    const std::string shown(text::trim(tab.linkShown));
    // Example: a linked file (type 1) shown as "a.txt" and given back as "a.txt" is unchanged, so
    // no new link item is appended.
    const bool unchanged =
        (!file.empty() && r.linkType() == 1 && file == shown) ||
        (file.empty() && !address.empty() && r.linkType() == 2 && address == shown);
    if (unchanged) {
        // nothing to store
    } else if (!file.empty()) {
        // With flen at least 1 the Directory holds data that linking would clear, so the user must
        // answer Yes.
        if (r.flen() >= 1 && p_.ask("数据文件不为空，是否设置目录文件链接，设置后数据将清空!",
                                    Buttons::YesNo) != Answer::Yes)
            return makeError(ErrorCode::Cancelled, "");
        if (auto s = link(c, 1, file); !s) return s;
    } else if (!address.empty()) {
        if (r.linkType() == 1) {
            const char* msg = "已经是外部链接文件，不能设置链接，新建一空目录后再设置!";
            p_.message(msg);
            return shownError(ErrorCode::Refused, msg);
        }
        if (r.flen() >= 1 && p_.ask("数据文件不为空，是否设置\"直接链接网址\"，设置后数据将清空!",
                                    Buttons::YesNo) != Answer::Yes)
            return makeError(ErrorCode::Cancelled, "");
        if (auto s = link(c, 2, address); !s) return s;
    } else {
        // Both fields empty removes the link type, leaving the stored link position and length
        // untouched.
        r.setLinkType(0);
    }
    t_.dataChanged(c);
    modified();
    return Ok{};
}

DirectoryInfo PropertiesEditor::info(std::size_t index) const {
    const auto& r = t_.main()[index].record;
    return DirectoryInfo{r.directoryId(), r.created(), r.modified(), dataSizeText(r.flen())};
}

Status PropertiesEditor::storeSummary(std::size_t index, std::string_view text) {
    if (s_.readingMode) return makeError(ErrorCode::ReadingMode, "");
    if (t_.main().empty() || index >= t_.main().size()) {
        p_.message(kEmptyTree);
        return shownError(ErrorCode::Empty, kEmptyTree);
    }
    auto& r = t_.main()[index].record;
    std::string_view trimmed = text::trim(text);
    // A blank text clears all three summary fields instead of storing an empty item.
    if (trimmed.empty()) {
        r.setSummaryPosition(0);
        r.setSummaryLength(0);
        r.setSummarySelector(0);
    } else {
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(trimmed.data()),
                                            trimmed.size());
        auto item = items_.append(ItemWriter::Item::Summary, bytes);
        if (!item) return item.error();
        r.setSummaryPosition(item->position);
        r.setSummaryLength(item->length);
        r.setSummarySelector(1);
    }
    modified();
    return Ok{};
}

}  // namespace qz::tree
