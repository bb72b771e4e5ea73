/*
 * Wraps POSIX descriptors for whole-file I/O. It replaces a file through a temporary written
 * beside it, flushed and renamed, and it reads a regular file whole or in pieces and appends to an
 * owner-only file. writeFileAtomically is a single-chunk use of writeStreamAtomically. The
 * ChunkWriter there records the errno of a failed write, so the final error names the system
 * cause. Reads go through openRegular, which checks the type on the opened descriptor rather than
 * on the path.
 */
#include "text/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace qz::text {
namespace {

// A regular file open for reading, judged on the descriptor read from: a
// FIFO is not waited on (non-blocking open) and a device not read without
// end. Closed with the object.
struct RegularFile {
    int fd = -1;
    std::uint64_t size = 0;
    RegularFile() = default;
    // Move-only: the source gives up its descriptor (set to -1), so only one destructor closes it.
    RegularFile(RegularFile&& o) noexcept : fd(std::exchange(o.fd, -1)), size(o.size) {}
    RegularFile& operator=(RegularFile&&) = delete;
    ~RegularFile() {
        if (fd >= 0) ::close(fd);
    }
};

Result<RegularFile> openRegular(const std::filesystem::path& path) {
    RegularFile f;
    // O_NONBLOCK keeps open from waiting for a writer on a FIFO; the type check below then refuses
    // it.
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f.fd < 0)
        return makeError(errno == ENOENT ? ErrorCode::Missing : ErrorCode::Unreadable,
                         "cannot open " + path.string() + ": " + std::strerror(errno));
    // Checked on the descriptor, not the path, so the file judged is the one that will be read.
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return makeError(ErrorCode::Unreadable, path.string() + " is not a regular file");
    f.size = static_cast<std::uint64_t>(st.st_size);
    return f;
}

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked; the loop advances past what was taken and retries
        // after EINTR.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    // The pid and a process-wide counter keep concurrent writers apart: target /a/b.txt, pid 412
    // and the third call give /a/.b.txt.tmp412.2; O_EXCL below refuses a name that already exists.
    std::string name = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) +
                       "." + std::to_string(counter++);
    return target.parent_path() / name;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    return writeStreamAtomically(
               target,
               [&](const ChunkWriter& write) -> Status {
                   if (!write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}))
                       return makeError(ErrorCode::Write, "write failed");
                   return Ok{};
               })
        .ok();
}

Status writeStreamAtomically(const std::filesystem::path& target,
                             const std::function<Status(const ChunkWriter&)>& produce) {
    namespace fs = std::filesystem;
    std::error_code ec;
    int writeErrno = 0;
    auto writerFor = [&](int fd) -> ChunkWriter {
        // Captures writeErrno by reference so failure() can replace a generic error with the
        // system message of the write that failed.
        return [fd, &writeErrno](std::span<const std::uint8_t> piece) {
            if (writeAll(fd, {reinterpret_cast<const char*>(piece.data()), piece.size()}))
                return true;
            writeErrno = errno;
            return false;
        };
    };
    auto failure = [&](const Error& e) -> Error {
        // With no recorded errno, the caller's own error is returned as it is.
        if (writeErrno == 0) return e;
        return makeError(ErrorCode::Write, "cannot write " + target.string() + ": " +
                                               std::system_category().message(writeErrno));
    };
    const auto status = fs::status(target, ec);
    // A device or pipe cannot be renamed over, so it is written in place and not atomically.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return makeError(ErrorCode::Write, "cannot open " + target.string());
        Status r = produce(writerFor(fd));
        if (::close(fd) != 0 && r && writeErrno == 0) writeErrno = errno;
        // When produce succeeded but a write or the close failed, failure() replaces the
        // placeholder error with the errno message.
        if (!r || writeErrno) return failure(r ? makeError(ErrorCode::Write, "") : r.error());
        return Ok{};
    }
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    fs::path tmp = temporaryBeside(target);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return makeError(ErrorCode::Write, "cannot write beside " + target.string());
    // Copies the existing mode onto the temporary so the rename keeps the target's permissions; a
    // new file gets 0644 less the umask.
    if (fs::exists(status)) ::fchmod(fd, static_cast<mode_t>(status.permissions()));
    Status r = produce(writerFor(fd));
    // fsync comes before rename so the new name never points at data that is not yet on disk.
    bool ok = r.ok() && ::fsync(fd) == 0;
    // An fsync failure is recorded only when produce succeeded; otherwise produce's own error is
    // kept.
    if (!ok && r && writeErrno == 0) writeErrno = errno;
    if (::close(fd) != 0 && ok) {
        writeErrno = errno;
        ok = false;
    }
    // rename swaps the target in one step within one filesystem, which is why the temporary is
    // made in the same folder.
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        writeErrno = errno;
        ok = false;
    }
    if (ok) return Ok{};
    // Any failure after the temporary was created removes it and leaves the target untouched.
    fs::remove(tmp, ec);
    return failure(r ? makeError(ErrorCode::Write, "cannot write " + target.string()) : r.error());
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes) {
    auto in = openRegular(path);
    // The size comes from fstat; a file over maxBytes (64 MiB by default) is refused before
    // anything is allocated.
    if (!in || in->size > maxBytes) return std::nullopt;
    std::string data(static_cast<std::size_t>(in->size), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(in->fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // An error, or end of file before the stat size because the file shrank, stops the loop
        // and yields nullopt below; bytes added after fstat are not read.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done != data.size()) return std::nullopt;
    return data;
}

bool appendPrivately(const std::filesystem::path& file, std::string_view line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);  // also when it was there before with wider rights
    // One write call: a partial write counts as failure rather than being continued.
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && ok;
}

Status readFileInPieces(const std::filesystem::path& path, const ChunkWriter& sink,
                        std::size_t piece) {
    auto in = openRegular(path);
    if (!in) return in.error();
    // With piece 0, read returns 0 at once and the loop ends as at end of file, passing nothing to
    // sink.
    std::vector<std::uint8_t> buffer(piece);
    for (;;) {
        const ssize_t n = ::read(in->fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return makeError(ErrorCode::Io,
                             "cannot read " + path.string() + ": " + std::strerror(errno));
        if (n == 0) break;
        if (!sink(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n))))
            return makeError(ErrorCode::Write, "the output could not be written");
    }
    return Ok{};
}

}  // namespace qz::text
