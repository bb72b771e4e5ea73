// A data file read and written in blocks at explicit positions. Every
// position handed in is checked against the file's size by the caller or
// here; nothing is read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace qz::store {

// What tells one file from another, and whether it changed: device and
// inode, size and modification time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool sameFile(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` (links followed); nullopt when none.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

// Flushes a folder's entries (after a rename into it).
bool syncFolder(const std::filesystem::path& folder);

// The in-kernel copy DataFile::copyFrom tries first (copy_file_range's
// arguments and result). Tests put a failing one in its place; returns
// the one it replaces. Not for use while copies run.
using KernelCopy = long (*)(int in, std::int64_t* inOffset, int out, std::int64_t* outOffset,
                            std::size_t length);
KernelCopy replaceKernelCopy(KernelCopy copy);

class DataFile {
  public:
    enum class Mode { Read, ReadWrite };

    DataFile() = default;
    ~DataFile();
    DataFile(DataFile&& other) noexcept;
    DataFile& operator=(DataFile&& other) noexcept;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // ReadWrite creates the file when missing.
    static Result<DataFile> open(const std::filesystem::path& path, Mode mode);

    bool isOpen() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    // Current size, asked of the file system each time (other writers may
    // have appended).
    std::uint64_t size() const;

    // Reads exactly out.size() bytes at `offset`; false when the file is
    // shorter or the read fails.
    bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Writes all bytes at `offset`.
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Copies `length` bytes of `source` from `sourceOffset` to `offset` of
    // this file, inside the kernel where it can (a file system that shares
    // or copies on the server does no copy at all); through a buffer where
    // the kernel cannot copy between these files. False on a failed read or
    // write, or when the source is shorter.
    bool copyFrom(const DataFile& source, std::uint64_t sourceOffset, std::uint64_t length,
                  std::uint64_t offset);
    // Appends at the current end; `writtenAt` receives the offset used.
    bool append(std::span<const std::uint8_t> bytes, std::uint64_t* writtenAt = nullptr);
    bool truncate(std::uint64_t size);
    // An advisory lock that every instance of the program (and the CLI)
    // asks for before it opens a Book; false when another holds it.
    bool tryLockExclusive();
    // The lock a reader takes: shared with other readers, refused while a
    // writer holds the exclusive one.
    bool tryLockShared();
    bool sync();
    // Starts writing the range's data to the disk without waiting for it:
    // a long write flushed at its end then waits for its tail only, not for
    // all of it. Durability still needs sync().
    void startWriteback(std::uint64_t offset, std::uint64_t length);
    void close();

    std::optional<FileIdentity> identity() const;
    // Gives this file the permission bits, owner and group of `original`
    // (owner and group where permitted), so that a file written anew in
    // its place keeps them.
    bool copyModeFrom(const std::filesystem::path& original);

  private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace qz::store
