/*
 * Keeps one LibreOffice running behind a small Python helper, so repeated office-to-PDF
 * conversions skip LibreOffice's start-up, and caches finished PDFs by content hash. convert
 * checks the cache first. Under mutex_ it then starts the helper if needed, sends one request line
 * and waits for one answer. When the helper is absent or fails, it falls back to a one-shot
 * convertToPdf, and it stores each success in the cache. warmUp can start the helper early on its
 * own thread, which the destructor joins before tearing the helper down.
 */
#include "platform/office_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/document_converter.h"

extern char** environ;

namespace qz::platform {

namespace fs = std::filesystem;

namespace {

// Runs LibreOffice listening on a private pipe and converts what it is
// sent, one request a line ("SOURCE\tTARGET"), one answer a line ("ok" or
// "error ..."). Documents come from outside: their macros never run and
// their links to other files or the web are not updated.
const char* kHelper = R"PY(
import os, sys, time, subprocess
try:
    import uno
    from com.sun.star.beans import PropertyValue
except Exception:
    print('unavailable', flush=True)
    sys.exit(1)
soffice, profile, pipe = sys.argv[1:4]
office = subprocess.Popen(
    [soffice, '--headless', '--invisible', '--nologo', '--norestore', '--nodefault',
     '--nolockcheck', '-env:UserInstallation=' + profile,
     '--accept=pipe,name=' + pipe + ';urp;StarOffice.ComponentContext'],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext(
    'com.sun.star.bridge.UnoUrlResolver', local)
ctx = None
while ctx is None and office.poll() is None:
    try:
        ctx = resolver.resolve('uno:pipe,name=' + pipe + ';urp;StarOffice.ComponentContext')
    except Exception:
        time.sleep(0.05)
if ctx is None:
    print('unavailable', flush=True)
    sys.exit(1)
desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)

def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p

def pdf_filter(doc):
    for service, name in (('com.sun.star.sheet.SpreadsheetDocument', 'calc_pdf_Export'),
                          ('com.sun.star.presentation.PresentationDocument', 'impress_pdf_Export'),
                          ('com.sun.star.drawing.DrawingDocument', 'draw_pdf_Export')):
        if doc.supportsService(service):
            return name
    return 'writer_pdf_Export'

print('ready', flush=True)
for raw in sys.stdin.buffer:
    source, target = (os.fsdecode(part) for part in raw.rstrip(b'\n').split(b'\t'))
    doc = None
    try:
        doc = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(source), '_blank', 0,
            (prop('Hidden', True), prop('ReadOnly', True), prop('MacroExecutionMode', 0),
             prop('UpdateDocMode', 0)))
        if doc is None:
            raise RuntimeError('not a document')
        doc.storeToURL(uno.systemPathToFileUrl(target), (prop('FilterName', pdf_filter(doc)),))
        print('ok', flush=True)
    except Exception as e:
        print('error ' + ' '.join(str(e).split()), flush=True)
    finally:
        if doc is not None:
            try:
                doc.close(True)
            except Exception:
                pass
try:
    desktop.terminate()
except Exception:
    pass
try:
    office.wait(10)
except Exception:
    office.kill()
)PY";

// The interpreter is run from this fixed path, not found on PATH; if it is absent, posix_spawn
// fails and Helper::start returns nullptr.
const char* kPython = "/usr/bin/python3";

// The key is the SHA-256 of the file's bytes in hex followed by its extension, for example 64 hex
// digits then ".docx". It is empty when the file cannot be opened or read, and convert then
// neither looks up nor stores.
std::string contentKey(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return hash.result().toHex().toStdString() + file.extension().string();
}

// A hard link where the file system allows, else a copy.
bool linkOrCopy(const fs::path& from, const fs::path& to) {
    // The old target is removed first because create_hard_link fails when the destination exists.
    // The copy covers file systems or folder pairs where linking fails, and both its return value
    // and ec must show success.
    std::error_code ec;
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (!ec) return true;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

}  // namespace

// The Python program and the LibreOffice it runs, in a process group of
// their own so that both go at once.
struct OfficeService::Helper {
    // Started with POSIX_SPAWN_SETPGROUP and group 0, the child's pid is also its process group
    // id, so kill(-pid) in stop reaches the LibreOffice it spawned too.
    pid_t pid = -1;
    int in = -1, out = -1;  // its standard input (ours to write) and output
    // Bytes read past the last returned newline, kept for the next readLine.
    std::string buffered;

    ~Helper() { stop(); }

    // Both pipes are O_CLOEXEC, so in the child only the ends duplicated onto descriptors 0 and 1
    // stay open, and its standard error goes to /dev/null.
    static std::unique_ptr<Helper> start(const fs::path& profile) {
        const fs::path office = officeProgram();
        if (office.empty()) return nullptr;
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) return nullptr;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return nullptr;
        }
        std::mt19937_64 rng(std::random_device{}());
        // The pid and a random 64-bit number make the LibreOffice pipe name distinct between
        // processes and restarts, for example qzdoc_office_1234_ followed by the number.
        const std::string pipe =
            "qzdoc_office_" + std::to_string(::getpid()) + "_" + std::to_string(rng());
        const std::string profileUrl =
            QUrl::fromLocalFile(QString::fromStdString(profile.string())).toString().toStdString();
        // "python3" is only argv[0]; the script, given with -c, reads the office path, profile URL
        // and pipe name as sys.argv[1:4].
        std::vector<std::string> args = {"python3",       "-c",       kHelper,
                                         office.string(), profileUrl, pipe};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        auto h = std::make_unique<Helper>();
        const int spawned = posix_spawn(&h->pid, kPython, &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The child's ends were closed just above, so the helper sees end of input when in closes
        // and readLine sees end of output when the helper exits. On a failed spawn, h is destroyed
        // with pid -1, so stop only closes the descriptors.
        h->in = toChild[1];
        h->out = fromChild[0];
        if (spawned != 0) {
            h->pid = -1;
            return nullptr;
        }
        return h;
    }

    // One line of its output, waiting at most until `deadline`; nullopt on
    // its end, the deadline or `stop`.
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline,
                                        const std::atomic<bool>* stopFlag) {
        while (true) {
            // A line already buffered is returned before the stop flag and deadline are checked.
            if (auto nl = buffered.find('\n'); nl != std::string::npos) {
                std::string line = buffered.substr(0, nl);
                buffered.erase(0, nl + 1);
                return line;
            }
            if ((stopFlag && *stopFlag) || std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            pollfd p{out, POLLIN, 0};
            // Polling in 200 ms slices keeps the stop flag and deadline in view. EINTR retries,
            // and a read of zero bytes (the helper closed its output) or an error ends with
            // nullopt.
            const int ready = ::poll(&p, 1, 200);
            if (ready < 0 && errno != EINTR) return std::nullopt;
            if (ready <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffered.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Partial writes are resumed and EINTR retried; any other failure returns false.
    bool send(const std::string& line) {
        std::size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(in, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Asks it to end (its input closes), then ends it.
    void stop() {
        // Closing its input ends the script's loop over stdin, after which it terminates
        // LibreOffice itself.
        if (in >= 0) ::close(in);
        in = -1;
        if (pid > 0) {
            int status = 0;
            bool ended = false;
            // The loop waits up to 100 × 50 ms, 5 s, for the helper to exit. The whole group is
            // then killed anyway, so a LibreOffice left behind also goes, and waitpid blocks only
            // when the helper was not yet reaped.
            for (int i = 0; i < 100 && !ended; ++i) {
                ended = ::waitpid(pid, &status, WNOHANG) == pid;
                if (!ended) ::usleep(50000);
            }
            ::kill(-pid, SIGKILL);
            if (!ended) ::waitpid(pid, &status, 0);
        }
        pid = -1;
        if (out >= 0) ::close(out);
        out = -1;
    }
};

// Nothing starts here; the helper starts on warmUp or the first convert that misses the cache.
OfficeService::OfficeService(fs::path work, fs::path cache, std::uint64_t cacheLimit)
    : work_(std::move(work)), cache_(std::move(cache)), cacheLimit_(cacheLimit) {}

OfficeService::~OfficeService() {
    // Joining first ensures the warming thread is no longer holding mutex_ or touching helper_
    // when they are destroyed.
    if (warming_.joinable()) warming_.join();
    std::lock_guard lock(mutex_);
    helper_.reset();
    // Closing the lock descriptor releases the flock and keeps the shared profile for a later
    // session; a per-process profile is deleted instead.
    if (profileLock_ >= 0) {
        ::close(profileLock_);
    } else if (!profile_.empty()) {
        std::error_code ec;
        fs::remove_all(profile_, ec);  // a profile of this process alone
    }
}

void OfficeService::warmUp() {
    // Starts at most once per object, since the thread stays joinable until the destructor joins
    // it. The thread holds mutex_ for the whole start, so a convert arriving meanwhile waits for
    // it instead of starting a second helper.
    if (warming_.joinable() || officeProgram().empty()) return;
    warming_ = std::thread([this] {
        std::lock_guard lock(mutex_);
        (void)ensureHelper();
    });
}

// Callers hold mutex_. helperFailed_ makes a failed start permanent for this object, so later
// conversions go straight to the one-shot path, and profile_ is chosen only once.
bool OfficeService::ensureHelper() {
    if (helper_) return true;
    if (helperFailed_) return false;
    if (profile_.empty()) {
        // One profile kept across sessions (LibreOffice starts faster with
        // it); a second program running at once takes one of its own.
        std::error_code ec;
        fs::create_directories(work_, ec);
        const fs::path lockFile = work_ / "office-service.lock";
        // LOCK_NB makes a second process take office-service-PID at once instead of waiting. The
        // descriptor stays open for the object's lifetime to keep the lock.
        profileLock_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (profileLock_ >= 0 && ::flock(profileLock_, LOCK_EX | LOCK_NB) == 0) {
            profile_ = work_ / "office-service";
        } else {
            if (profileLock_ >= 0) ::close(profileLock_);
            profileLock_ = -1;
            profile_ = work_ / ("office-service-" + std::to_string(::getpid()));
        }
    }
    auto helper = Helper::start(profile_);
    if (!helper) {
        helperFailed_ = true;
        return false;
    }
    // A first start makes the profile: it may take a while.
    const auto ready =
        helper->readLine(std::chrono::steady_clock::now() + std::chrono::seconds(90), nullptr);
    if (!ready || *ready != "ready") {
        helperFailed_ = true;
        return false;
    }
    helper_ = std::move(helper);
    return true;
}

Status OfficeService::convertWithHelper(const fs::path& source, const fs::path& pdf,
                                        const std::atomic<bool>& stop, int timeoutMs) {
    const std::string s = source.string(), t = pdf.string();
    // A tab would split the path in the one-line protocol and a newline would end the request, so
    // such paths are refused with Name before anything is sent.
    auto unsafe = [](const std::string& p) { return p.find_first_of("\t\n") != std::string::npos; };
    if (unsafe(s) || unsafe(t)) return makeError(ErrorCode::Name, "");
    // A failed write means the helper is gone. Resetting it lets the next ensureHelper start a
    // fresh one, since helperFailed_ stays false.
    if (!helper_->send(s + "\t" + t + "\n")) {
        helper_.reset();
        return makeError(ErrorCode::Io, "LibreOffice ended");
    }
    const auto answer = helper_->readLine(
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), &stop);
    if (!answer) {
        // Stopped, too slow or gone: what it was doing is of no use now.
        helper_.reset();
        if (stop) return makeError(ErrorCode::Cancelled);
        return makeError(ErrorCode::Io, "LibreOffice took too long");
    }
    // An "error ..." answer leaves the helper running for later requests; the reported text is cut
    // to 200 characters.
    if (*answer != "ok") return makeError(ErrorCode::Io, "LibreOffice: " + answer->substr(0, 200));
    return Ok{};
}

Status OfficeService::convert(const fs::path& source, const fs::path& pdf,
                              const std::atomic<bool>& stop, bool keep, int timeoutMs) {
    const std::string key = keep ? contentKey(source) : std::string();
    if (!key.empty()) {
        const fs::path kept = cached(key);
        std::error_code ec;
        // A cache hit is served before taking mutex_, so cached documents do not wait behind a
        // running conversion. Touching the write time marks the entry as recently used for
        // eviction.
        if (fs::is_regular_file(kept, ec) && linkOrCopy(kept, pdf)) {
            fs::last_write_time(kept, fs::file_time_type::clock::now(), ec);  // recently used
            return Ok{};
        }
    }
    std::lock_guard lock(mutex_);
    if (stop) return makeError(ErrorCode::Cancelled);
    // The helper writes to PDF.part, which is renamed onto the PDF only on success and removed in
    // every case, so the PDF never holds partial output.
    const fs::path part = pdf.parent_path() / (pdf.filename().string() + ".part");
    // Stays Missing when the helper cannot run, which still leads to the fallback below.
    Status done = makeError(ErrorCode::Missing, "");
    if (ensureHelper()) {
        done = convertWithHelper(source, part, stop, timeoutMs);
        std::error_code ec;
        if (done) fs::rename(part, pdf, ec);
        if (ec) done = makeError(ErrorCode::Write, "cannot write " + pdf.string());
        fs::remove(part, ec);
    }
    // warm_ is true only when this call converted through the running helper.
    warm_ = done.ok();
    // The one-shot conversion where the running one is missing or failed.
    if (!done && done.error().code != ErrorCode::Cancelled && !stop)
        done = convertToPdf(source, pdf, work_ / "office-profile", timeoutMs, &stop);
    // A success from either path is cached.
    if (done && !key.empty()) keepInCache(key, pdf);
    return done;
}

fs::path OfficeService::cached(const std::string& key) const {
    return cache_ / (key + ".pdf");
}

void OfficeService::keepInCache(const std::string& key, const fs::path& pdf) {
    std::error_code ec;
    fs::create_directories(cache_, ec);
    // The cache folder's permissions are replaced with owner-only access each time.
    fs::permissions(cache_, fs::perms::owner_all, fs::perm_options::replace, ec);
    // Linking or copying to KEY.part and renaming means a reader never finds a half-written
    // KEY.pdf; .part files are not counted below.
    const fs::path part = cache_ / (key + ".part");
    if (!linkOrCopy(pdf, part)) return;
    fs::rename(part, cached(key), ec);
    if (ec) fs::remove(part, ec);
    // The oldest conversions go once the folder holds more than its limit.
    struct Entry {
        fs::path path;
        fs::file_time_type when;
        std::uintmax_t size;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    // Entries whose time or size cannot be read are skipped, neither counted nor removed.
    for (const auto& e : fs::directory_iterator(cache_, ec)) {
        std::error_code one;
        if (!e.is_regular_file(one) || e.path().extension() != ".pdf") continue;
        Entry x{e.path(), e.last_write_time(one), e.file_size(one)};
        if (one) continue;
        total += x.size;
        entries.push_back(std::move(x));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.when < b.when; });
    // Oldest write time goes first, until the total is within the limit. With a limit of 100 MB
    // and files of 60, 50 and 30 MB, oldest first, the 60 MB file goes and the total of 80 MB
    // stops the loop. A failed removal leaves the total unchanged.
    for (const auto& e : entries) {
        if (total <= cacheLimit_) break;
        if (fs::remove(e.path, ec)) total -= e.size;
    }
}

}  // namespace qz::platform
