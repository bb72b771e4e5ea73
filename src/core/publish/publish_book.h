// Publishing a Book: a compiled CHM file, or a directory-style web site.
// Both are jobs: they report to a Progress, stop when it is cancelled, and
// put their result in place only when it is complete, so a cancelled or
// failed run leaves the user's target as it was. A Directory that cannot
// be published is listed in the report, not hidden behind a success.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "book/open_book.h"
#include "common/progress.h"
#include "common/result.h"
#include "publish/chm_project.h"
#include "publish/page_finish.h"

namespace qz::publish {

// What the interface settings say about published pages.
struct PublishLook {
    // The web template (GBK) for Directories that use it; none: not used.
    std::optional<std::string> templ;
    // Its side folder ("htmlmodel.files"), copied beside the pages.
    std::filesystem::path templateFiles;
    bool transitions = false;
    int transitionNumber = 23;
    bool scrollScript = true;
    int scrollInterval = 25;
    std::string snippetBody, snippetEnd, snippetHead;
    // The web-page background picture; empty: none.
    std::filesystem::path background;
    bool fixedBackground = false;
    TextLook text;
};

// The CHM compiler: compiles `project` (a name inside `folder`, which is
// the working folder) and says how it went.
struct CompileOutcome {
    int exitCode = -1;
    std::string output;  // what the compiler wrote (UTF-8)
};
using ChmCompiler = std::function<CompileOutcome(const std::filesystem::path& folder,
                                                 const std::string& project, Progress* progress)>;

struct ChmRequest {
    std::filesystem::path target;  // the .chm
    ChmOptions options;
    // Only this main-tree Directory and its descendants.
    std::optional<std::size_t> directory;
    PublishLook look;
    // Where the private project folder is made (the work root).
    std::filesystem::path scratch;
};

struct SiteRequest {
    std::filesystem::path folder;  // R
    bool titlesAsNames = false;    // "27.导出目录式网站文件名用目录名"
    PublishLook look;
};

struct PublishReport {
    std::size_t directories = 0;       // Directories listed
    std::vector<std::string> leftOut;  // "N:title (why)", UTF-8
    std::filesystem::path result;      // the .chm, or the site's index.htm
    std::string compilerOutput;        // UTF-8
};

// The Book's title (GBK): the settings block's text before "!end!"; empty
// when it sets none.
std::string bookTitle(const store::OpenBook& book);

// The Directories a CHM lists: every one with children, and leaves whose
// Page a CHM can show (kinds 0, 1, 10, 11, 12, 13, 16).
bool listedInChm(const tree::DirectoryTree& tree, std::size_t i);

Result<PublishReport> publishChm(const store::OpenBook& book, const ChmRequest& request,
                                 const ChmCompiler& compiler, Progress* progress = nullptr);
Result<PublishReport> publishSite(const store::OpenBook& book, const SiteRequest& request,
                                  Progress* progress = nullptr);

namespace msg {
inline constexpr const char* kNoChmData = "没有数据，不能生成chm，请进行导入文档!";
inline constexpr const char* kNoTarget = "先选择要生成的chm文件名!";
inline constexpr const char* kFramesetTemplate = "chm文件不支持框架网页模板，请设置非框架网页模板!";
inline constexpr const char* kChmBuilt = "成功生成，正在启动生成的chm...";
inline constexpr const char* kCompileFailed = "生成chm文件失败：";
inline constexpr const char* kNoDirectories = "请先新建目录!";
inline constexpr const char* kSiteBuilt = "成功生成目录式网站";
inline constexpr const char* kLeftOut = "以下目录未能导出：";
inline constexpr const char* kChmNote = "说明：chm格式支持文本、网页、jpg、gif、bmp图片";
}  // namespace msg

}  // namespace qz::publish
