#include "app/viewer/page_display.h"

#include <QTime>
#include <QTimer>
#include <cstdio>

#include "app/error_reporter.h"
#include "app/gbk_text.h"
#include "book/book_reader.h"
#include "format/content_kind.h"
#include "format/page_kinds.h"
#include "format/password_field.h"
#include "pages/chm_unpack.h"
#include "pages/page_wrappers.h"
#include "pages/rtf/rtf_text.h"
#include "platform/window_placement.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::app {

namespace fs = std::filesystem;

namespace {

// Writes a Page to a scratch file of the work folder: no sync, as nothing
// is lost if it is lost. False when stopped or when a write failed.
Status writePage(const store::BookReader& book, const store::DirectoryRecord& record,
                 const fs::path& target, const std::atomic<bool>& cancel) {
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) return makeError(ErrorCode::OpenTarget, "cannot write " + target.string());
    auto copied = book.copyPage(record, [&](std::span<const std::uint8_t> piece) {
        return !cancel && std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
    });
    const bool closed = std::fclose(out) == 0;
    if (!copied || !closed || cancel) {
        std::error_code ec;
        fs::remove(target, ec);
        if (cancel) return makeError(ErrorCode::Cancelled);
        return copied ? makeError(ErrorCode::Write, "cannot write " + target.string())
                      : copied.error();
    }
    return Ok{};
}

// What is decided on the GUI thread for making a Page ready for the
// browser, carried out wherever the Page's file is written.
struct Finishing {
    fs::path folder;                   // the work folder
    std::string wrapperName;           // a picture's wrapper page
    std::string copyName;              // a dressed copy of a linked page
    std::optional<std::string> templ;  // the Book's web template, when used
    bool templateUnreadable = false;   // the template is there but cannot be read
    std::string frameFile;             // a framed template's page for the Pages
    std::string name;                  // the Directory's name (GBK)
    pages::PageLook look;
    std::string mediaFolder;  // what "qzwsexepath+" stands for
};

bool inFolder(const fs::path& file, const fs::path& folder) {
    const auto rel = file.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

// The address a generated page in the work folder uses for `file`.
std::string urlFrom(const fs::path& file, const fs::path& folder) {
    return file.parent_path() == folder ? pages::relativeUrl(file.filename().string())
                                        : "file://" + pages::relativeUrl(file.string());
}

// The template a Page is poured into. A framed template is shown as
// "htmlmodel1.htm", with the Page (at `pageUrl`) in place of its frame page,
// and the frame page is what the Page is poured into. nullopt when the
// template (or its frame page) cannot be read or the frameset not written.
struct TemplateUse {
    std::string text;
    fs::path frameset;  // empty for a template without frames
};
std::optional<TemplateUse> templateFor(const Finishing& f, std::string_view pageUrl) {
    if (!f.templ) return std::nullopt;
    if (f.frameFile.empty()) return TemplateUse{*f.templ, {}};
    auto frame = text::readWholeFile(f.folder / text::gbkToPath(f.frameFile));
    if (!frame) return std::nullopt;
    const fs::path frameset = f.folder / "htmlmodel1.htm";
    if (!text::writeFileAtomically(frameset, pages::frameTemplate(*f.templ, f.frameFile, pageUrl)))
        return std::nullopt;
    return TemplateUse{std::move(*frame), frameset};
}

// Pictures the view does not show get their wrapper page; web Pages and
// wrappers in reading mode get the template, the transition and the
// scroll script. A linked page is never changed: a copy in the work folder
// is, its links kept by a base address. A template that fails is left out
// (and said so by `templateFailed`).
Status finishForBrowser(ShownPage& page, const Finishing& f) {
    auto& plan = page.plan;
    bool wrapper = false;
    if (plan.surface == pages::Surface::Picture && !f.wrapperName.empty()) {
        const fs::path out = f.folder / f.wrapperName;
        if (!text::writeFileAtomically(
                out, pages::pictureWrapper(urlFrom(page.file, f.folder), f.look.wheelZoom)))
            return makeError(ErrorCode::Write, "cannot write " + out.string());
        page.readable.push_back(page.file.parent_path());
        page.made.push_back(out);
        page.file = out;
        plan.surface = pages::Surface::Web;
        wrapper = true;
    }
    const bool webPage = store::storedAsPackedFolder(plan.kind) &&
                         plan.surface == pages::Surface::Web && !page.file.empty();
    if (!wrapper && !webPage) return Ok{};
    auto text = text::readWholeFile(page.file);
    if (!text) return Ok{};  // shown as it is
    const bool stored = plan.source == pages::PageSource::Stored;
    std::optional<std::string> changed;
    if (webPage && stored) changed = pages::withMediaFolder(*text, f.mediaFolder);
    if (changed) page.readable.push_back(f.mediaFolder);
    const bool linked = !inFolder(page.file, f.folder);
    const fs::path target = linked ? f.folder / f.copyName : page.file;
    std::optional<TemplateUse> use;
    if (f.look.readingMode && (f.templ || f.templateUnreadable)) {
        use = templateFor(f, urlFrom(target, f.folder));
        if (!use) page.templateFailed = true;
    }
    if (auto dressed = pages::dressForReading(changed ? *changed : *text, webPage,
                                              use ? &use->text : nullptr, f.name, f.look))
        changed = std::move(dressed);
    // A frameset shows the Page in its frame, dressed or not.
    if (!changed && use && !use->frameset.empty()) changed = *text;
    if (!changed) return Ok{};
    if (linked) {
        page.readable.push_back(page.file.parent_path());
        changed->insert(0, "<base href=\"file://" +
                               pages::relativeUrl(page.file.parent_path().string()) + "/\">");
    }
    if (!text::writeFileAtomically(target, *changed)) {
        // Without its template the Page is still shown, as it is.
        if (!use) return makeError(ErrorCode::Write, "cannot write " + target.string());
        page.templateFailed = true;
        return Ok{};
    }
    if (linked) page.made.push_back(target);
    page.file = target;
    if (use && !use->frameset.empty()) {
        page.made.push_back(use->frameset);
        page.file = use->frameset;
    }
    return Ok{};
}

void pourTextIntoTemplate(ShownPage& page, const Finishing& finish, long index) {
    // A rich-text Page in reading mode, one paragraph per line, shown in
    // the browser inside the Book's template.
    const std::string text =
        pages::rtf::pagePlainText(page.bytes, page.plan.surface == pages::Surface::PlainText);
    const std::string name = "txthtml" + std::to_string(index) + ".htm";
    const auto use = templateFor(finish, pages::relativeUrl(name));
    if (!use) {
        page.templateFailed = true;
        return;
    }
    auto poured = pages::pourIntoTemplate(use->text, finish.name, text, {});
    if (!poured) return;  // a template without its slot: the Page as it is
    if (pages::transitionWanted(finish.look.effectSwitch, false))
        poured = pages::withTransition(*poured, finish.look.effectNumber, false);
    const fs::path out = finish.folder / name;
    if (!text::writeFileAtomically(out, *poured)) {
        page.templateFailed = true;
        return;
    }
    page.made.push_back(out);
    page.file = out;
    if (!use->frameset.empty()) {
        page.made.push_back(use->frameset);
        page.file = use->frameset;
    }
    page.plan.surface = pages::Surface::Web;
}

// The most a CHM file may unpack to.
constexpr std::uint64_t kChmBudget = 2'000'000'000;

// Surfaces left to the desktop's program for the file (Office ones when
// nothing here converts them to PDF).
bool opensOutside(pages::Surface s) {
    return s == pages::Surface::Outside || s == pages::Surface::Office;
}

}  // namespace

PageDisplay::PageDisplay(QWidget* parent)
    : QStackedWidget(parent),
      text_(std::make_unique<TextPageView>()),
      picture_(std::make_unique<PicturePageView>()),
      pdf_(std::make_unique<PdfPageView>()),
      web_(std::make_unique<WebPageView>()),
      message_(std::make_unique<MessagePageView>()) {
    for (PageView* v : std::initializer_list<PageView*>{text_.get(), picture_.get(), pdf_.get(),
                                                        web_.get(), message_.get()}) {
        views_.push_back(v);
        addWidget(v->widget());
    }
    showIn(*text_);
}

PageDisplay::~PageDisplay() {
    // The views' widgets are children of the stack, which deletes them.
    settle();
}

void PageDisplay::settle() {
    ++generation_;
    if (awaiting_) interrupted_ = true;
    awaiting_ = false;
    if (cancel_) *cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void PageDisplay::showIn(PageView& view) {
    if (current_ && current_ != &view) current_->clear();
    current_ = &view;
    setCurrentWidget(view.widget());
}

void PageDisplay::clearPage() {
    settle();
    removeWritten();
    text_->clear();
    showIn(*text_);
}

void PageDisplay::setLook(const pages::PageLook& look) {
    look_ = look;
    // As a Directory made now has it (flag 1), until a PDF Page is shown.
    pdf_->setWatermark(QString::fromStdString(pages::pdfWatermark(look_, 1)));
}

void PageDisplay::showAddress(const QUrl& url, const std::vector<fs::path>& readable) {
    if (!readable.empty()) web_->page()->setReadableFolders(readable);
    web_->view()->setUrl(url);
    showIn(*web_);
}

void PageDisplay::fail(long index, const QString& why, int step, const ShownPage* page) {
    message_->say(why);
    showIn(*message_);
    emit shown(index);
    if (step <= 0 || !errors_) return;
    errors_->report(step, QStringLiteral("出错目录位置:%1").arg(index + 1));
    if (!page) return;
    // What the Directory's record says of its Page, and the file in hand.
    const auto& r = page->record;
    errors_->logError(QStringLiteral("ft:%1fopt:%2flen:%3isv:%4htl:%5lks:%6istxt:%7das:%8dal:%9")
                          .arg(r.ft())
                          .arg(r.pageSelector())
                          .arg(r.flen())
                          .arg(r.isv())
                          .arg(r.htl())
                          .arg(r.lks())
                          .arg(r.istxt())
                          .arg(r.ft() > 0 ? r.ft() - 1 : 0)
                          .arg(r.pageItemBytes()) +
                      QString::fromStdString(page->file.string()) + QStringLiteral(" ") + why);
}

void PageDisplay::present(long index, ShownPage page) {
    written_.insert(written_.end(), page.made.begin(), page.made.end());
    for (PageView* v : views_) {
        if (!v->shows(page.plan.surface)) continue;
        QString why;
        // The Directory's watermark flag decides, in reading mode.
        if (v == pdf_.get())
            pdf_->setWatermark(
                QString::fromStdString(pages::pdfWatermark(look_, page.record.pdfWatermark())));
        if (!v->show(page, why)) {
            const bool refused = v == pdf_.get() && pdf_->passwordRefused();
            const int step = refused                                        ? 0
                             : page.plan.surface == pages::Surface::Pdf     ? 1071
                             : page.plan.surface == pages::Surface::Picture ? 741
                                                                            : 74;
            fail(index, why, step, &page);
            return;
        }
        showIn(*v);
        emit shown(index);
        // The Page is on screen without the template it should have had.
        if (page.templateFailed && errors_)
            errors_->report(7421, QStringLiteral("加截网页模板出错，目录：%1").arg(index + 1));
        return;
    }
    fail(index, QStringLiteral("(内容类型 %1)").arg(page.plan.kind), 74, &page);
}

void PageDisplay::removeWritten() {
    if (written_.empty()) return;
    // Only what this display wrote for the last Page, by the names it was
    // written under; a viewer that still holds one keeps it open.
    current_->clear();
    for (const auto& path : written_) {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    written_.clear();
}

void PageDisplay::showDirectory(const store::OpenBook& book, long index,
                                const QString& programName) {
    const auto* node = index >= 0 ? book.tree().node(static_cast<std::size_t>(index)) : nullptr;
    // A Book for reading may keep the Page before on screen for a
    // Directory without content.
    if (node && book.readingMode() && book.settings().hideEmptyPages() &&
        node->record.linkType() == 0 && node->record.flen() == 0 && current() != nullptr)
        return;
    settle();
    interrupted_ = false;
    removeWritten();
    if (!node) {
        clearPage();
        return;
    }
    const std::uint64_t generation = generation_;
    ShownPage page;
    page.record = node->record;
    // Only a rich-text Page stored in the Book is written back from the
    // editor, and only while the Book is editable.
    page.readOnly = book.readingMode() || node->record.istxt() != 0 ||
                    node->record.linkType() == 1 || node->record.linkType() == 2;
    const std::string newer = "该文书是用更高版本的软件制作!请用大等于" + book.header().version() +
                              "版本的" + programName.toStdString() + "打开!";
    page.plan = pages::planPage(
        node->record, static_cast<std::size_t>(index), names_,
        QTime::currentTime().toString(QStringLiteral("hhmmsszz")).toStdString(), newer);
    pages::keepOfficeToOffice(page.plan, look_.readingMode, look_.officeOnly);
    if (!look_.builtInPdf && page.plan.surface == pages::Surface::Pdf)
        page.plan.surface = pages::Surface::Outside;
    const auto& plan = page.plan;

    if (plan.surface == pages::Surface::Export && plan.source == pages::PageSource::Stored) {
        exportPage(book, index, std::move(page), fromGbk(node->name));
        return;
    }
    // An empty Page of a kind the editor does not write is a blank page.
    if (plan.surface == pages::Surface::Empty && plan.kind != 0) {
        page.plan.surface = pages::Surface::Web;
        page.url = QStringLiteral("about:blank");
        present(index, std::move(page));
        return;
    }
    if (plan.surface == pages::Surface::Empty || plan.surface == pages::Surface::Message ||
        plan.surface == pages::Surface::Export) {
        present(index, std::move(page));
        return;
    }
    if (plan.source == pages::PageSource::WebAddress ||
        plan.source == pages::PageSource::LinkedFile) {
        auto link = book.readLinkText(static_cast<std::size_t>(index));
        if (!link) {
            fail(index, QString::fromStdString(link.error().message), 701, &page);
            return;
        }
        if (plan.source == pages::PageSource::WebAddress) {
            page.url = fromGbk(*link).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            present(index, std::move(page));
            return;
        }
        auto file = pages::getexistsfile(fromGbk(*link).toStdString(), "data", linkPlaces(book));
        if (!file) {
            const QString missing = QStringLiteral("!!!当前位置调用的文件") + fromGbk(*link) +
                                    QStringLiteral("不存在!");
            emit linkMissing(missing, index);
            fail(index, missing);
            return;
        }
        page.file = *file;  // shown where it is, never changed
    }
    const fs::path work = book.session().folder();
    page.readable.push_back(work);
    Finishing finish;
    finish.folder = work;
    finish.look = look_;
    finish.name = node->name;
    finish.mediaFolder = (places_.programFolder / "qzomusic").string() + "/";
    if (plan.surface == pages::Surface::Picture && pages::pictureInWrapper(page.record))
        finish.wrapperName = "findhtmtmp" + std::to_string(names_.next(names_.web_)) + ".htm";
    if (plan.source == pages::PageSource::LinkedFile)
        finish.copyName = "findhtmtmp" + std::to_string(names_.next(names_.web_)) + ".htm";
    // The Book's web template, for Directories that use it in reading mode.
    if (look_.readingMode && page.record.templateFlag() == 1) {
        // Unpacked from the Book the first time a Directory asks for it.
        const fs::path templ = work / "htmlmodel.htm";
        std::error_code ec;
        if (templateFolder_ != work && !fs::exists(templ, ec) &&
            book.layout().webTemplate.length > 0)
            (void)book.unpackSection(book.layout().webTemplate, work);
        templateFolder_ = work;
        finish.templ = text::readWholeFile(templ);
        finish.templateUnreadable = !finish.templ && fs::exists(templ, ec);
        if (finish.templ) finish.frameFile = pages::templateFrameFile(*finish.templ);
    }

    if (plan.surface == pages::Surface::RichText || plan.surface == pages::Surface::PlainText) {
        if (plan.source == pages::PageSource::Stored) {
            auto bytes = book.readPage(static_cast<std::size_t>(index));
            if (!bytes) {
                fail(index, QString::fromStdString(bytes.error().message), 73, &page);
                return;
            }
            page.bytes.assign(bytes->begin(), bytes->end());
        } else if (auto bytes = text::readWholeFile(page.file)) {
            page.bytes = std::move(*bytes);
        }
        if (finish.templ || finish.templateUnreadable) pourTextIntoTemplate(page, finish, index);
        present(index, std::move(page));
        return;
    }
    const bool stored = plan.source == pages::PageSource::Stored;
    // An executable Page whose program still runs is not written again.
    if (stored && plan.kind == store::kind::kProgram && programs_.running(work / plan.fileName)) {
        page.file = work / plan.fileName;
        runProgramPage(page);
        present(index, std::move(page));
        return;
    }
    if (stored && plan.fileName.empty()) {
        fail(index, QStringLiteral("(内容类型 %1)").arg(plan.kind), 74, &page);
        return;
    }
    // An Office Page is shown as the PDF LibreOffice makes of it, kept for
    // the session: a second showing of the same Page reuses it.
    const bool convert = plan.surface == pages::Surface::Office && convertToPdf;
    const bool keep =
        store::passwordState(book.header().openPasswordField()) == store::PasswordState::None &&
        page.record.passwordMarker() <= 30;
    fs::path pdf;
    if (convert) {
        pdf = work /
              (stored ? pages::officePdfName(page.record)
                      : "office-linked-" +
                            std::to_string(std::hash<std::string>{}(page.file.string())) + ".pdf");
        std::error_code ec;
        if (fs::is_regular_file(pdf, ec)) {
            page.file = pdf;
            page.plan.surface = pages::Surface::Pdf;
            present(index, std::move(page));
            return;
        }
    }
    // A CHM file's pages go into a folder of their own beside it.
    const bool chm = plan.surface == pages::Surface::Chm;
    fs::path chmFolder;
    if (chm) {
        chmFolder = work / ("chm" + std::to_string(++chmFolders_));
        written_.push_back(chmFolder);
    }
    if (!stored && !convert && !chm) {  // a linked file, shown where it is
        if (opensOutside(plan.surface)) openWithDesktop(page);
        if (auto done = finishForBrowser(page, finish); !done) {
            fail(index, QString::fromStdString(done.error().message), 7420, &page);
            return;
        }
        present(index, std::move(page));
        return;
    }
    if (stored) {
        page.file = (chm ? chmFolder : work) / plan.fileName;
        // Removed by this name with the Page; a program runs on from it.
        if (!chm && plan.kind != store::kind::kProgram) written_.push_back(page.file);
        std::error_code ec;
        if (chm) fs::create_directories(chmFolder, ec);
    }
    message_->say(convert ? QStringLiteral("正在转换文档...") : QStringLiteral("正在读取数据..."));
    showIn(*message_);
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto cancel = cancel_;
    // The reader of this moment: an auto-save that ends meanwhile gives the
    // Book a new one, while this one stays readable.
    auto reader = book.reader();
    awaiting_ = true;
    worker_ = std::thread([this, reader, cancel, generation, index, page, stored, convert, keep,
                           pdf, chmFolder, finish = std::move(finish)]() mutable {
        Status done = Ok{};
        int step = 73;  // reading the Page, then showing it (the error report's step)
        if (stored && store::storedAsPackedFolder(page.plan.kind)) {
            // The page with its side files, into a folder of its own.
            auto main = reader->unpackWebPage(page.record, page.file, nullptr);
            if (main)
                page.file = *main;
            else
                done = main.error();
        } else if (stored) {
            done = writePage(*reader, page.record, page.file, *cancel);
        }
        if (done && page.plan.surface == pages::Surface::Chm) {
            auto pagesOf = pages::unpackChm(page.file, chmFolder / "pages", kChmBudget);
            if (pagesOf) {
                page.file = pagesOf->startPage;
                page.plan.surface = pages::Surface::Web;
            } else {
                done = pagesOf.error();
            }
        }
        if (done) {
            step = 7420;
            done = finishForBrowser(page, finish);
        }
        if (done && convert) {
            step = 74;
            done = convertToPdf(page.file, pdf, *cancel, keep);
            if (done) {
                page.file = pdf;
                page.plan.surface = pages::Surface::Pdf;
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, index, done, step, page = std::move(page)]() mutable {
                if (generation != generation_) return;  // another Directory was chosen
                awaiting_ = false;
                if (!done) {
                    fail(index, QString::fromStdString(done.error().message),
                         done.error().code == ErrorCode::Cancelled ? 0 : step, &page);
                    return;
                }
                if (opensOutside(page.plan.surface)) openWithDesktop(page);
                present(index, std::move(page));
            },
            Qt::QueuedConnection);
    });
}

void PageDisplay::exportPage(const store::OpenBook& book, long index, ShownPage page,
                             const QString& name) {
    // An archive is not shown: it is written where the user chooses.
    fs::path target = chooseExportFile ? chooseExportFile(name) : fs::path();
    if (target.empty()) {
        present(index, std::move(page));
        return;
    }
    // With its kind's extension (".rar"), unless the user typed it.
    const std::string extension(store::extensionForKind(page.plan.kind));
    if (text::lowerAscii(target.extension().string()) != extension) target += extension;
    message_->say(QStringLiteral("正在导出文件..."));
    showIn(*message_);
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto cancel = cancel_;
    const std::uint64_t generation = generation_;
    auto reader = book.reader();  // held as the showing worker holds it
    worker_ = std::thread([this, reader, cancel, generation, index, page, target]() mutable {
        // The user's file: the old one stays until the new one is whole.
        const Status done = text::writeStreamAtomically(target, [&](const text::ChunkWriter& w) {
            auto copied = reader->copyPage(page.record, [&](std::span<const std::uint8_t> piece) {
                return !*cancel && w(piece);
            });
            if (*cancel) return Status(makeError(ErrorCode::Cancelled));
            return copied ? Status(Ok{}) : Status(copied.error());
        });
        QMetaObject::invokeMethod(
            this,
            [this, generation, index, done, target, page = std::move(page)]() mutable {
                if (generation != generation_) return;
                if (!done) {
                    fail(index, QStringLiteral("导出文件出错：") +
                                    QString::fromStdString(done.error().message));
                    return;
                }
                page.plan.message = "已导出到：" + target.string();
                present(index, std::move(page));
            },
            Qt::QueuedConnection);
    });
}

void PageDisplay::openWithDesktop(ShownPage& page) {
    if (page.plan.kind == store::kind::kProgram) {
        runProgramPage(page);
        return;
    }
    // Shown by the desktop's program; the Page area says so, or says that
    // nothing here can show it.
    const bool opened = openOutside && openOutside(page.file);
    if (opened) placeViewer(page);
    const std::string missing = pages::notInstalledMessage(page.plan.kind);
    page.plan.message = opened ? "已用外部程序打开：" + page.file.filename().string()
                        : !missing.empty()
                            ? missing
                            : "本机没有能打开该文件的程序：" + page.file.filename().string();
    page.plan.surface = pages::Surface::Outside;
}

void PageDisplay::runProgramPage(ShownPage& page) {
    page.plan.surface = pages::Surface::Outside;
    switch (programs_.open(page.file)) {
        case platform::RunningPrograms::Outcome::Started:
            page.plan.message = "已运行程序：" + page.file.filename().string();
            break;
        case platform::RunningPrograms::Outcome::BroughtForward:
            page.plan.message = "程序正在运行：" + page.file.filename().string();
            break;
        case platform::RunningPrograms::Outcome::Failed:
            page.plan.message = "可执行文件出现错误，不能打开!";
            break;
        case platform::RunningPrograms::Outcome::Full:
            page.plan.message.clear();  // all slots in use: not started
            break;
    }
}

void PageDisplay::placeViewer(const ShownPage& page) {
    // The viewer's window comes up a while after it was started: it is
    // looked for by its program's title word or the file's name, and put
    // beside the tree once found. Another Page shown meanwhile stops this.
    const char* word = pages::viewerTitleWord(page.plan.kind);
    if (!word || !viewerArea) return;
    const std::uint64_t generation = generation_;
    const std::string name = page.file.filename().string();
    auto* timer = new QTimer(this);
    timer->setInterval(500);
    auto tries = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, tries, generation, word, name] {
        platform::WindowId window = platform::findWindowByTitle(word);
        if (!window) window = platform::findWindowByTitle(name);
        if (window || generation != generation_ || ++*tries >= 40) {
            timer->deleteLater();
            if (!window || generation != generation_) return;
            const QRect r = viewerArea();
            platform::placeWindow(window, r.x(), r.y(), r.width(), r.height());
            platform::bringForward(window);
        }
    });
    timer->start();
}

}  // namespace qz::app
