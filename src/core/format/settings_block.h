// The Book's settings block (656 bytes; 660 in files of versions above
// "8.3.9" and below "8.4.6"), which also locates the later sections.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/book_format.h"
#include "format/fixed_record.h"

namespace qz::store {

class SettingsBlock : public FixedRecord<format::kSettingsBlockBytesOld> {
  public:
    SettingsBlock() = default;
    explicit SettingsBlock(std::span<const std::uint8_t> bytes) : FixedRecord(bytes) {}

    // Bytes the block occupies in a file of `formatVersion`.
    static std::size_t storedSize(std::string_view formatVersion);
    // The bytes this program writes (656).
    std::span<const std::uint8_t> written() const {
        return std::span(bytes_).first(format::kSettingsBlockBytes);
    }

    std::string bookText() const { return str(0, 128); }
    // The author's "38.1、目录树项间距(20~50)", copied at every save.
    std::uint8_t treeItemSpacing() const { return bytes_[611]; }
    void setTreeItemSpacing(std::uint8_t v) { bytes_[611] = v; }
    // The author's "62.1、点击目录重取内容": a click on the Directory shown
    // shows it again.
    bool reshowOnClick() const { return bytes_[613] != 0; }
    void setReshowOnClick(bool on) { bytes_[613] = on ? 1 : 0; }
    // Web effects: the switch (0 none, 1 pictures, 2 web pages, 3 both)
    // and the transition number; "59." the wheel zooms pictures of pages.
    // The attachment list's view: 1 large icons, 2 small icons, 3 details.
    std::uint8_t attachmentView() const { return bytes_[392]; }
    void setAttachmentView(std::uint8_t v) { bytes_[392] = v; }
    std::uint8_t effectSwitch() const { return bytes_[472]; }
    std::uint32_t effectNumber() const { return u32(476); }
    std::uint8_t wheelZoom() const { return bytes_[610]; }
    void setBookText(std::string_view v) { setStr(0, 128, v); }
    std::uint32_t reservedLength() const { return u32(220); }
    void setReservedLength(std::uint32_t v) { setU32(220, v); }
    std::uint32_t annotationRecordLength() const { return u32(232); }
    void setAnnotationRecordLength(std::uint32_t v) { setU32(232, v); }
    std::string bookmarkFileName() const { return str(268, 20); }
    void setBookmarkFileName(std::string_view v) { setStr(268, 20, v); }
    std::uint32_t headerPictureRecordLength() const { return u32(292); }
    void setHeaderPictureRecordLength(std::uint32_t v) { setU32(292, v); }
    std::uint32_t musicAreaLength() const { return u32(296); }
    void setMusicAreaLength(std::uint32_t v) { setU32(296, v); }
    // Reserved + annotation + header picture lengths.
    std::uint32_t leadingSectionsLength() const { return u32(300); }
    void setLeadingSectionsLength(std::uint32_t v) { setU32(300, v); }
    // The upgrade password, which ties upgrade and volume files to their
    // Book: byte 305 above 50 when one is kept (11..40 when none), bytes
    // 306..321 its verifier (format/password_field.h).
    std::uint8_t upgradePasswordIndicator() const { return bytes_[305]; }
    bool hasUpgradePassword() const { return bytes_[305] > 50; }
    std::span<const std::uint8_t> upgradePasswordVerifier() const { return field(306, 16); }
    std::span<std::uint8_t> upgradePasswordVerifier() { return field(306, 16); }
    // Bytes 305..321 together.
    std::span<const std::uint8_t> upgradePasswordField() const { return field(305, 17); }
    std::span<std::uint8_t> upgradePasswordField() { return field(305, 17); }
    std::uint8_t openModeCopy() const { return bytes_[324]; }
    void setOpenModeCopy(std::uint8_t v) { bytes_[324] = v; }
    std::uint32_t pictureRecordLength() const { return u32(328); }
    void setPictureRecordLength(std::uint32_t v) { setU32(328, v); }
    std::uint32_t summaryAreaLength() const { return u32(336); }
    void setSummaryAreaLength(std::uint32_t v) { setU32(336, v); }
    std::uint8_t openingScreenKind() const { return bytes_[341]; }
    std::uint8_t closingScreenKind() const { return bytes_[456]; }
    // Values above 2000 are read as 0.
    std::uint32_t setPictureLength() const { return u32(348) > 2000 ? 0 : u32(348); }
    void setSetPictureLength(std::uint32_t v) { setU32(348, v); }
    std::uint32_t sideFolderImageLength() const { return u32(368); }
    void setSideFolderImageLength(std::uint32_t v) { setU32(368, v); }
    std::uint32_t attachmentIndexEnd() const { return u32(388); }
    void setAttachmentIndexEnd(std::uint32_t v) { setU32(388, v); }
    std::uint32_t attachmentIndexStart() const { return u32(400); }
    void setAttachmentIndexStart(std::uint32_t v) { setU32(400, v); }
    std::uint32_t summaryAreaStart() const { return u32(424); }
    void setSummaryAreaStart(std::uint32_t v) { setU32(424, v); }
    std::uint32_t externalFilesStart() const { return u32(464); }
    void setExternalFilesStart(std::uint32_t v) { setU32(464, v); }
    std::uint32_t externalFilesLength() const { return u32(468); }
    void setExternalFilesLength(std::uint32_t v) { setU32(468, v); }
    std::uint32_t webTemplateStart() const { return u32(484); }
    void setWebTemplateStart(std::uint32_t v) { setU32(484, v); }
    std::uint32_t webTemplateLength() const { return u32(488); }
    void setWebTemplateLength(std::uint32_t v) { setU32(488, v); }
    std::uint32_t bookSettingsLength() const { return u32(588); }
    void setBookSettingsLength(std::uint32_t v) { setU32(588, v); }
    // "26.内容为空时不显示": in reading mode a Directory without content
    // leaves the Page shown before on screen, and a search hit on one is
    // not opened.
    bool hideEmptyPages() const { return bytes_[556] == 1; }
    // "29.不启动空格及回车快捷翻页": Space and Enter do not turn pages.
    bool noKeyTurning() const { return bytes_[578] != 0; }
    void setNoKeyTurning(bool on) { bytes_[578] = on ? 1 : 0; }
    // "25.启动时全屏显示": the window starts in full screen with this Book.
    bool fullScreenAtStart() const { return bytes_[480] == 1; }
    void setFullScreenAtStart(bool on) { bytes_[480] = on ? 1 : 0; }
    void setHideEmptyPages(bool on) { bytes_[556] = on ? 1 : 0; }
    // "35、Office文档只允许Office软件打开": Office Pages of the Book read
    // are shown by Office only.
    bool officeOnlyInOffice() const { return bytes_[604] == 1; }
    void setOfficeOnlyInOffice(bool on) { bytes_[604] = on ? 1 : 0; }
    // "7.网页双击自滚动" (stored 0 for on) and its "滚动速度" in milliseconds:
    // a double click in a web Page of a reading-mode Book scrolls it.
    bool autoScroll() const { return bytes_[357] == 0; }
    void setAutoScroll(bool on) { bytes_[357] = on ? 0 : 1; }
    std::uint8_t scrollInterval() const { return bytes_[358]; }
    void setScrollInterval(std::uint8_t ms) { bytes_[358] = ms; }
    // The tree panel's "不显示书签" and "36.不显示页内书签" (the Book's copies,
    // which apply in reading mode).
    bool hideBookmarkTab() const { return bytes_[361] == 1; }
    void setHideBookmarkTab(bool on) { bytes_[361] = on ? 1 : 0; }
    bool hideInPageBookmarks() const { return bytes_[577] == 1; }
    void setHideInPageBookmarks(bool on) { bytes_[577] = on ? 1 : 0; }
    std::uint8_t pinyinSearch() const { return bytes_[600]; }
    void setPinyinSearch(std::uint8_t v) { bytes_[600] = v; }

    // Bytes 618..654, cleared at every save.
    void clearSaveScratch();

    // The block is complete when its bookmark file name ends in ".bj";
    // otherwise the file was not completely written.
    bool bookmarkNameValid() const;
    // The Book id: the bookmark file name without ".bj".
    std::string bookId() const;
};

// The bookmark file name of a Book made now: "yymmddhhnnss.bj".
std::string newBookmarkFileName();

}  // namespace qz::store
