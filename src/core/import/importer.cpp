#include "import/importer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "format/content_kind.h"
#include "format/content_record.h"
#include "format/page_kinds.h"
#include "import/import_sources.h"
#include "pages/html_text.h"
#include "pages/rtf/rtf_text.h"
#include "pages/text_encoding.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "tree/properties.h"

namespace qz::import {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCannotOpen = "文件不能打开,可能是文件名太长了，请改为简单的文件名再导入";
constexpr const char* kStoreFailed = "文件出错,请改为简单的文件名再导入";
constexpr const char* kUnknownType = "不是可以导入的文件类型";
// Files up to this size are compressed in memory on any worker; larger ones
// are streamed into the Page file by the worker that holds the append turn.
constexpr std::uintmax_t kInMemory = 32u << 20;
// Rich text whose stored form is longer than this also gets its text part.
constexpr std::size_t kRichTextPartFrom = 32768;
// At most this many Directories per call in the GUI's turn.
constexpr int kStepsPerTurn = 200;

struct Step {
    enum class Kind { Folder, File, Leave } kind;
    fs::path path;
    std::string refusal{};  // UTF-8; not empty: a file not taken, for this reason
};

// At most this many outside files are named in the question about them.
constexpr std::size_t kOutsideShown = 20;

struct Prepared {
    std::optional<store::StoredPage> page;
    std::optional<std::string> name;  // GBK; none: named after the file
    std::string linkText;             // a linked file's stored path (GBK)
    bool internalLinks = false;       // a redirect page: never rewritten
    std::string failure;              // UTF-8; not empty: not taken
    std::string note;                 // UTF-8
    std::vector<std::string> left;    // UTF-8: files a web page names, left as links
    bool full = false;                // the Book can take no more data
};

std::string toGbk(const fs::path& p) {
    auto c = text::pathToGbk(p);
    return c.ok ? c.text : text::utf8ToGbkBestFit(p.string());
}

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool readable(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return static_cast<bool>(in);
}

// A working copy's file name: long names cut (at a character) to 150
// bytes plus the extension.
fs::path workingName(const fs::path& page) {
    std::string name = page.filename().string();
    if (name.size() <= 158) return name;
    const std::string ext = page.extension().string();
    std::string stem = name.substr(0, 150);
    while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
        stem.pop_back();
    if (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0x80)) stem.pop_back();
    return stem + ext;
}

// A page with its side folder as they lie on disk, when small enough to be
// packed in memory: the files named, read when packed.
std::optional<store::HeldTree> heldFromDisk(const fs::path& page,
                                            const std::optional<fs::path>& side) {
    std::error_code ec;
    store::HeldTree tree;
    std::uint64_t bytes = fs::file_size(page, ec);
    if (ec) return std::nullopt;
    tree[page] = store::HeldFile{{}, page};
    if (side) {
        tree[*side] = std::nullopt;
        for (auto it = fs::recursive_directory_iterator(*side, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec)) {
                tree[it->path()] = std::nullopt;
            } else if (it->is_regular_file(ec)) {
                bytes += it->file_size(ec);
                tree[it->path()] = store::HeldFile{{}, it->path()};
            }
            if (ec || bytes > kHeldBytes) return std::nullopt;
        }
        if (ec) return std::nullopt;
    }
    return tree;
}

// A web page with its side folder appended as a Page: packed (and
// compressed) here, so that the Page file is held only while the bytes
// are written.
Result<store::StoredPage> appendPacked(store::OpenBook& book, const store::HeldTree& tree,
                                       const fs::path& page, const std::optional<fs::path>& side,
                                       store::RecordCache& records) {
    auto packed = store::packHeldFolder(tree, page, side, &records);
    if (!packed) return packed.error();
    return book.appendPageRecord(store::kind::kWeb, *packed);
}

}  // namespace

std::string linkedPath(const fs::path& file, const fs::path& bookFolder, bool relative) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(file, ec), ec);
    if (relative && !bookFolder.empty()) {
        const fs::path base = fs::weakly_canonical(bookFolder, ec);
        // Below the Book's folder by whole names, not by a text prefix.
        auto b = base.begin();
        auto r = real.begin();
        while (b != base.end() && r != real.end() && *b == *r) ++b, ++r;
        if (b == base.end() && r != real.end()) return toGbk(real.lexically_relative(base));
    }
    return toGbk(real);
}

// Why the files after a full Book's last Directory were not taken in.
constexpr const char* kBookFull = "文书已满，未导入";

struct ImportJob::Shared {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Step> steps;
    std::vector<std::optional<Prepared>> results;
    bool walked = false;
    std::size_t claim = 0;
    std::size_t files = 0;
    std::atomic<bool> cancelled{false};
    // The Book is full: nothing more is prepared, but the walk goes on so
    // that every file left out can be named.
    bool listingOnly = false;
    std::vector<std::thread> threads;
    fs::path scratch;            // working copies of captured pages
    store::RecordCache records;  // files stored more than once, compressed once
};

ImportJob::ImportJob(store::OpenBook& book, ImportRequest request, Progress* progress)
    : book_(book),
      request_(std::move(request)),
      progress_(progress),
      shared_(std::make_shared<Shared>()),
      anchor_(request_.anchor),
      mode_(request_.folder ? Placement::After : request_.placement) {}

ImportJob::~ImportJob() {
    cancel();
    for (auto& t : shared_->threads)
        if (t.joinable()) t.join();
    std::error_code ec;
    if (!shared_->scratch.empty()) fs::remove_all(shared_->scratch, ec);
}

void ImportJob::cancel() {
    shared_->cancelled = true;
    std::lock_guard lock(shared_->m);
    shared_->cv.notify_all();
}

namespace {

// Reads, converts and stores one file's Page; touches no Directory.
Prepared prepareFile(store::OpenBook& book, const ImportRequest& req, const fs::path& file,
                     const fs::path& scratch, store::RecordCache& records) {
    Prepared out;
    std::error_code ec;
    const std::string ext = text::lowerAscii(file.extension().string());
    const auto kind = store::kindForFile(file);
    // How the file is taken in: a web page with the files it uses, text
    // made ready for storing, rich text with a text part, or as it is.
    const store::ImportForm form = store::importForm(ext);
    if (!kind) {
        out.failure = kUnknownType;
        return out;
    }
    // A device or a pipe would never end or never answer.
    if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) {
        out.failure = kNotRegularFile;
        return out;
    }
    if (!fs::is_regular_file(file, ec) || !readable(file)) {
        out.failure = kCannotOpen;
        return out;
    }
    if (req.linked) {
        out.linkText = linkedPath(file, book.path().parent_path(), req.relative);
        return out;
    }
    auto keep = [&](Result<store::StoredPage> page) {
        if (page) {
            out.page = *page;
        } else {
            out.full = page.error().code == ErrorCode::TooLarge;
            out.failure = std::string(kStoreFailed) + " (" + page.error().message + ")";
        }
    };
    const std::uintmax_t size = fs::file_size(file, ec);

    if (form == store::ImportForm::WebPage) {
        auto html = text::readWholeFile(file, 64u << 20);
        if (!html) {
            out.failure = kCannotOpen;
            return out;
        }
        // Stored as it is: its side folder without links or special files.
        auto asItIs = [&] {
            out.name = toGbk(file.stem());
            CaptureReport left;
            const auto side = storableSideFolder(file, scratch, &left);
            fs::path main = file;
            const bool copied = side && side->parent_path() == scratch;
            if (copied) {  // a copy without links: the page beside it
                main = scratch / file.filename();
                fs::copy_file(file, main, fs::copy_options::overwrite_existing, ec);
            }
            if (auto tree = heldFromDisk(main, side))
                keep(appendPacked(book, *tree, main, side, records));
            else
                keep(book.appendWebPage(main, side));
            for (const auto& l : left.left)
                out.left.push_back(file.filename().string() + ": " + l.file.string() + " " +
                                   l.reason + ", 未导入");
            if (copied) fs::remove_all(scratch, ec);
            return out;
        };
        if (isRedirectPage(file, *html)) {
            out.internalLinks = true;
            return asItIs();
        }
        if (!req.webProcessing) return asItIs();
        // Captured in memory, as it would lie in the scratch folder.
        HeldPage held{.target = scratch / workingName(file)};
        CaptureReport left;
        auto captured = captureHeld(file, held, req.capture, &left);
        for (const auto& l : left.left)
            out.left.push_back(file.filename().string() + ": " + l.file.string() + " " + l.reason +
                               ", 保留为链接");
        if (!captured) {
            // A refusal says why; anything else is a failure to store.
            out.failure = captured.error().code == ErrorCode::Refused
                              ? captured.error().message
                              : std::string(kStoreFailed) + " (" + captured.error().message + ")";
            return out;
        }
        if (auto ready = prepareHeldForStoring(held, req.capture.programFolder); !ready) {
            out.failure = std::string(kStoreFailed) + " (" + ready.error().message + ")";
            return out;
        }
        if (!req.keepFileNames) {
            std::string title = pages::pageTitle(*captured);
            out.name = title.empty() ? toGbk(file.stem()) : title;
        }
        const auto side = existingSideFolder(held);
        if (!held.large) {
            keep(appendPacked(book, held.files, held.target, side, records));
            return out;
        }
        // Files too large to hold: written out and packed from there.
        fs::remove_all(scratch, ec);
        if (auto written = writeHeldPage(held); !written)
            keep(written.error());
        else
            keep(book.appendWebPage(held.target, side));
        fs::remove_all(scratch, ec);
        return out;
    }

    if (form == store::ImportForm::PlainText && size <= pages::kLargestNormalizedText) {
        auto bytes = text::readWholeFile(file, pages::kLargestNormalizedText);
        if (!bytes) {
            out.failure = kCannotOpen;
            return out;
        }
        const auto stored = pages::textForStoring(*bytes);
        if (stored.utf8)
            out.note =
                file.filename().string() + ": GBK lacks " + stored.missing + ", kept as UTF-8";
        keep(book.appendPageRecord(*kind, records.encode(bytesOf(stored.bytes))));
        if (out.page) out.page->plainText = true;
        return out;
    }

    if (size > kInMemory) {
        keep(book.appendPageFile(file, *kind));
        return out;
    }
    auto bytes = text::readWholeFile(file, kInMemory);
    if (!bytes) {
        out.failure = kCannotOpen;
        return out;
    }
    auto record = records.encode(bytesOf(*bytes), store::compressionFor(file));
    std::string textPart;
    if (form == store::ImportForm::RichText && record.size() > kRichTextPartFrom)
        textPart = pages::rtf::rtfToPlainText(*bytes);
    keep(book.appendPageRecord(*kind, record, textPart));
    return out;
}

}  // namespace

std::set<fs::path> outsideFilesOf(const ImportRequest& request) {
    std::set<fs::path> found;
    if (request.linked || !request.webProcessing) return found;
    CaptureOptions options = request.capture;
    if (request.folder) options.importFolder = *request.folder;
    auto look = [&](const fs::path& file) {
        if (store::importForm(file.extension().string()) != store::ImportForm::WebPage) return true;
        if (auto files = outsideFiles(file, options)) found.merge(*files);
        return true;
    };
    if (request.folder) {
        FolderVisitor v;
        v.file = look;
        walkFolder(*request.folder, request.typeFilter, v);
    } else {
        for (const auto& f : request.files)
            if (!passedOver(f)) look(f);
    }
    return found;
}

namespace {

// The one question of an import about files from outside: Yes carries the
// files listed, anything else leaves them as links.
std::set<fs::path> askAboutOutside(const ImportRequest& request, Prompter* prompter) {
    std::set<fs::path> found = outsideFilesOf(request);
    if (found.empty() || !prompter) return {};
    std::string text =
        "网页引用了" + std::to_string(found.size()) + "个不在网页文件夹或导入文件夹中的本机文件:\n";
    std::size_t shown = 0;
    for (const auto& f : found) {
        if (++shown > kOutsideShown) {
            text += "...\n";
            break;
        }
        text += f.string() + "\n";
    }
    text += "要把这些文件一起导入吗？(选“否”则保留为链接，不导入)";
    if (prompter->ask(text, Buttons::YesNo) != Answer::Yes) return {};
    return found;
}

}  // namespace

void ImportJob::start() {
    auto shared = shared_;
    shared->scratch = book_.session().folder() / "tmp";
    // What the pages name is looked at once for the whole import.
    request_.capture.facts = std::make_shared<FileFacts>();
    // Web pages' files outside their folders: decided before any page is read.
    if (request_.folder) request_.capture.importFolder = *request_.folder;
    switch (request_.outside) {
        case OutsidePolicy::Leave:
            request_.capture.outside = OutsideFiles::Leave;
            break;
        case OutsidePolicy::Carry:
            request_.capture.outside = OutsideFiles::Carry;
            break;
        case OutsidePolicy::Ask:
            request_.capture.outside = OutsideFiles::Approved;
            request_.capture.approved = askAboutOutside(request_, book_.context().prompter);
            break;
    }
    const ImportRequest& req = request_;

    // The walker lists what to take, in order.
    shared->threads.emplace_back([shared, &req] {
        auto push = [&](Step::Kind kind, const fs::path& path, std::string_view refusal = {}) {
            std::lock_guard lock(shared->m);
            shared->steps.push_back({kind, path, std::string(refusal)});
            shared->results.emplace_back();
            if (kind == Step::Kind::File) ++shared->files;
            shared->cv.notify_all();
            return !shared->cancelled;
        };
        if (req.folder) {
            FolderVisitor v;
            v.enter = [&](const fs::path& folder, int) { return push(Step::Kind::Folder, folder); };
            v.file = [&](const fs::path& file) { return push(Step::Kind::File, file); };
            v.leave = [&](const fs::path& folder) { push(Step::Kind::Leave, folder); };
            v.refused = [&](const fs::path& entry, std::string_view reason) {
                return push(Step::Kind::File, entry, reason);
            };
            walkFolder(*req.folder, req.typeFilter, v);
        } else {
            for (const auto& f : req.files) {
                if (passedOver(f)) continue;
                if (!push(Step::Kind::File, f)) break;
            }
        }
        std::lock_guard lock(shared->m);
        shared->walked = true;
        shared->cv.notify_all();
    });

    // Preparers take the files in turn; Pages may land in any order.
    const unsigned n =
        req.threads ? req.threads : std::max(1u, std::thread::hardware_concurrency());
    store::OpenBook* book = &book_;
    for (unsigned w = 0; w < n; ++w) {
        shared->threads.emplace_back([shared, book, &req, w] {
            for (;;) {
                std::unique_lock lock(shared->m);
                shared->cv.wait(lock, [&] {
                    return shared->cancelled || shared->listingOnly ||
                           shared->claim < shared->steps.size() || shared->walked;
                });
                if (shared->cancelled || shared->listingOnly) return;
                while (shared->claim < shared->steps.size() &&
                       shared->steps[shared->claim].kind != Step::Kind::File)
                    ++shared->claim;
                if (shared->claim >= shared->steps.size()) {
                    if (shared->walked) return;
                    continue;
                }
                const std::size_t i = shared->claim++;
                const fs::path file = shared->steps[i].path;
                const std::string refusal = shared->steps[i].refusal;
                lock.unlock();
                Prepared p;
                if (refusal.empty())
                    p = prepareFile(*book, req, file, shared->scratch / std::to_string(w),
                                    shared->records);
                else
                    p.failure = refusal;
                lock.lock();
                shared->results[i] = std::move(p);
                shared->cv.notify_all();
            }
        });
    }
}

bool ImportJob::apply(tree::TreeEditor& editor, bool wait) {
    if (ended_) return false;
    auto& s = *shared_;
    std::unique_lock lock(s.m, std::defer_lock);
    auto end = [&](bool cancelled) {
        if (lock.owns_lock()) lock.unlock();
        report_.cancelled = cancelled;
        cancel();
        for (auto& t : s.threads)
            if (t.joinable()) t.join();
        std::error_code ec;
        fs::remove_all(s.scratch, ec);
        ended_ = true;
        return false;
    };
    auto& tree = book_.tree().main();
    // The Book is full: every file not taken in is reported, those the
    // walk had not reached yet too.
    auto stop = [&] {
        report_.stopped = true;
        if (!lock.owns_lock()) lock.lock();
        s.listingOnly = true;
        s.cv.notify_all();
        s.cv.wait(lock, [&] { return s.walked || s.cancelled.load(); });
        for (std::size_t i = next_; i < s.steps.size(); ++i)
            if (s.steps[i].kind == Step::Kind::File)
                report_.failures.push_back({s.steps[i].path, kBookFull});
        return end(false);
    };
    // A Page taken into an existing Directory: its old Page is dropped only
    // now that the new one is wholly stored.
    auto replacePage = [&](const Step& step, Prepared& result) {
        const std::size_t index = *request_.into;
        Status stored =
            index < tree.size() ? Status(Ok{}) : makeError(ErrorCode::Index, "no such Directory");
        if (stored && result.page) stored = book_.adoptPage(index, *result.page);
        if (!stored || !result.page) {
            report_.failures.push_back(
                {step.path, stored ? std::string("nothing stored") : stored.error().message});
            return;
        }
        // A redirect page's links are never rewritten; any other page's may be.
        tree[index].record.setInternalLinksFlag(result.internalLinks ? 1 : 0);
        book_.tree().dataChanged(index);
        report_.first = index;
        if (!result.note.empty()) report_.notes.push_back(result.note);
        for (auto& l : result.left) report_.notes.push_back(std::move(l));
        ++report_.pages;
        if (progress_) progress_->step();
    };
    for (int turn = 0; turn < kStepsPerTurn; ++turn) {
        if (progress_ && progress_->cancelled()) return end(true);
        lock.lock();
        auto ready = [&] {
            return next_ < s.steps.size() &&
                   (s.steps[next_].kind != Step::Kind::File || s.results[next_].has_value());
        };
        // Waiting (for the first step of a turn only) wakes now and then to
        // see the progress's cancel.
        if (wait && turn == 0)
            while (!s.cv.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return ready() || s.cancelled || (s.walked && next_ >= s.steps.size());
            }))
                if (progress_ && progress_->cancelled()) return end(true);
        if (s.cancelled) return end(true);
        if (progress_ && s.walked && !ranged_) {
            ranged_ = true;
            progress_->setRange(s.files);
            progress_->step(report_.pages + report_.failures.size());
        }
        if (next_ >= s.steps.size() && s.walked) return end(false);
        if (!ready()) {
            lock.unlock();
            return true;
        }
        const Step step = s.steps[next_];
        std::optional<Prepared> result = std::move(s.results[next_]);
        s.results[next_].reset();
        ++next_;
        lock.unlock();

        if (step.kind == Step::Kind::Leave) {
            const bool made = madeInside_.back();
            madeInside_.pop_back();
            if (made && anchor_) {
                const long parent = tree.parent(*anchor_);
                anchor_ = parent < 0 ? std::nullopt : std::optional<std::size_t>(parent);
            }
            mode_ = Placement::After;
            continue;
        }
        if (step.kind == Step::Kind::File && !result->failure.empty()) {
            if (result->full) {
                if (auto* p = book_.context().prompter) p->message(store::msg::kTooLarge);
                report_.failures.push_back({step.path, result->failure});
                return stop();
            }
            report_.failures.push_back({step.path, result->failure});
            if (progress_) progress_->step();
            text::appendPrivately(
                book_.context().workRoot / kErrorListName,
                text::utf8ToGbk(kErrorListPrefix).text + toGbk(step.path) + "\r\n");
            continue;
        }
        if (request_.into) {
            replacePage(step, *result);
            continue;
        }
        tree::NewDirectory wanted;
        if (step.kind == Step::Kind::Folder) {
            wanted.name = toGbk(step.path.filename());
        } else {
            wanted.source = step.path;
            wanted.name = result->name;
            wanted.linked = request_.linked;
        }
        const tree::AddMode how = mode_ == Placement::Child    ? tree::AddMode::Child
                                  : mode_ == Placement::Before ? tree::AddMode::Before
                                                               : tree::AddMode::After;
        if (progress_) progress_->setText("文件：" + step.path.filename().string());
        auto added = editor.add(how, anchor_, wanted);
        if (!added) {
            report_.failures.push_back({step.path, added.error().message});
            return stop();
        }
        anchor_ = *added;
        if (!report_.first || *added <= *report_.first) report_.first = *added;
        ++report_.directories;
        if (!madeInside_.empty()) madeInside_.back() = true;
        if (step.kind == Step::Kind::Folder) {
            madeInside_.push_back(false);
            mode_ = Placement::Child;
            continue;
        }
        if (mode_ == Placement::Child) mode_ = Placement::After;
        auto& record = tree[*added].record;
        if (request_.linked) {
            if (auto r = tree::linkRecord(record, book_, 1, result->linkText); !r) {
                report_.failures.push_back({step.path, r.error().message});
                continue;
            }
        } else if (result->page) {
            if (auto r = book_.adoptPage(*added, *result->page); !r) {
                report_.failures.push_back({step.path, r.error().message});
                continue;
            }
            if (result->internalLinks) record.setInternalLinksFlag(1);
        }
        if (!result->note.empty()) report_.notes.push_back(result->note);
        for (auto& l : result->left) report_.notes.push_back(std::move(l));
        ++report_.pages;
        if (progress_) progress_->step();
    }
    return true;
}

std::vector<ImportRequest> requestsFor(const std::vector<fs::path>& paths,
                                       const ImportRequest& base) {
    std::vector<fs::path> files;
    std::vector<ImportRequest> out;
    for (const auto& p : paths) {
        std::error_code ec;
        if (!fs::is_directory(p, ec)) {
            files.push_back(p);
            continue;
        }
        ImportRequest r = base;
        r.files.clear();
        r.folder = p;
        r.placement = Placement::After;  // a folder goes beside its anchor
        out.push_back(std::move(r));
    }
    if (!files.empty()) {
        ImportRequest r = base;
        r.folder.reset();
        r.files = importOrder(std::move(files));
        out.insert(out.begin(), std::move(r));
    }
    return out;
}

ImportReport runImport(store::OpenBook& book, tree::TreeEditor& editor, ImportRequest request,
                       Progress* progress) {
    ImportJob job(book, std::move(request), progress);
    job.start();
    while (job.apply(editor, true)) {
    }
    return job.report();
}

}  // namespace qz::import
