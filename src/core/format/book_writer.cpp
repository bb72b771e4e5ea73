/*
 * Lays a Book out at the end of a data file in three stages. writeBook first fills the header and
 * the settings block with each section's length and the position of each later section. It then
 * writes the sections in their fixed order. Last, it computes the Book checksum over the written
 * bytes and patches it into the header at the start. A step text callback and an optional
 * byte-counting Progress follow the work, and any failed or cancelled write cuts the file back to
 * where the Book began.
 */
#include "format/book_writer.h"

#include <limits>
#include <type_traits>

#include "common/byte_io.h"
#include "common/progress.h"
#include "format/book_file.h"
#include "format/content_record.h"
#include "format/data_file.h"

namespace qz::store {
namespace {

// Narrows a size to a 32-bit field; writeBook checks the running position against the 32-bit range
// before any byte is written.
std::uint32_t len32(std::size_t n) {
    return static_cast<std::uint32_t>(n);
}

}  // namespace

std::span<const std::uint8_t> recordBytes(std::span<const DirectoryRecord> records) {
    // A record is its 296 bytes and nothing else, so the records of a
    // vector lie one after another exactly as they are stored.
    static_assert(sizeof(DirectoryRecord) == format::kRecordBytes);
    static_assert(std::is_standard_layout_v<DirectoryRecord>);
    // The view aliases the vector's storage and is valid only while that vector is neither resized
    // nor destroyed.
    return {reinterpret_cast<const std::uint8_t*>(records.data()),
            records.size() * format::kRecordBytes};
}

Result<std::uint64_t> writeBook(DataFile& out, BookSections& s,
                                const std::function<void(std::string_view)>& progress,
                                Progress* bytes) {
    auto step = [&](std::string_view text) {
        if (progress) progress(text);
        if (bytes) bytes->setText(std::string(text));
    };
    // Each tree line needs its own Directory record; a mismatch is refused before the header or
    // block is touched.
    if (s.records.size() != s.tree.size())
        return makeError(ErrorCode::Tree, "the tree and the Directory records differ in number");

    const std::string treeText = writeTreeText(s.tree);
    const ByteVector treeRecord = encodeSource(
        std::span(reinterpret_cast<const std::uint8_t*>(treeText.data()), treeText.size()));

    BookHeader& h = s.header;
    SettingsBlock& b = s.settings;
    h.setDirectoryCount(static_cast<std::int32_t>(s.records.size()));
    h.setRecordSize(static_cast<std::int32_t>(format::kRecordBytes));
    h.setNoticeLength(len32(s.notice.size()));
    h.setTreeRecordLength(len32(treeRecord.size()));
    h.setPageAreaLength(len32(s.pageArea.size()));
    h.setLinkAreaLength(len32(s.linkArea.size()));

    // Positions relative to S of the sections after the settings block.
    std::uint64_t at = format::kHeaderBytes + s.notice.size() +
                       s.records.size() * format::kRecordBytes + treeRecord.size() +
                       s.pageArea.size() + s.linkArea.size() + format::kSettingsBlockBytes;
    b.setReservedLength(0);
    b.setAnnotationRecordLength(len32(s.annotationRecord.size()));
    b.setHeaderPictureRecordLength(len32(s.headerPictureRecord.size()));
    b.setLeadingSectionsLength(len32(s.annotationRecord.size() + s.headerPictureRecord.size()));
    b.setMusicAreaLength(len32(s.musicArea.size()));
    b.setPictureRecordLength(len32(s.pictureRecord.size()));
    b.setSetPictureLength(0);
    b.setSideFolderImageLength(len32(s.sideFolderImage.size()));
    // Skips the sections between the settings block and the attachment index, the fixed-size
    // interface block among them, so that at becomes the index's position relative to S.
    at += s.annotationRecord.size() + s.headerPictureRecord.size() + s.musicArea.size() +
          s.pictureRecord.size() + format::kInterfaceBlockBytes + s.sideFolderImage.size();
    b.setAttachmentIndexStart(len32(at));
    at += s.attachmentIndex.size();
    b.setAttachmentIndexEnd(len32(at));
    at += s.attachmentData.size();
    // An empty summary area or an empty external file set stores start 0; the web template stores
    // its position even when it is empty.
    b.setSummaryAreaStart(s.summaryArea.empty() ? 0 : len32(at));
    b.setSummaryAreaLength(len32(s.summaryArea.size()));
    at += s.summaryArea.size();
    b.setExternalFilesStart(s.externalFiles.empty() ? 0 : len32(at));
    b.setExternalFilesLength(len32(s.externalFiles.size()));
    at += s.externalFiles.size();
    b.setWebTemplateStart(len32(at));
    b.setWebTemplateLength(len32(s.webTemplate.size()));
    at += s.webTemplate.size();
    b.setBookSettingsLength(len32(s.bookSettings.size()));
    at += s.bookSettings.size();
    // at has counted every byte by now, so a Book reaching past 4 GiB is refused before writing
    // rather than given wrapped positions.
    if (at > std::numeric_limits<std::uint32_t>::max())
        return makeError(ErrorCode::TooLarge, "a Book file holds at most 4 GiB");
    b.clearSaveScratch();
    b.setOpenModeCopy(static_cast<std::uint8_t>(h.openMode().value_or(OpenMode::Normal)));

    // The header must be final before its checksum is taken: filler drawn, Book checksum zeroed
    // and upgrade mark set, then updateHeaderChecksum.
    h.drawFiller();
    h.setBookChecksum(0);
    if (s.upgradeFile) {
        std::string sig = h.signature();
        // For an upgrade file, the last character of the signature becomes @; an empty signature
        // is left as it is.
        if (!sig.empty()) sig.back() = '@';
        h.setSignature(sig);
    }
    h.updateHeaderChecksum();

    std::string notice = s.notice;
    // Each byte is raised by the notice key modulo 256; for example, key 5 turns byte 0xFE into
    // 0x03.
    for (char& c : notice) c = static_cast<char>(static_cast<std::uint8_t>(c) + h.noticeKey());

    const std::uint64_t start = out.size();
    std::uint64_t pos = start;
    auto put = [&](std::span<const std::uint8_t> data) {
        // Empty sections are skipped without a write, and after each write a cancel in Progress
        // turns into a failure.
        if (data.empty()) return true;
        if (!out.writeAt(pos, data)) return false;
        pos += data.size();
        if (bytes) bytes->step(data.size());
        return !(bytes && bytes->cancelled());
    };
    auto area = [&](const AreaSource& a) { return writeArea(out, pos, a, bytes); };
    auto fail = [&]() -> Error {
        // Cuts off whatever part of this Book was written, so the file ends where it did before; a
        // cancel is reported apart from a write error.
        out.truncate(start);
        if (bytes && bytes->cancelled()) return makeError(ErrorCode::Cancelled);
        return makeError(ErrorCode::Write, "cannot write the Book to " + out.path().string());
    };
    if (bytes)
        bytes->setRange(
            format::kHeaderBytes * 2 + notice.size() + s.records.size() * format::kRecordBytes +
            treeRecord.size() + s.pageArea.size() + s.linkArea.size() + b.written().size() +
            s.annotationRecord.size() + s.headerPictureRecord.size() + s.musicArea.size() +
            s.pictureRecord.size() + s.interfaceBlock.size() + s.sideFolderImage.size() +
            s.attachmentIndex.size() + s.attachmentData.size() + s.summaryArea.size() +
            s.externalFiles.size() + s.webTemplate.size() + s.bookSettings.size());

    // Short-circuiting && stops at the first failed or cancelled write, so no later section is
    // written.
    bool ok = put(h.bytes()) &&
              put({reinterpret_cast<const std::uint8_t*>(notice.data()), notice.size()});
    // The records in one write: a Book of 20,000 Directories is not 20,000
    // system calls.
    ok = ok && put(recordBytes(s.records));
    step("正在写正文数据(" + std::to_string(s.records.size()) + ")-");
    ok = ok && put(treeRecord) && area(s.pageArea) && area(s.linkArea);
    step("正在写设置数据");
    ok = ok && put(b.written());
    step("正在写封面数据");
    ok = ok && area(s.annotationRecord);
    step("正在写标头图片数据");
    ok = ok && area(s.headerPictureRecord);
    step("正在写音乐数据(" + std::to_string(s.records.size()) + ")-");
    ok = ok && area(s.musicArea);
    step("正在写图片数据");
    ok = ok && area(s.pictureRecord) && put(s.interfaceBlock);
    step("正在写设置的图片数据");
    ok = ok && area(s.sideFolderImage);
    step("正在写附件数据(" + std::to_string(s.records.size()) + ")-");
    ok = ok && area(s.attachmentIndex) && area(s.attachmentData);
    step("正在写属性数据");
    ok = ok && area(s.summaryArea);
    step("正在写外部链接数据");
    ok = ok && area(s.externalFiles);
    step("正在写网页模板数据");
    ok = ok && area(s.webTemplate);
    step("正在写文书配置文件");
    ok = ok && area(s.bookSettings);
    // The trailing header copy is written only for normal open mode, and it still carries the
    // zeroed Book checksum.
    if (ok && h.openMode() == OpenMode::Normal) ok = put(h.bytes());
    if (!ok) return fail();

    // The Book checksum is the last thing written.
    step("正在数据验证...");
    // The sum covers every byte from S to the end, and each header copy in that range holds 0 in
    // its checksum field.
    std::uint32_t sum = computeBookChecksum(out, start, pos - start);
    h.setBookChecksum(sum);
    std::array<std::uint8_t, 4> field{};
    writeLE<std::uint32_t>(field, 0, sum);
    // Patches only the four checksum bytes at offset 228 of the header at S; the in-memory header
    // was given the sum just before.
    if (!out.writeAt(start + 228, field)) return fail();
    return start;
}

}  // namespace qz::store
