/*
 * Appends bytes to a session file inside a transaction. SessionAppender::begin takes the mutex of
 * the file's kind, opens the file and records its size. AppendTransaction::write adds at the end.
 * commit keeps the bytes; rollback, move-assignment over a pending transaction, or destruction
 * truncates back to the recorded size. Copies of an appender share one mutex array, so appends to
 * one kind are serialized across them.
 */
#include "book/session_append.h"

#include <limits>
#include <utility>

#include "format/content_record.h"

namespace qz::store {

namespace {
constexpr const char* kAppendFailed = "保存数据出错32！";
}

AppendTransaction& AppendTransaction::operator=(AppendTransaction&& other) noexcept {
    if (this != &other) {
        rollback();
        lock_ = std::move(other.lock_);
        path_ = std::move(other.path_);
        file_ = std::move(other.file_);
        start_ = other.start_;
        // Clearing the source's flag keeps its destructor from truncating the file this
        // transaction now owns.
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

AppendTransaction::~AppendTransaction() {
    rollback();
}

Result<std::uint64_t> AppendTransaction::write(std::span<const std::uint8_t> bytes) {
    if (!active_) return makeError(ErrorCode::Append, kAppendFailed);
    // Returns the offset where the bytes begin. Empty input returns the end offset without
    // writing.
    const std::uint64_t at = file_.size();
    if (!bytes.empty() && !file_.writeAt(at, bytes))
        return makeError(ErrorCode::Append, kAppendFailed);
    return at;
}

void AppendTransaction::commit() {
    // Clearing active_ first makes the rollback below a no-op, and a second commit is harmless.
    active_ = false;
    file_ = DataFile();
    if (lock_.owns_lock()) lock_.unlock();
}

void AppendTransaction::rollback() {
    if (active_ && file_.isOpen()) file_.truncate(start_);
    commit();
}

SessionAppender::SessionAppender(SessionFiles files)
    : files_(std::move(files)),
      locks_(std::make_shared<std::array<std::mutex, kSessionFileKinds>>()) {}

Result<AppendTransaction> SessionAppender::begin(SessionFileKind kind) const {
    if (!locks_ || files_.folder().empty()) return makeError(ErrorCode::Append, kAppendFailed);
    AppendTransaction t;
    // The lock is held before the size is read, so start_ cannot move under another append of the
    // same kind.
    t.lock_ = std::unique_lock((*locks_)[static_cast<std::size_t>(kind)]);
    t.path_ = files_.file(kind);
    auto f = DataFile::open(t.path_, DataFile::Mode::ReadWrite);
    if (!f) return makeError(ErrorCode::Append, kAppendFailed);
    t.file_ = std::move(*f);
    t.start_ = t.file_.size();
    t.active_ = true;
    return t;
}

Result<std::pair<std::uint32_t, std::uint32_t>> SessionAppender::appendItem(
    SessionFileKind kind, std::span<const std::uint8_t> content) const {
    // Four zero bytes precede the encoded record in the stored item.
    std::vector<std::uint8_t> item(4, 0);
    const std::vector<std::uint8_t> rec = encodeRecord(content);
    item.insert(item.end(), rec.begin(), rec.end());
    auto t = begin(kind);
    if (!t) return t.error();
    // Returned positions are 32-bit, so the whole item must end within that range: a start of
    // 4294967290 with a 10-byte item is refused.
    if (t->start() + item.size() > std::numeric_limits<std::uint32_t>::max())
        return makeError(ErrorCode::TooLarge, "the session file is full");
    auto at = t->write(item);
    if (!at) return at.error();
    t->commit();
    // Written at offset 100, the item yields 101. The length counts the encoded record only, not
    // the 4-byte prefix.
    return std::pair{static_cast<std::uint32_t>(*at + 1), static_cast<std::uint32_t>(rec.size())};
}

}  // namespace qz::store
