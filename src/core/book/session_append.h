// Appends to a session's files. Every write to a session file goes through
// one AppendTransaction: it takes the file's lock (one per file of the
// session, shared by every copy of its SessionAppender), writes at the end,
// and is committed, or else cuts the file back to where it was when it
// ends. Appends to one file take turns on any thread; items already in a
// file never move, so readers may read them meanwhile.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "book/session_files.h"
#include "common/result.h"
#include "format/data_file.h"

namespace qz::store {

class AppendTransaction {
  public:
    AppendTransaction() = default;
    AppendTransaction(AppendTransaction&& other) noexcept { *this = std::move(other); }
    AppendTransaction& operator=(AppendTransaction&& other) noexcept;
    AppendTransaction(const AppendTransaction&) = delete;
    AppendTransaction& operator=(const AppendTransaction&) = delete;
    // Not committed: the file is cut back to start().
    ~AppendTransaction();

    DataFile& file() { return file_; }
    const std::filesystem::path& path() const { return path_; }
    // The file's size when the transaction began (0-based offset of its
    // first byte).
    std::uint64_t start() const { return start_; }
    // The file's size now.
    std::uint64_t end() const { return file_.size(); }
    // Appends `bytes` at the end; the offset they landed at.
    Result<std::uint64_t> write(std::span<const std::uint8_t> bytes);
    // Keeps what was written and lets the next append in.
    void commit();
    // Cuts the file back now and lets the next append in.
    void rollback();

  private:
    friend class SessionAppender;
    std::unique_lock<std::mutex> lock_;
    std::filesystem::path path_;
    DataFile file_;
    std::uint64_t start_ = 0;
    bool active_ = false;
};

class SessionAppender {
  public:
    SessionAppender() = default;
    explicit SessionAppender(SessionFiles files);

    const SessionFiles& files() const { return files_; }
    // Waits for the file's lock and opens it for appending. Transactions
    // over several files are begun in the order of SessionFileKind.
    Result<AppendTransaction> begin(SessionFileKind kind) const;
    // [0][record of `content`] as one committed item of `kind`'s file:
    // its 1-based position and the record's length.
    Result<std::pair<std::uint32_t, std::uint32_t>> appendItem(
        SessionFileKind kind, std::span<const std::uint8_t> content) const;

  private:
    SessionFiles files_;
    std::shared_ptr<std::array<std::mutex, kSessionFileKinds>> locks_;
};

}  // namespace qz::store
