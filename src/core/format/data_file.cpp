/*
 * Keeps one POSIX descriptor per movable DataFile and reads or writes whole spans at explicit
 * offsets with pread and pwrite, looping over short transfers and retrying on EINTR. copyFrom
 * tries the in-kernel copy held in a process-wide atomic function pointer first, then finishes any
 * remainder through a buffer from the offsets that copy already advanced. Size, identity and locks
 * are asked of the descriptor on each call, so they see other writers' changes. A move hands the
 * descriptor over and leaves -1 behind, so exactly one owner closes it.
 */
#include "format/data_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace qz::store {

namespace {

// Adapts copy_file_range to the KernelCopy signature with flags 0; the offsets are passed by
// pointer, so the kernel advances them by each amount it copies.
long systemCopy(int in, std::int64_t* inOffset, int out, std::int64_t* outOffset,
                std::size_t length) {
    static_assert(sizeof(loff_t) == sizeof(std::int64_t));
    return ::copy_file_range(in, reinterpret_cast<loff_t*>(inOffset), out,
                             reinterpret_cast<loff_t*>(outOffset), length, 0);
}

// Loaded once per copyFrom call, so a single copy uses one function throughout, even if
// replaceKernelCopy runs meanwhile.
std::atomic<KernelCopy> kernelCopy{&systemCopy};

// The kernel cannot copy between these two files (another file system on
// an older kernel, one without the call, a special file): the data is
// copied through memory instead. Other errors are the copy's own.
bool copiesThroughMemory(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// Seconds and nanoseconds are folded into one count: 2 s and 5 ns give 2000000005.
FileIdentity identityFrom(const struct stat& st) {
    return FileIdentity{
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

KernelCopy replaceKernelCopy(KernelCopy copy) {
    // A null argument puts systemCopy back, so copyFrom never calls through a null pointer.
    return kernelCopy.exchange(copy ? copy : &systemCopy);
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identityFrom(st);
}

bool syncFolder(const std::filesystem::path& folder) {
    // An empty path means the current folder; O_DIRECTORY makes the open fail for anything that is
    // not a folder.
    int dir = ::open((folder.empty() ? std::filesystem::path(".") : folder).c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool ok = ::fsync(dir) == 0;
    ::close(dir);
    return ok;
}

DataFile::~DataFile() {
    close();
}

// The source is left with -1, so its destructor closes nothing.
DataFile::DataFile(DataFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held until now is closed before the other one is taken, so it is not
        // leaked.
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

Result<DataFile> DataFile::open(const std::filesystem::path& path, Mode mode) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
    // below like every file that is not a regular one. On regular files the
    // flag changes nothing.
    int flags = O_CLOEXEC | O_NONBLOCK | (mode == Mode::Read ? O_RDONLY : (O_RDWR | O_CREAT));
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return makeError(ErrorCode::Io,
                         "cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat st {};
    // The descriptor is closed before returning, so a refused file leaves nothing open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return makeError(ErrorCode::Io, "not a regular file: " + path.string());
    }
    DataFile f;
    f.fd_ = fd;
    f.path_ = path;
    return f;
}

std::uint64_t DataFile::size() const {
    struct stat st {};
    // A closed file or a failed fstat reports 0, the same as an empty file.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool DataFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    // An empty span returns true without touching the file; pread returning 0 means the file ended
    // before the span was filled.
    while (done < out.size()) {
        ssize_t n =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool DataFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    // A zero-byte pwrite counts as failure, so the loop cannot spin forever.
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool DataFile::copyFrom(const DataFile& source, std::uint64_t sourceOffset, std::uint64_t length,
                        std::uint64_t offset) {
    std::int64_t in = static_cast<std::int64_t>(sourceOffset);
    std::int64_t out = static_cast<std::int64_t>(offset);
    std::uint64_t left = length;
    const KernelCopy copy = kernelCopy.load(std::memory_order_relaxed);
    while (left > 0) {
        // Example: length 10 with 4 copied advances in and out by 4 and leaves 6 for the next
        // pass.
        const long n = copy(source.fd_, &in, fd_, &out, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        // Errors the buffer can work around fall through to the break with left unchanged.
        if (n < 0 && !copiesThroughMemory(errno)) return false;
        // 0: the source ended early, or a file system (some FUSE and
        // network ones, /proc) that copies nothing; the buffer tells which.
        if (n <= 0) break;
        left -= static_cast<std::uint64_t>(n);
    }
    if (left == 0) return true;
    // Fall back to reading and writing through a buffer.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 20)));
    while (left > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
        std::span<std::uint8_t> chunk(buffer.data(), n);
        // readAt fails on a source shorter than the remainder, which is how a short source makes
        // the copy return false.
        if (!source.readAt(static_cast<std::uint64_t>(in), chunk) ||
            !writeAt(static_cast<std::uint64_t>(out), chunk))
            return false;
        in += static_cast<loff_t>(n);
        out += static_cast<loff_t>(n);
        left -= n;
    }
    return true;
}

bool DataFile::append(std::span<const std::uint8_t> bytes, std::uint64_t* writtenAt) {
    // The offset is the size at the time of the call, and writtenAt receives it even when the
    // write then fails.
    std::uint64_t at = size();
    if (writtenAt) *writtenAt = at;
    return writeAt(at, bytes);
}

bool DataFile::truncate(std::uint64_t newSize) {
    return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(newSize)) == 0;
}

bool DataFile::tryLockExclusive() {
    // LOCK_NB makes the call return false at once instead of waiting for the holder.
    return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

bool DataFile::tryLockShared() {
    return fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) == 0;
}

bool DataFile::sync() {
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

void DataFile::startWriteback(std::uint64_t offset, std::uint64_t length) {
    // Only a hint: where the call is refused, the flush does it all.
    if (fd_ >= 0)
        (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                                SYNC_FILE_RANGE_WRITE);
}

std::optional<FileIdentity> DataFile::identity() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return identityFrom(st);
}

bool DataFile::copyModeFrom(const std::filesystem::path& original) {
    struct stat st {};
    if (fd_ < 0 || ::stat(original.c_str(), &st) != 0) return false;
    // Owner and group first: changing them may clear set-id bits.
    (void)!::fchown(fd_, st.st_uid, st.st_gid);
    // The mask keeps permission, set-id and sticky bits and drops the file-type bits of st_mode.
    return ::fchmod(fd_, st.st_mode & 07777) == 0;
}

void DataFile::close() {
    // Setting -1 makes a second close, or the destructor after close, do nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace qz::store
