/*
 * Publishes a Book's Directory tree either as a CHM, compiled by a caller-supplied compiler, or as
 * a folder web site. Both paths follow the same order. First they plan a name and address for each
 * Directory, so a page's links can lead to pages written later. Then they export each Page into a
 * scratch folder and finish the HTML ones. Directories with nothing to show point to one shared
 * blank page, and the contents or menu entries are collected as they go. A LinkPlan's address map
 * is shared state: it starts with planned addresses and is overwritten with each Page's actual
 * address as it is exported. The CHM is written into place atomically; the site is staged inside
 * its target, synced, and renamed into place entry by entry.
 */
#include "publish/publish_book.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "book/work_folder.h"
#include "format/content_kind.h"
#include "format/page_kinds.h"
#include "pages/rtf/rtf_text.h"
#include "publish/page_export.h"
#include "publish/web_site.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::publish {

namespace fs = std::filesystem;

namespace {

// Keeps only the converted text of the result; used to compare GBK link targets with fixed Chinese
// words.
std::string gbk(std::string_view utf8) {
    return text::utf8ToGbk(utf8).text;
}
// Lossy conversion back to UTF-8, used only for progress and report lines.
std::string utf8(std::string_view gbkText) {
    return text::gbkToUtf8Lossy(gbkText);
}

// A folder of our own, removed with everything in it when it goes.
class Scratch {
  public:
    explicit Scratch(fs::path p) : path_(std::move(p)) {}
    // Every return path of the publish functions that built a Scratch removes its folder here;
    // removal errors are ignored, and an empty path removes nothing.
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // Not copyable, so exactly one owner removes the folder.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Creates missing parent folders and truncates any existing file.
Status writeBytes(const fs::path& p, std::string_view bytes) {
    std::error_code ec;
    // A failure to create folders is not checked here; it shows up as the stream failing below.
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failed final flush is also reported as a Write error.
    if (!out) return makeError(ErrorCode::Write, "写入失败: " + p.string());
    return Ok{};
}

// A relative address from the folder `from` ("a/b/", or empty for the top)
// to `to` (relative to the same top).
std::string relativeAddress(std::string_view from, std::string_view to) {
    // Counts only slashes, so `from` must end with '/' or be empty. Example: from "a/b/" to
    // "c/d.htm" gives "../../c/d.htm".
    std::string up;
    for (char c : from)
        if (c == '/') up += "../";
    return up + std::string(to);
}

std::string folderOf(std::string_view address) {
    // Keeps the trailing slash: "a/b/x.htm" gives "a/b/", and "x.htm" gives "", the top.
    const auto slash = address.rfind('/');
    return slash == std::string_view::npos ? std::string()
                                           : std::string(address.substr(0, slash + 1));
}

std::string lowered(std::string_view s) {
    return text::lowerAsciiBytes(s);
}

// A name not yet taken in `used` (letter case ignored, so that a copy on a
// case-blind file system keeps every file): `name`, else "name_2", ...;
// every name + suffix is taken together (a file, its web folder, its
// children's folder).
std::string distinct(std::set<std::string>& used, const std::string& name,
                     std::initializer_list<std::string_view> suffixes = {""}) {
    // Example: with "abc" already used and suffixes {".htm", ""}, "abc" is taken, so "abc_2" is
    // tried. It is free only if neither "abc_2.htm" nor "abc_2" is used, and both are then
    // reserved. Because names are lowered, "ABC" and "abc" collide.
    auto free = [&](const std::string& c) {
        for (auto sfx : suffixes)
            if (used.count(lowered(c + std::string(sfx)))) return false;
        return true;
    };
    std::string candidate = name;
    for (int n = 2; !free(candidate); ++n) candidate = name + "_" + std::to_string(n);
    for (auto sfx : suffixes) used.insert(lowered(candidate + std::string(sfx)));
    return candidate;
}

// `i` must be an index into the main tree.
const tree::TreeNode& nodeAt(const store::OpenBook& book, std::size_t i) {
    return book.tree().main()[i];
}

// What one Directory's Page becomes: a file the output shows, or nothing.
struct Exported {
    std::string address;  // relative to the output's top, "/" separators
    bool html = false;
};

// Exports Directory `i`'s Page below `top` at `stem` (relative, no
// extension) through the one Page export, rich text as HTML. Web pages
// unpack into `stem` + `webSuffix` as a folder of their own, their main
// page renamed to the stem's name. nullopt: the Page has nothing a
// published book can show (none, locked, a link to a file).
Result<std::optional<Exported>> exportForPublishing(const store::OpenBook& book, std::size_t i,
                                                    const fs::path& top, const std::string& stem,
                                                    const std::string& webSuffix,
                                                    const TextLook& look) {
    const auto& node = nodeAt(book, i);
    const auto& r = node.record;
    // Password-protected Pages and those of linkType 1 give nothing. Nor does a stored Page
    // (linkType 0) whose flen is 0.
    if (r.protectedByPassword() || r.linkType() == 1) return std::optional<Exported>{};
    if (r.linkType() == 0 && r.flen() == 0) return std::optional<Exported>{};
    const fs::path stemPath = top / text::gbkToPath(stem);
    // Turns an output path back into a GBK address relative to `top`, which is how
    // Exported::address is expressed.
    auto relative = [&](const fs::path& p) {
        return text::pathToGbk(p.lexically_relative(top)).text;
    };
    // A stored rich-text Page does not go through exportPage. Its plain text is laid out with
    // `look` and written as stem + ".htm" through commonPage.
    if (r.linkType() == 0 && r.istxt() == store::kind::kText) {
        auto page = book.readPage(i);
        if (!page) return page.error();
        const std::string plain = pages::rtf::pagePlainText(
            std::string_view(reinterpret_cast<const char*>(page->data()), page->size()),
            r.lks() == -1);
        const std::string file = stem + ".htm";
        if (auto w = writeBytes(top / text::gbkToPath(file),
                                commonPage(node.name, textPageBody(plain, look)));
            !w)
            return w.error();
        return std::optional<Exported>{Exported{file, true}};
    }
    // A packed web Page unpacks into its own folder, stem + webSuffix. The CHM passes "", so that
    // folder is the stem itself; the site passes ".web". Other Pages go into the stem's parent
    // folder under the stem's file name.
    const bool web = r.linkType() == 0 && store::storedAsPackedFolder(r.istxt());
    const fs::path folder = web ? fs::path(stemPath.string() + webSuffix) : stemPath.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string base = stemPath.filename().string();
    // Staged output: flushed once as a whole (a site) or thrown away (a CHM's
    // scratch folder), not file by file.
    PageExportOptions options;
    // Durability is left to the caller's final step (the site's sync or the CHM's atomic write).
    options.durable = false;
    auto written = exportPage(book, i, folder, base, options);
    if (!written) {
        const auto code = written.error().code;
        // These two codes mean the Page has nothing publishable, not that publishing failed.
        if (code == ErrorCode::None || code == ErrorCode::Password)
            return std::optional<Exported>{};
        return written.error();
    }
    fs::path main = *written;
    if (web) {
        // The main page takes a name of ours when it lies at the top of
        // its folder; its side files stay where its links expect them.
        const fs::path renamed = folder / (base + ".htm");
        // Example: folder "x.web", base "x", main "x.web/index.htm" becomes "x.web/x.htm". If the
        // main page is in a subfolder, the rename is skipped, and so is a rename that would
        // overwrite an existing file. A failed rename keeps the original name.
        if (main.parent_path() == folder && main != renamed && !fs::exists(renamed, ec)) {
            fs::rename(main, renamed, ec);
            if (!ec) main = renamed;
        }
    }
    // Only .htm and .html results (letter case ignored) count as HTML, and only those are finished
    // later.
    const std::string ext = text::lowerAscii(main.extension().string());
    return std::optional<Exported>{Exported{relative(main), ext == ".htm" || ext == ".html"}};
}

// The special links of one page, resolved among the published Directories.
struct LinkPlan {
    // Every index pushed here also gets an entry in `address` during planning.
    std::vector<std::size_t> order;              // tree indexes, in output order
    std::map<std::size_t, std::string> address;  // planned address of each
    // Each Directory title maps to the first Directory in tree order that has it, because emplace
    // never replaces an existing key.
    std::map<std::string, std::size_t> byId;     // upper-cased ids
    std::map<std::string, std::size_t> byTitle;  // first in tree order
    std::string frontPage;                       // "" when none

    // The resolver captures `this`, so the plan must outlive every Finishing that holds it.
    // `position` indexes `order`, and `fromFolder` is the page's folder, used to make addresses
    // relative.
    LinkResolver resolver(std::size_t position, std::string_view fromFolder) const {
        return [this, position, from = std::string(fromFolder)](
                   std::string_view target) -> std::optional<std::string> {
            auto at = [&](std::size_t tree) -> std::optional<std::string> {
                auto it = address.find(tree);
                if (it == address.end()) return std::nullopt;
                return relativeAddress(from, it->second);
            };
            // A target containing "{...}" is looked up only by identifier, braces included and
            // upper-cased. An unknown identifier keeps the target text; it is never matched by
            // title.
            const auto open = target.find('{');
            const auto close = target.find('}');
            if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
                auto it = byId.find(text::upperAscii(target.substr(open, close - open + 1)));
                if (it != byId.end()) return at(it->second);
                return std::nullopt;
            }
            // Only the part before the first '/' is compared with the word links and titles.
            std::string t(target.substr(0, target.find('/')));
            if (t == gbk("上一页") || t == gbk("前一页") || t == "--webbot-prev--")
                return position == 0 ? std::string() : *at(order[position - 1]);
            if (t == gbk("后一页") || t == gbk("下一页") || t == "--webbot-next--")
                return position + 1 >= order.size() ? std::string() : *at(order[position + 1]);
            // These words always mean the page's own top anchor.
            if (t == gbk("返回顶部") || t == gbk("顶部") || t == "top") return std::string("#top");
            // Titles are checked before the front-page words, so a Directory titled with one of
            // those words wins over the front page.
            if (auto it = byTitle.find(t); it != byTitle.end()) return at(it->second);
            // If there is no front page, these words lead to the first Directory in output order;
            // with an empty order the target text is kept.
            if (t == gbk("首页") || t == gbk("目录") || t == gbk("封面")) {
                if (!frontPage.empty()) return relativeAddress(from, frontPage);
                if (!order.empty()) return at(order.front());
            }
            return std::nullopt;
        };
    }
};

Finishing finishingFor(const PublishLook& look, const tree::TreeNode& node) {
    // Background and links are left empty here; each caller sets them per page from the page's own
    // folder.
    Finishing f;
    // The template applies only when one is set and this Directory's templateFlag is nonzero.
    if (look.templ && node.record.templateFlag() != 0) f.templ = look.templ;
    f.title = node.name;
    f.transitions = look.transitions;
    f.transitionNumber = look.transitionNumber;
    f.scrollScript = look.scrollScript;
    f.scrollInterval = look.scrollInterval;
    f.snippetBody = look.snippetBody;
    f.snippetEnd = look.snippetEnd;
    f.snippetHead = look.snippetHead;
    f.fixedBackground = look.fixedBackground;
    return f;
}

// Rewrites the exported file in place with its finished text.
Status finishFile(const fs::path& file, const Finishing& f) {
    auto page = text::readWholeFile(file);
    if (!page) return makeError(ErrorCode::Io, "读取失败: " + file.string());
    return writeBytes(file, finishPage(std::move(*page), f));
}

// A frameset template cannot be poured into in a CHM.
bool framesetTemplate(std::string_view templ) {
    // Letter case is ignored. A frameset is detected only together with a frame named main, quoted
    // or not.
    const std::string lower = lowered(templ);
    return lower.find("</frameset>") != std::string::npos &&
           (lower.find("<frame name=\"main\"") != std::string::npos ||
            lower.find("<frame name=main") != std::string::npos);
}

void say(Progress* progress, std::string text) {
    // A null progress is allowed everywhere and simply receives nothing.
    if (progress) progress->setText(std::move(text));
}

// Titles reach terminals and message boxes: no control characters.
std::string progressLine(std::size_t n, const tree::TreeNode& node) {
    std::string name = utf8(node.name);
    // Multi-byte UTF-8 bytes are all 0x80 or above, so only ASCII control bytes become spaces.
    // Numbering is one-based.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return std::to_string(n + 1) + ":" + name;
}

Status copyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    // A recursive copy that overwrites existing files; only an error from the copy itself is
    // reported.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return makeError(ErrorCode::Io, "复制失败: " + from.string());
    return Ok{};
}

// The blank page Directories without a Page show.
constexpr const char* kBlank = "qzblank.htm";

}  // namespace

// The book text is cut at the first "!end!" marker when there is one.
std::string bookTitle(const store::OpenBook& book) {
    std::string t = book.settings().bookText();
    if (auto end = t.find("!end!"); end != std::string::npos) t.resize(end);
    return t;
}

bool listedInChm(const tree::DirectoryTree& tree, std::size_t i) {
    // The tree is in order with depths, so a deeper next node means this Directory has children;
    // such a Directory is always listed.
    if (i + 1 < tree.size() && tree[i + 1].depth > tree[i].depth) return true;
    const auto& r = tree[i].record;
    // Otherwise only linkType 2 and the istxt values below are listed.
    if (r.linkType() == 2) return true;
    switch (r.istxt()) {
        case 0:
        case 1:
        case 10:
        case 11:
        case 12:
        case 13:
        case 16:
            return true;
        default:
            return false;
    }
}

Result<PublishReport> publishChm(const store::OpenBook& book, const ChmRequest& request,
                                 const ChmCompiler& compiler, Progress* progress) {
    const auto& tree = book.tree().main();
    if (tree.size() == 0) return makeError(ErrorCode::Empty, msg::kNoChmData);
    std::size_t first = 0, end = tree.size();
    // With a chosen directory, only its subtree [first, subtreeEnd) is published; depths are
    // counted from `baseLevel` so the contents list starts at level 0.
    if (request.directory) {
        if (*request.directory >= tree.size()) return makeError(ErrorCode::Index, "没有这个目录");
        first = *request.directory;
        end = tree.subtreeEnd(first);
    }
    const int baseLevel = tree[first].depth;
    // Everything is built under a fresh folder in request.scratch, which the Scratch removes on
    // every return, including errors and cancellation.
    auto made = store::createFreshFolder(request.scratch, "qzchm");
    if (!made) return made.error();
    Scratch scratch(*made);
    const fs::path src = scratch.path() / "src";
    std::error_code ec;
    fs::create_directories(src, ec);

    PublishReport report;
    PublishLook look = request.look;
    // A frameset template is dropped for the whole CHM and named in the report; pages are then
    // published without a template.
    if (look.templ && framesetTemplate(*look.templ)) {
        report.leftOut.push_back(msg::kFramesetTemplate);
        look.templ.reset();
    }
    // Copy errors are ignored; the template's pages are still poured.
    if (look.templ && !look.templateFiles.empty() && fs::is_directory(look.templateFiles, ec))
        (void)copyTree(look.templateFiles, src / "htmlmodel.files");
    std::string backgroundName;
    // The background is copied once as image/qzbkpic plus its own extension. On a copy error the
    // name is cleared, so no page or front page refers to it.
    if (!look.background.empty() && fs::is_regular_file(look.background, ec)) {
        backgroundName = "image/qzbkpic" + look.background.extension().string();
        fs::create_directories(src / "image", ec);
        fs::copy_file(look.background, src / backgroundName, fs::copy_options::overwrite_existing,
                      ec);
        if (ec) backgroundName.clear();
    }

    // First the names, so that a link may lead to a page written later.
    LinkPlan plan;
    // These names, lower-cased, are reserved so that no stem clashes with the project's own files
    // and folders.
    std::set<std::string> used{"hhp", "hhc", "hhk", "index", "qzblank", "image", "htmlmodel"};
    std::map<std::size_t, std::string> stems;
    for (std::size_t i = first; i < end; ++i) {
        if (!listedInChm(tree, i)) continue;
        const auto& r = tree[i].record;
        // Only a well-formed identifier becomes a file name.
        const std::string id = r.directoryId();
        // A malformed identifier becomes "d" plus the tree index, which may still be renamed "_2"
        // and so on if taken.
        const std::string stem = distinct(used, isDirectoryId(id) ? id : "d" + std::to_string(i));
        stems[i] = stem;
        plan.order.push_back(i);
        std::string planned;
        // The planned address mirrors where exportForPublishing will put the Page. A packed web
        // Page becomes stem/stem.htm because the CHM passes no folder suffix.
        if (r.linkType() == 2 || r.istxt() == 0)
            planned = stem + ".htm";
        else if (r.linkType() == 0 && store::storedAsPackedFolder(r.istxt()))
            planned = stem + "/" + stem + ".htm";
        else
            planned = stem + exportExtension(r, RichTextAs::Stored);
        plan.address[i] = planned;
        // Only well-formed identifiers can be looked up, matching the resolver's upper-cased
        // search.
        if (isDirectoryId(id)) plan.byId.emplace(text::upperAscii(id), i);
        plan.byTitle.emplace(tree[i].name, i);
    }
    if (request.options.frontPage) plan.frontPage = kChmFrontPage;
    if (progress) progress->setRange(plan.order.size());
    say(progress, "要处理的目录数：" + std::to_string(plan.order.size()) + "个");

    std::vector<ChmEntry> entries;
    std::vector<std::string> files;
    std::set<std::string> listedFiles;
    bool blankWritten = false;
    // Cancellation is checked before each Directory; returning removes the scratch folder with
    // everything written so far.
    for (std::size_t n = 0; n < plan.order.size(); ++n) {
        if (progress && progress->cancelled()) return makeError(ErrorCode::Cancelled);
        const std::size_t i = plan.order[n];
        const auto& node = tree[i];
        say(progress, progressLine(n, node));
        std::string file;
        auto exported = exportForPublishing(book, i, src, stems[i], "", look.text);
        // An export error is reported but does not stop the run; the Directory then shows the
        // blank page.
        if (!exported) {
            report.leftOut.push_back(progressLine(n, node) + " (" + exported.error().message + ")");
        } else if (*exported) {
            file = (*exported)->address;
            // Pages finished after this one link to where it actually went; pages already finished
            // used the planned address.
            plan.address[i] = file;  // later pages link to where it went
            if ((*exported)->html) {
                Finishing f = finishingFor(look, node);
                const std::string folder = folderOf(file);
                f.links = plan.resolver(n, folder);
                if (!backgroundName.empty()) f.background = relativeAddress(folder, backgroundName);
                if (auto w = finishFile(src / text::gbkToPath(file), f); !w)
                    report.leftOut.push_back(progressLine(n, node) + " (" + w.error().message +
                                             ")");
            }
        }
        // A shared blank page is written once, with the title of the first Directory that needs
        // it, and reused by all others.
        if (file.empty()) {
            file = kBlank;
            plan.address[i] = file;
            if (!blankWritten) {
                if (auto w = writeBytes(src / kBlank, commonPage(node.name, "")); !w)
                    return w.error();
                blankWritten = true;
            }
        }
        const std::string name = cleanTitle(node.name);
        entries.push_back({node.depth - baseLevel, name, file});
        // The [FILES] list names each file once.
        if (listedFiles.insert(file).second) files.push_back(file);
        if (progress) progress->step();
    }
    report.directories = entries.size();

    std::string title = bookTitle(book);
    // An untitled book takes the target file's name without extension.
    if (text::trim(title).empty()) title = text::pathToGbk(request.target.stem()).text;
    const std::string compiled = "qzdoc-out.chm";
    auto project = chmProject(request.options, title, compiled, entries, files);
    if (request.options.frontPage) {
        std::string front = project.front;
        if (!backgroundName.empty())
            front = setBackground(front, backgroundName, look.fixedBackground);
        if (auto w = writeBytes(src / kChmFrontPage, front); !w) return w.error();
    }
    for (const auto& [name, bytes] : {std::pair{"hhp.hhp", &project.project},
                                      {"hhc.hhc", &project.contents},
                                      {"hhk.hhk", &project.index}})
        if (auto w = writeBytes(src / name, *bytes); !w) return w.error();

    if (progress && progress->cancelled()) return makeError(ErrorCode::Cancelled);
    say(progress, "正在打包生成chm文件...");
    // The compiler runs on the project in src; its output is kept in the report, but only a
    // successful run returns that report.
    const CompileOutcome outcome = compiler(src, "hhp.hhp", progress);
    report.compilerOutput = outcome.output;
    if (progress && progress->cancelled()) return makeError(ErrorCode::Cancelled);
    const fs::path out = src / compiled;
    const auto size = fs::file_size(out, ec);
    // A compile counts as failed on a nonzero exit, a missing output file or an empty one; a
    // negative exit code means the compiler could not run.
    if (outcome.exitCode != 0 || ec || size == 0) {
        std::string why = msg::kCompileFailed;
        why += outcome.exitCode < 0 ? std::string("chmcmd 无法运行")
                                    : "chmcmd 退出码 " + std::to_string(outcome.exitCode);
        if (!outcome.output.empty()) why += "\n" + outcome.output;
        return makeError(ErrorCode::Write, why);
    }
    // The compiled file must pass this check before it is placed, else publishing fails.
    if (!repairChmListingStart(out))
        return makeError(ErrorCode::Write, std::string(msg::kCompileFailed) + "not a CHM file");
    // Into place whole: a previous file stays until this one is complete.
    auto placed = text::writeStreamAtomically(
        request.target, [&](const text::ChunkWriter& w) { return text::readFileInPieces(out, w); });
    if (!placed) return placed.error();
    report.result = request.target;
    return report;
}

Result<PublishReport> publishSite(const store::OpenBook& book, const SiteRequest& request,
                                  Progress* progress) {
    const auto& tree = book.tree().main();
    // The target folder is created when missing and must be a folder afterwards.
    if (tree.size() == 0) return makeError(ErrorCode::Empty, msg::kNoDirectories);
    std::error_code ec;
    const fs::path& root = request.folder;
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec))
        return makeError(ErrorCode::OpenTarget, "不能创建文件夹: " + root.string());
    // Everything is made in a folder of ours inside the target and moved
    // into place at the end; a stopped run leaves the target as it was.
    auto made = store::createFreshFolder(root, ".qzdoc-site");
    if (!made) return made.error();
    Scratch scratch(*made);
    const fs::path stage = scratch.path();

    std::string title = bookTitle(book);
    if (text::trim(title).empty()) title = text::pathToGbk(book.path().stem()).text;
    // If both the book text and the book's file name are blank, this fixed title is used.
    if (text::trim(title).empty()) title = "Vidud";
    const auto kit = siteKit();
    // The content folder lies beside index.htm, menu.htm and the kit files. A title-based name
    // that equals one of them, ignoring case, falls back to "bookpath". Example: a book titled
    // "Menu.htm" gets "bookpath".
    std::set<std::string> topNames{"index.htm", "menu.htm"};
    for (const auto& k : kit) topNames.insert(lowered(k.first));
    std::string content = "bookpath";
    if (request.titlesAsNames) {
        content = safeName(cleanTitle(title), "bookpath");
        if (topNames.count(lowered(content))) content = "bookpath";
    }
    const std::string top = content + "/";

    PublishReport report;
    const PublishLook& look = request.look;
    std::string backgroundName;
    if (!look.background.empty() && fs::is_regular_file(look.background, ec)) {
        // The background lies in the content folder, so each page's address to it is relative from
        // its own folder.
        backgroundName = top + "qzbkpic" + look.background.extension().string();
        fs::create_directories(stage / text::gbkToPath(top), ec);
        fs::copy_file(look.background, stage / text::gbkToPath(backgroundName),
                      fs::copy_options::overwrite_existing, ec);
        if (ec) backgroundName.clear();
    }

    // Names first: folders mirror the tree, numbered by position among
    // their siblings or named by title, each name distinct in its folder.
    constexpr int kDeepest = 20;  // deeper levels share the folder of level 20
    LinkPlan plan;
    std::vector<std::string> stemOf(tree.size()), childFolder(tree.size());
    std::map<std::string, std::set<std::string>> usedIn;
    std::vector<std::size_t> parents;  // the open ancestors
    std::vector<int> position(tree.size(), 0);
    std::map<long, int> siblingCount;  // by parent (-1: top)
    // `parents` holds the chain of open ancestors. Nodes at the same or a deeper depth are popped,
    // and what remains on top is the parent. Example: depths 0,1,1 give node 2 the parent node 0
    // after node 1 is popped.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        while (!parents.empty() && tree[parents.back()].depth >= tree[i].depth) parents.pop_back();
        const long parent = parents.empty() ? -1 : static_cast<long>(parents.back());
        // Positions are one-based among the children of the same parent, with -1 standing for the
        // top level.
        position[i] = ++siblingCount[parent];
        std::string folder = parent < 0 ? top : childFolder[static_cast<std::size_t>(parent)];
        auto& used = usedIn[folder];
        // Each folder, when first used, reserves the front-page and blank-page names and the
        // background's file name, so no Directory file can replace them.
        if (used.empty()) {
            used = {"fristweb.htm", "qzblank.htm"};
            if (!backgroundName.empty()) used.insert(lowered(backgroundName.substr(top.size())));
        }
        const auto& r = tree[i].record;
        // What the Directory's file is called, as distinct names go.
        const bool web = r.linkType() == 0 && store::storedAsPackedFolder(r.istxt());
        // The extension takes part in distinct names. A packed web Page reserves stem + ".web",
        // which is its folder's name.
        const std::string ext = r.linkType() == 2 || (r.linkType() == 0 && r.istxt() == 0)
                                    ? std::string(".htm")
                                : web ? std::string(".web")
                                      : std::string(store::extensionForKind(r.istxt()));
        std::string stem;
        std::string sub;
        if (request.titlesAsNames) {
            // Title-based names reserve the file and a same-named children's folder together.
            // Untitled ones fall back to "_" plus the index.
            stem = distinct(used, safeName(cleanTitle(tree[i].name), "_" + std::to_string(i)),
                            {ext, ""});
            sub = stem;
        } else {
            // Numbered names: the file is named by the tree index, and the children's folder by
            // the sibling position. Example: index 5, second child, gives "5.htm" and folder "2/".
            stem = distinct(used, std::to_string(i), {ext});
            sub = distinct(used, std::to_string(position[i]));
        }
        stemOf[i] = folder + stem;
        // From depth 20 on, children stay in their parent's folder rather than opening a new one.
        childFolder[i] = tree[i].depth >= kDeepest ? folder : folder + sub + "/";
        parents.push_back(i);
        plan.order.push_back(i);
        plan.address[i] = web ? stemOf[i] + ".web/" + stem + ".htm" : stemOf[i] + ext;
        if (const std::string id = r.directoryId(); isDirectoryId(id))
            plan.byId.emplace(text::upperAscii(id), i);
        plan.byTitle.emplace(tree[i].name, i);
    }
    plan.frontPage = top + "fristweb.htm";
    // Unlike the CHM, every Directory of the tree is published and counted.
    if (progress) progress->setRange(tree.size());

    std::vector<MenuItem> items;
    bool blankWritten = false;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (progress && progress->cancelled()) return makeError(ErrorCode::Cancelled);
        const auto& node = tree[i];
        say(progress, progressLine(i, node));
        std::string address;
        auto exported = exportForPublishing(book, i, stage, stemOf[i], ".web", look.text);
        if (!exported) {
            report.leftOut.push_back(progressLine(i, node) + " (" + exported.error().message + ")");
        } else if (*exported) {
            address = (*exported)->address;
            plan.address[i] = address;
            if ((*exported)->html) {
                Finishing f = finishingFor(look, node);
                const std::string folder = folderOf(address);
                f.links = plan.resolver(i, folder);
                if (!backgroundName.empty()) f.background = relativeAddress(folder, backgroundName);
                if (auto w = finishFile(stage / text::gbkToPath(address), f); !w)
                    report.leftOut.push_back(progressLine(i, node) + " (" + w.error().message +
                                             ")");
            }
        }
        if (address.empty()) {
            // The site's blank page lies in the content folder and carries the book's title, not a
            // Directory's.
            address = top + kBlank;
            plan.address[i] = address;
            if (!blankWritten) {
                if (auto w = writeBytes(stage / text::gbkToPath(address), commonPage(title, ""));
                    !w)
                    return w.error();
                blankWritten = true;
            }
        }
        if (i == 0) {
            // The first page: a web Page shown from where its pictures are.
            std::string first;
            // The first page is a copy of the first Directory's web Page, with a base address
            // added so that its relative pictures load from the web folder. Example: address
            // "bookpath/3.web/3.htm" with top "bookpath/" gives base "../bookpath/3.web/3.htm".
            if (node.record.linkType() == 0 && store::storedAsPackedFolder(node.record.istxt()) &&
                address != top + kBlank) {
                auto page = text::readWholeFile(stage / text::gbkToPath(address));
                if (page) {
                    const std::string base =
                        "<base href=\"" + htmlEscape(relativeAddress(top, address)) + "\">";
                    first = setTitle(std::move(*page), node.name);
                    // The search runs on a lower-cased copy of the same length, so the offset
                    // found fits `first`. Without a <title> no base is added.
                    const std::string lower = lowered(first);
                    if (auto at = lower.find("<title"); at != std::string::npos)
                        first.insert(at, base + "\r\n");
                }
            }
            // Otherwise, including when the copy cannot be read, the first page is a plain page
            // with the front-page word as its body.
            if (first.empty()) first = commonPage(title, gbk("首页"));
            if (auto w = writeBytes(stage / text::gbkToPath(top + "fristweb.htm"), first); !w)
                return w.error();
        }
        items.push_back({node.depth, cleanTitle(node.name), address});
        if (progress) progress->step();
    }
    report.directories = items.size();

    if (auto w = writeBytes(stage / "index.htm", siteFrontPage(title, top + "fristweb.htm")); !w)
        return w.error();
    if (auto w = writeBytes(stage / "menu.htm", siteMenuPage(title, menuData(items))); !w)
        return w.error();
    for (const auto& [name, bytes] : kit)
        if (auto w = writeBytes(stage / name, bytes); !w) return w.error();
    if (progress && progress->cancelled()) return makeError(ErrorCode::Cancelled);

    // The staged site reaches the disk in one flush before it takes its place.
    if (const int fd = ::open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        (void)::syncfs(fd);
        ::close(fd);
    }

    // Into place: each top-level entry replaces the one of an earlier export.
    std::vector<std::string> names{"index.htm", "menu.htm", content};
    for (const auto& k : kit) names.push_back(k.first);
    // Displaced entries go inside the stage, so the Scratch deletes them with it when the function
    // returns.
    const fs::path old = stage / ".old";
    fs::create_directories(old, ec);
    for (const auto& name : names) {
        const fs::path from = stage / text::gbkToPath(name);
        const fs::path to = root / text::gbkToPath(name);
        // symlink_status also sees a dangling symbolic link, which is moved aside rather than
        // followed.
        if (fs::exists(fs::symlink_status(to, ec))) {
            fs::rename(to, old / text::gbkToPath(name), ec);
            if (ec) return makeError(ErrorCode::Write, "不能替换: " + to.string());
        }
        fs::rename(from, to, ec);
        if (ec) return makeError(ErrorCode::Write, "不能写入: " + to.string());
    }
    report.result = root / "index.htm";
    return report;
}

}  // namespace qz::publish
