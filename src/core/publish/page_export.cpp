/*
 * Writes one Directory's Page out as a file, choosing the form by the record's link type and
 * stored kind: a redirect page for a web address, a copy of a linked file, a web page with its
 * side files, rich text as stored or as plain text, or the stored bytes as they are. Every single
 * file goes through writeWholeFile, which fills an unnamed file (or a hidden ".part" file) and
 * gives it the target name only after all bytes are written and, with `durable`, flushed. A web
 * Page is unpacked into a staging folder beside the target first, and placeWebPage then moves it
 * in. The cancel flag is polled between pieces. The Book overload checks the index and the
 * Directory password, then hands the record to the reader overload.
 */
#include "publish/page_export.h"

#include "pages/page_wrappers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "format/content_kind.h"
#include "format/page_kinds.h"
#include "pages/text_encoding.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"
#include "tree/directory_password.h"

namespace qz::publish {

namespace fs = std::filesystem;

namespace {

// Staging folders are named prefix + pid + "-XXXXXX", so a later export can tell which process
// made each one.
constexpr std::string_view kStagingPrefix = ".qzexport-";

// A null `cancel` means the export can never be cancelled; a relaxed load is enough because only
// the flag itself is read.
bool cancelled(const PageExportOptions& o) {
    return o.cancel && o.cancel->load(std::memory_order_relaxed);
}

// Only ASCII letters are lowered, and other bytes pass unchanged: "Page.HTM" gives ".htm".
std::string lowerExtension(const fs::path& p) {
    std::string e = p.extension().string();
    for (auto& c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return e;
}

// write may take fewer bytes than asked, so the loop keeps going until all are written; EINTR is
// retried. On false, errno still holds the failing call's error for the caller.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The message reads `what`, then the path, then the system's text for `err`.
Error ioError(ErrorCode code, const std::string& what, const fs::path& p, int err) {
    return makeError(code, what + " " + p.string() + ": " + std::generic_category().message(err));
}

// Flushes a folder, so that a name just given in it survives a crash.
void syncFolder(const fs::path& folder) {
    // A folder that cannot be opened is not synced, and no error is reported.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Staging folders of exports that were killed: their process is gone.
void sweepStaleStaging(const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(kStagingPrefix, 0) != 0) continue;
        // strtol stops at the '-' after the pid, so ".qzexport-1234-ab12Cd" gives 1234. A name
        // without a number gives 0 and is skipped, as is this process's own folder.
        const long pid = std::strtol(name.c_str() + kStagingPrefix.size(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only probes whether the process exists. Only ESRCH (no such process) lets the
        // folder go; EPERM means the process is alive under another user, so its folder is kept.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove_all(e.path(), ignored);
    }
}

Result<fs::path> makeStaging(const fs::path& folder) {
    // Leftovers are swept before the new folder is made, so a folder of this very export is never
    // swept.
    sweepStaleStaging(folder);
    std::string pattern =
        (folder / (std::string(kStagingPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX inside `pattern`'s own buffer, so `pattern` then names the
    // folder it created; POSIX gives that folder mode 0700.
    if (!::mkdtemp(pattern.data()))
        return ioError(ErrorCode::OpenTarget, "cannot write in", folder, errno);
    return fs::path(pattern);
}

// A name in `folder` that is not taken: `stem`, else "stem (2)", "stem (3)"...
fs::path freeName(const fs::path& folder, const std::string& stem) {
    std::error_code ec;
    fs::path p = folder / stem;
    // symlink_status makes a dangling symlink count as taken. With "a" and "a (2)" present, the
    // result is "a (3)".
    for (int n = 2; fs::exists(fs::symlink_status(p, ec)); ++n)
        p = folder / (stem + " (" + std::to_string(n) + ")");
    return p;
}

// A web Page unpacked into `staging`, its main page renamed; moves it into
// `folder`: beside what is there when none of its names is taken, else all
// of it into a new sub-folder. Nothing of it is left in `folder` on failure.
Result<fs::path> placeWebPage(const fs::path& staging, const fs::path& main, const fs::path& folder,
                              const std::string& baseName, bool replace, bool durable) {
    std::error_code ec;
    std::vector<fs::path> entries;
    // The entries are listed before anything moves, so the loops below do not iterate a folder
    // they are changing.
    for (const auto& e : fs::directory_iterator(staging, ec)) entries.push_back(e.path());
    if (ec) return ioError(ErrorCode::Io, "cannot read", staging, ec.value());
    bool clash = false;
    for (const auto& e : entries) {
        const fs::path there = folder / e.filename();
        // Only names already present in `folder` can clash.
        if (!fs::exists(fs::symlink_status(there, ec))) continue;
        // The main page may replace a file of its name; side files never
        // mix with what is there.
        if (e == main && replace && fs::is_regular_file(fs::symlink_status(there, ec))) continue;
        clash = true;
    }
    // On any clash the staging folder itself is renamed to a free name, which takes all of it in
    // one step. The returned path is the main page inside that new folder.
    if (clash) {
        const fs::path own = freeName(folder, baseName);
        if (::rename(staging.c_str(), own.c_str()) != 0)
            return ioError(ErrorCode::Write, "cannot write", own, errno);
        if (durable) syncFolder(folder);
        return own / main.filename();
    }
    // Side files first, the main page last: a page never shows without them.
    std::vector<fs::path> moved;
    // undo removes only what this call moved in, leaving `folder` as it was.
    auto undo = [&] {
        std::error_code ignored;
        for (const auto& m : moved) fs::remove_all(m, ignored);
    };
    for (const auto& e : entries) {
        if (e == main) continue;
        const fs::path there = folder / e.filename();
        // RENAME_NOREPLACE fails with EEXIST if a name appeared after the check above, so a file
        // that appeared meanwhile is never overwritten.
        if (::renameat2(AT_FDCWD, e.c_str(), AT_FDCWD, there.c_str(), RENAME_NOREPLACE) != 0) {
            const int err = errno;
            undo();
            return ioError(ErrorCode::Write, "cannot write", there, err);
        }
        moved.push_back(there);
    }
    const fs::path target = folder / main.filename();
    // With `replace`, plain rename overwrites the old main page in one atomic step.
    const int rc =
        replace ? ::rename(main.c_str(), target.c_str())
                : ::renameat2(AT_FDCWD, main.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0) {
        const int err = errno;
        undo();
        // EEXIST maps to ErrorCode::State, the same code checkTarget gives for a taken name
        // without `replace`.
        return ioError(err == EEXIST ? ErrorCode::State : ErrorCode::Write, "cannot write", target,
                       err);
    }
    if (durable) syncFolder(folder);
    return target;
}

// Even with `replace`, an existing folder, symlink or other non-regular entry is never
// overwritten; it gives ReadOnly.
Status checkTarget(const fs::path& target, bool replace) {
    std::error_code ec;
    const auto st = fs::symlink_status(target, ec);
    if (!fs::exists(st)) return Ok{};
    if (!replace) return makeError(ErrorCode::State, target.string() + " exists");
    if (!fs::is_regular_file(st))
        return makeError(ErrorCode::ReadOnly, target.string() + " is not a file");
    return Ok{};
}

// A page that sends the browser on to `address` at once.
std::string redirectPage(std::string_view addressGbk) {
    // CR and LF are dropped so the address cannot split the meta line.
    std::string line;
    for (char c : addressGbk)
        if (c != '\r' && c != '\n') line += c;
    // The escaped address is used three times: in the Refresh meta tag, as the href and as the
    // link's text.
    const std::string a = pages::escapeHtml(line);
    return "<html>\r\n<head>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
           "<meta http-equiv=\"Refresh\" CONTENT=\"0;URL=" +
           a + "\">\r\n<title>qzebook</title>\r\n</head>\r\n<body>\r\n<a href=\"" + a + "\">" + a +
           "</a>\r\n</body>\r\n</html>\r\n";
}

// An lks() of -1 is what selects ".txt" for a Page kept as plain text.
bool plainTextPage(const store::DirectoryRecord& r) {
    return r.lks() == -1;
}

}  // namespace

Status writeWholeFile(
    const fs::path& target, bool replace,
    const std::function<Status(const std::function<bool(std::string_view)>&)>& produce,
    bool durable) {
    // A taken target without `replace` fails here, before any file is created.
    if (auto ok = checkTarget(target, replace); !ok) return ok;
    // A bare file name has an empty parent, which becomes ".".
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // Unnamed until whole: a kill leaves nothing behind. File systems
    // without O_TMPFILE get a hidden name, removed on failure.
    fs::path hidden;
    // O_TMPFILE makes a file with no name in `folder`. It fails where the file system or kernel
    // lacks it, and then the hidden-name fallback is used.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // For example, target "a.txt" in process 1234 uses ".a.txt.part1234".
        hidden = folder / ("." + target.filename().string() + ".part" + std::to_string(::getpid()));
        fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return ioError(ErrorCode::OpenTarget, "cannot write", target, errno);
    }
    // fail closes the file and removes the hidden name if one was made; an unnamed file simply
    // vanishes when closed.
    auto fail = [&](Error e) -> Status {
        ::close(fd);
        std::error_code ec;
        if (!hidden.empty()) fs::remove(hidden, ec);
        return e;
    };
    // The sink keeps the write error aside, because `produce` may turn a false into its own error.
    // That error is reported first; writeErr is reported only when `produce` succeeded.
    int writeErr = 0;
    Status made = produce([&](std::string_view piece) {
        if (writeAll(fd, piece)) return true;
        writeErr = errno;
        return false;
    });
    if (!made) return fail(made.error());
    if (writeErr) return fail(ioError(ErrorCode::Write, "cannot write", target, writeErr));
    // The data reaches the disk before the file gets any name.
    if (durable && ::fsync(fd) != 0)
        return fail(ioError(ErrorCode::Write, "cannot write", target, errno));
    if (hidden.empty()) {
        // Named through /proc: linkat with AT_EMPTY_PATH needs a capability.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (replace) {
            // Linked under a hidden name, then renamed over the old file.
            hidden =
                folder / ("." + target.filename().string() + ".part" + std::to_string(::getpid()));
            std::error_code ec;
            // A leftover ".part" file from an earlier run with the same pid would make linkat fail
            // with EEXIST, so it is removed first.
            fs::remove(hidden, ec);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) !=
                0) {
                const int err = errno;
                // Nothing was linked, so fail must not remove a name.
                hidden.clear();
                return fail(ioError(ErrorCode::Write, "cannot write", target, err));
            }
        } else if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) !=
                   0) {
            const int err = errno;
            return fail(ioError(err == EEXIST ? ErrorCode::State : ErrorCode::Write, "cannot write",
                                target, err));
        }
    }
    // A hidden name exists here on both the fallback path and the replace path.
    if (!hidden.empty()) {
        const int rc = replace ? ::rename(hidden.c_str(), target.c_str())
                               : ::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, target.c_str(),
                                             RENAME_NOREPLACE);
        if (rc != 0) {
            const int err = errno;
            return fail(ioError(err == EEXIST ? ErrorCode::State : ErrorCode::Write, "cannot write",
                                target, err));
        }
    }
    ::close(fd);
    // Syncing the folder keeps the new name after a crash.
    if (durable) syncFolder(folder);
    return Ok{};
}

std::string exportExtension(const store::DirectoryRecord& r, RichTextAs richText) {
    // A web-address Page is always ".htm", whatever its kind.
    if (r.linkType() == 2) return ".htm";
    const std::uint8_t k = r.istxt();
    if (k == store::kind::kText)
        return richText == RichTextAs::PlainText || plainTextPage(r) ? ".txt" : ".rtf";
    return std::string(store::extensionForKind(k));
}

Result<fs::path> exportPage(const store::BookReader& reader, const store::DirectoryRecord& r,
                            const fs::path& folder, std::string_view baseName,
                            const PageExportOptions& o) {
    const std::string base(baseName);
    // These names would name the folder itself, its parent, or a path into another folder.
    if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos)
        return makeError(ErrorCode::Name, "not a file name: " + base);
    auto streamTo =
        [&](const fs::path& target,
            const std::function<Status(const std::function<bool(std::string_view)>&)>& produce)
        -> Result<fs::path> {
        // Each branch's result is the target path, or the error from writeWholeFile.
        if (auto w = writeWholeFile(target, o.replace, produce, o.durable); !w) return w.error();
        return target;
    };

    // A web address: a page that leads there.
    if (r.linkType() == 2) {
        auto link = reader.readLinkText(r);
        if (!link) return link.error();
        // A web-address Page with no address writes nothing and fails with None.
        if (link->empty()) return makeError(ErrorCode::None, "no web address");
        const std::string page = redirectPage(*link);
        return streamTo(folder / (base + ".htm"), [&](const auto& w) -> Status {
            return w(page) ? Status(Ok{}) : Status(makeError(ErrorCode::Write));
        });
    }
    // A linked outside file: a copy of it, under its own extension.
    if (r.linkType() == 1) {
        if (!o.linkPlaces) return makeError(ErrorCode::Refused, "a linked Page");
        auto link = reader.readLinkText(r);
        if (!link) return link.error();
        // The stored link is GBK; it is converted to UTF-8 before the file is looked up.
        const std::string linkUtf8 = text::gbkToUtf8Lossy(*link);
        auto file = pages::getexistsfile(linkUtf8, "data", *o.linkPlaces);
        if (!file)
            return makeError(ErrorCode::Missing, "!!!当前位置调用的文件" + linkUtf8 + "不存在!");
        // The copy takes the linked file's own extension in lower case. The cancel flag is checked
        // before each piece, and a false stops the read.
        return streamTo(folder / (base + lowerExtension(*file)), [&](const auto& w) -> Status {
            return text::readFileInPieces(*file, [&](std::span<const std::uint8_t> piece) {
                if (cancelled(o)) return false;
                return w(
                    std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
            });
        });
    }
    // Any Page with a length or ft() of zero or less fails with None before anything is made.
    if (r.flen() <= 0 || r.ft() <= 0) return makeError(ErrorCode::None, "the Page is empty");

    const std::uint8_t k = r.istxt();
    // A web page with its side files.
    if (store::storedAsPackedFolder(k)) {
        auto staging = makeStaging(folder);
        if (!staging) return staging.error();
        auto cleanup = [&] {
            std::error_code ec;
            fs::remove_all(*staging, ec);
        };
        // Names of side files that are left out are appended to `o.refused` when the caller gave
        // one.
        auto main = reader.unpackWebPage(r, *staging, o.refused);
        if (!main) {
            cleanup();
            return main.error();
        }
        if (cancelled(o)) {
            cleanup();
            return makeError(ErrorCode::Cancelled);
        }
        // Only the main page takes the Directory's name: its side files
        // keep theirs, which its links name.
        fs::path renamed = *staging / (base + lowerExtension(*main));
        if (renamed != *main) {
            std::error_code ec;
            // A side file already under that name is refused rather than overwritten, because the
            // links of other files name it.
            if (fs::exists(fs::symlink_status(renamed, ec))) {
                cleanup();
                return makeError(ErrorCode::Name, "a side file is named " + renamed.string());
            }
            if (::rename(main->c_str(), renamed.c_str()) != 0) {
                const int err = errno;
                cleanup();
                return ioError(ErrorCode::Write, "cannot write", renamed, err);
            }
        }
        // Each file of it reaches the disk before any of it takes a name.
        std::error_code ec;
        // Errors from open and fsync are ignored here; placeWebPage then syncs the folder that
        // receives the names.
        if (o.durable)
            for (const auto& e : fs::recursive_directory_iterator(*staging, ec)) {
                if (!e.is_regular_file()) continue;
                const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    (void)::fsync(fd);
                    ::close(fd);
                }
            }
        auto placed = placeWebPage(*staging, renamed, folder, base, o.replace, o.durable);
        // After a clash the staging folder has been renamed away, and after a move its entries are
        // gone. So remove_all only clears what is left: an empty folder, or everything after a
        // failure.
        cleanup();
        return placed;
    }
    // Rich text: as stored, or its text.
    if (k == store::kind::kText) {
        // Rich text is gathered whole in memory because pageTextUtf8 needs the full content; other
        // kinds stream instead.
        std::string content;
        auto copied = reader.copyPage(r, [&](std::span<const std::uint8_t> piece) {
            content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return !cancelled(o);
        });
        // Cancel is checked before the copy's result, so a stopped copy reports Cancelled rather
        // than the reader's error.
        if (cancelled(o)) return makeError(ErrorCode::Cancelled);
        if (!copied) return copied.error();
        if (o.richText == RichTextAs::PlainText)
            content = pages::pageTextUtf8(content, plainTextPage(r));
        return streamTo(folder / (base + exportExtension(r, o.richText)),
                        [&](const auto& w) -> Status {
                            return w(content) ? Status(Ok{}) : Status(makeError(ErrorCode::Write));
                        });
    }
    // Any other kind: the stored file as it is, in pieces.
    return streamTo(folder / (base + exportExtension(r, o.richText)), [&](const auto& w) -> Status {
        auto copied = reader.copyPage(r, [&](std::span<const std::uint8_t> piece) {
            return !cancelled(o) &&
                   w(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        });
        if (cancelled(o)) return makeError(ErrorCode::Cancelled);
        return copied ? Status(Ok{}) : Status(copied.error());
    });
}

Result<fs::path> exportPage(const store::OpenBook& book, std::size_t index, const fs::path& folder,
                            std::string_view baseName, const PageExportOptions& o) {
    const auto* node = book.tree().node(index);
    if (!node) return makeError(ErrorCode::Index, "no Directory " + std::to_string(index));
    // passwordProtector gives the index of the guarding Directory. With no `unlocked` callback, or
    // a false from it, the export is refused.
    if (auto protector = tree::passwordProtector(book.tree(), index))
        if (!o.unlocked || !o.unlocked(*protector))
            return makeError(ErrorCode::Password, "the Directory is locked by its password");
    // The reader overload is used from here on, so both paths share one export.
    auto reader = book.reader();
    return exportPage(*reader, node->record, folder, baseName, o);
}

}  // namespace qz::publish
