/*
 * Takes a Directory's background media into the session music file and reads it back out.
 * applyMediaTab sets the borrow flag on one Directory or its subtree, then either clears the
 * record's music position and length or stores the media through appendMusicFile and points the
 * record at the new item. For a web address or outside link, the stored file is a one-line GBK
 * file that holds only the path. mediaSource picks the Directory whose media plays. extractMedia
 * and readMediaLink both go through copyMedia, which feeds a sink from a Content record or from
 * raw bytes in 1 MiB pieces.
 */
#include "book/media_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "book/item_locator.h"
#include "book/session_append.h"
#include "format/content_record_file.h"
#include "format/media_type.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

// The selector the record's music item is read with (a Book split into
// volumes keeps its music beside its Pages).
std::uint8_t musicSelectorOf(const DirectoryRecord& r) {
    const std::uint8_t s = r.musicSelector();
    // A zero music selector falls back to the page selector only when that is 2 or more. For
    // example, music 0 with page 3 gives 3, music 0 with page 1 gives 0, and music 5 gives 5
    // whatever the page.
    return s == 0 && r.pageSelector() >= 2 ? r.pageSelector() : s;
}

// A record with isv 3 or 4 has its music read as a Content record through copyRecord; any other
// isv is copied raw. When applyMediaTab stores media, it moves isv 0 to 3 and 1 to 4.
bool storedAsRecord(const DirectoryRecord& r) {
    return r.isv() == 3 || r.isv() == 4;
}

// A throwaway playing copy: no flush to disk, nothing to keep after a crash.
class PrivateFile {
  public:
    // O_TRUNC overwrites any earlier copy at the path, and mode 0600 applies only when the file is
    // created. On failure fd_ stays negative, which opened() reports, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    explicit PrivateFile(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
    ~PrivateFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    bool opened() const { return fd_ >= 0; }
    // Loops because write may take fewer bytes than asked. EINTR retries, while any other error or
    // a zero-byte write returns false, so extractMedia removes the partial file.
    bool write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return true;
    }
    // fd_ is cleared before closing so the destructor does not close the descriptor again. The
    // close result is returned because close can report an error the writes did not.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

Result<std::uint64_t> copyMedia(const OpenBook& book, const DirectoryRecord& r,
                                const ByteSink& sink) {
    // Zero in either field is the cleared state applyMediaTab writes, so it means no media.
    if (r.musicLength() == 0 || r.musicPosition() == 0)
        return makeError(ErrorCode::Missing, "no media");
    const std::uint8_t selector = musicSelectorOf(r);
    if (storedAsRecord(r))
        return book.copyRecord(ItemKind::Music, selector, r.musicPosition(), 0, r.musicLength(),
                               sink, &r);
    // Stored raw: copied as it lies, a piece at a time.
    constexpr std::uint64_t kPiece = 1u << 20;
    // For example, a 2.5 MiB raw clip is read as 1 MiB, 1 MiB, then 0.5 MiB at musicPosition +
    // done. The loop stops at the first read error or sink refusal, so on success the total equals
    // musicLength.
    std::uint64_t done = 0;
    while (done < r.musicLength()) {
        const std::uint64_t n = std::min<std::uint64_t>(kPiece, r.musicLength() - done);
        auto bytes = book.readItemBytes(ItemKind::Music, selector, r.musicPosition() + done, n, &r);
        if (!bytes) return bytes.error();
        if (!sink(*bytes)) return makeError(ErrorCode::Io, "write failed");
        done += n;
    }
    return done;
}

}  // namespace

// The file and the size limit are checked before an append is begun, so a refused file never opens
// the music session file. The append is kept only when commit runs.
Result<tree::StoredItem> OpenBook::appendMusicFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return makeError(ErrorCode::Missing, "数据文件已被删除！");
    const std::uint64_t size = fs::file_size(file, ec);
    if (ec) return makeError(ErrorCode::Io, "cannot read " + file.string());
    if (!withinSizeLimit(size)) return makeError(ErrorCode::TooLarge, msg::kTooLarge);
    auto out = appender_.begin(SessionFileKind::Music);
    if (!out) return out.error();
    // Compressed media goes in stored blocks, in pieces: never whole in memory.
    auto rec = Compressionfile1(file, out->path());
    if (!rec) return rec.error();
    // A zero stored length or an end past kMaxBookData returns before commit, so the appended
    // bytes are not kept.
    if (rec->storedLength == 0 || out->end() > kMaxBookData)
        return makeError(ErrorCode::Append, "保存数据出错32！");
    out->commit();
    // The position is one past the record's offset, so an item stored at offset 0 still gets a
    // nonzero position, and copyMedia does not mistake it for no media.
    return tree::StoredItem{static_cast<std::uint32_t>(rec->position + 1),
                            static_cast<std::uint32_t>(rec->storedLength)};
}

Result<MediaTaken> applyMediaTab(OpenBook& book, std::size_t index, const MediaTab& tab,
                                 bool wordWrap) {
    if (book.readingMode()) return makeError(ErrorCode::ReadingMode);
    auto& main = book.tree().main();
    if (index >= main.size()) return makeError(ErrorCode::Index, "no such Directory");
    // With subtree set, the borrow flag goes to index and each Directory up to subtreeEnd(index);
    // otherwise it goes to index alone. The media itself changes only at index.
    const std::size_t end = tab.subtree ? main.subtreeEnd(index) : index + 1;
    bool changed = false;
    for (std::size_t j = index; j < end; ++j) {
        auto& r = main[j].record;
        const std::uint8_t flag = tab.precedingMedia ? 1 : 0;
        // Only a differing flag counts, so applying the same tab twice reports no change.
        if (r.precedingMediaFlag() != flag) {
            r.setPrecedingMediaFlag(flag);
            book.tree().dataChanged(j);
            changed = true;
        }
    }
    auto& r = main[index].record;
    MediaTaken taken = MediaTaken::Unchanged;
    // Without media, both fields are cleared. With media but an empty path, the record is left as
    // it is and Unchanged is returned.
    if (!tab.hasMedia) {
        if (r.musicLength() != 0 || r.musicPosition() != 0) {
            r.setMusicPosition(0);
            r.setMusicLength(0);
            taken = MediaTaken::Removed;
        }
    } else if (!tab.path.empty()) {
        const fs::path file(tab.path);
        std::error_code ec;
        const bool web = isWebAddress(tab.path);
        // A local path that is not a regular file returns Refused before anything is stored.
        if (!web && !fs::is_regular_file(file, ec)) return MediaTaken::Refused;
        std::uint8_t type = mediaTypeForName(tab.path);
        tree::StoredItem item;
        if (web || tab.outsideLink) {
            // Only the path is stored: one GBK line in a private file.
            const fs::path link = book.session().folder() / "outmusic";
            // The path is converted to GBK and ended with CRLF; readMediaLink strips the trailing
            // CR, LF and spaces when reading it back.
            const std::string line = text::utf8ToGbk(tab.path).text + "\r\n";
            // Written atomically under the fixed session-folder name outmusic, then stored like
            // any music file, so a link is an item of the music file too.
            if (!text::writeFileAtomically(link, line))
                return makeError(ErrorCode::Io, "cannot write " + link.string());
            auto stored = book.appendMusicFile(link);
            if (!stored) return stored.error();
            item = *stored;
            type = media::kOutsideLink;
        } else {
            auto stored = book.appendMusicFile(file);
            if (!stored) return stored.error();
            item = *stored;
        }
        // isv 0 becomes 3 and 1 becomes 4, so storedAsRecord reads the new item as a record; other
        // values stay.
        if (r.isv() == 0) r.setIsv(3);
        if (r.isv() == 1) r.setIsv(4);
        r.setMusicPosition(item.position);
        r.setMusicLength(item.length);
        r.setMusicType(type);
        // The selector byte is 1 with wordWrap and 11 without.
        r.setMusicSelectorByte(wordWrap ? 1 : 11);
        taken = MediaTaken::Stored;
    }
    // Store and remove report index as changed once here, while flag changes were reported per
    // Directory in the loop. The state is marked once, and only when something changed.
    if (taken == MediaTaken::Stored || taken == MediaTaken::Removed) {
        book.tree().dataChanged(index);
        changed = true;
    }
    if (changed) book.state().mark();
    return taken;
}

// A Directory's own media wins. Otherwise, only when index borrows, the first earlier Directory
// with a nonzero length is returned. For example, with media at 2 and none at 3 or 4, a borrowing
// 5 gives 2. The backward scan does not stop at Directories that do not borrow.
std::optional<std::size_t> mediaSource(const tree::BookTree& tree, std::size_t index) {
    const auto& main = tree.main();
    if (index >= main.size()) return std::nullopt;
    if (main[index].record.musicLength() > 0) return index;
    if (main[index].record.precedingMediaFlag() == 0) return std::nullopt;
    // j-- > 0 tests before decrementing, so the loop visits index-1 down to 0 and does nothing
    // when index is 0.
    for (std::size_t j = index; j-- > 0;)
        if (main[j].record.musicLength() > 0) return j;
    return std::nullopt;
}

Result<std::uint64_t> extractMedia(const OpenBook& book, const DirectoryRecord& record,
                                   const fs::path& target) {
    PrivateFile out(target);
    if (!out.opened()) return makeError(ErrorCode::Io, "cannot write " + target.string());
    auto copied = copyMedia(
        book, record, [&out](std::span<const std::uint8_t> piece) { return out.write(piece); });
    // Closed whether or not the copy worked, so the descriptor is released on every path.
    const bool closed = out.close();
    // On a copy or close failure the partial target is removed. A copy error is returned in
    // preference to the close error.
    if (!copied || !closed) {
        std::error_code ec;
        fs::remove(target, ec);
        if (!copied) return copied.error();
        return makeError(ErrorCode::Io, "cannot write " + target.string());
    }
    return *copied;
}

Result<std::string> readMediaLink(const OpenBook& book, const DirectoryRecord& record) {
    std::string text;
    auto copied = copyMedia(book, record, [&text](std::span<const std::uint8_t> piece) {
        // A path, not a clip: anything longer is no link.
        if (text.size() + piece.size() > 64 * 1024) return false;
        // Returning false stops the copy, which on the raw path becomes an Io error, so an
        // oversized item never yields a cut-off path.
        text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return true;
    });
    if (!copied) return copied.error();
    // Strips the CRLF the link line was written with, plus any trailing spaces.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace qz::store
