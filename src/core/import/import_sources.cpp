/*
 * Decides which files an import takes and in what order. importOrder sorts the chosen paths by
 * name, ignoring case, and may swap them for the files an import-list names. walkFolder resolves
 * the top folder once and hands a Walk to the recursion. The Walk enters each folder once per
 * device and inode, sorts its entries by name, and skips side folders and passed-over names. It
 * reports refused entries to the visitor, whose answer decides whether the walk goes on. The
 * family and dialog tables are static data, and typeFilterTakes searches the joined family texts.
 */
#include "import/import_sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <utility>

#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::import {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    return text::lowerAsciiBytes(s);
}

// Both names are lower-cased before a byte compare, so "Zeta.doc" sorts after "alpha.doc" even
// though 'Z' is below 'a' in a plain compare.
bool lessNoCase(const fs::path& a, const fs::path& b) {
    return lower(a.string()) < lower(b.string());
}

// The files an import-list file names; nullopt when it is none.
std::optional<std::vector<fs::path>> listedFiles(const fs::path& list) {
    // The extension is lower-cased first, so "LIST.TXT" is also looked at.
    if (lower(list.extension().string()) != ".txt") return std::nullopt;
    // A pipe would wait for ever and a device never end: only files are read.
    std::error_code ec;
    if (!fs::is_regular_file(list, ec)) return std::nullopt;
    std::ifstream in(list, std::ios::binary);
    std::string line;
    // An empty file is no list, so it is imported as an ordinary file.
    if (!std::getline(in, line)) return std::nullopt;
    auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
        // The BOM test runs after line ends are trimmed; rfind at position 0 is a prefix test.
        if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
        return s;
    };
    line = trimmed(line);
    // A header matching its GBK form marks the later lines as GBK paths, decoded by gbkToPath.
    // Otherwise each line is used as its bytes stand.
    const bool gbk = line == text::utf8ToGbk(kImportListHeader).text;
    if (!gbk && line != kImportListHeader) return std::nullopt;
    std::vector<fs::path> files;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty()) continue;
        fs::path p = gbk ? text::gbkToPath(line) : fs::path(line);
        if (p.is_relative()) p = list.parent_path() / p;
        std::error_code ec;
        // Missing or non-regular entries are dropped silently, so a list naming none of its files
        // yields an empty import, not the chosen files.
        if (fs::is_regular_file(p, ec)) files.push_back(std::move(p));
    }
    return files;
}

}  // namespace

std::vector<fs::path> importOrder(std::vector<fs::path> chosen) {
    // A stable sort keeps the given order among names equal apart from case.
    std::stable_sort(chosen.begin(), chosen.end(), lessNoCase);
    if (!chosen.empty())
        if (auto listed = listedFiles(chosen.front())) return std::move(*listed);
    return chosen;
}

bool passedOver(const fs::path& file) {
    const std::string name = file.filename().string();
    // Both are prefix tests, so "~$report.docx" and ".cache" are passed over.
    return name.rfind("~$", 0) == 0 || name.rfind('.', 0) == 0;
}

bool typeFilterTakes(std::string_view filter, const fs::path& file) {
    const std::string ext = lower(file.extension().string());
    // This is a substring search: "a.htm" gives ".htm", which occurs in ".html", so it is taken. A
    // file without an extension is never taken.
    return !ext.empty() && lower(std::string(filter)).find(ext) != std::string::npos;
}

bool isSideFolder(const fs::path& folder) {
    const std::string name = lower(folder.filename().string());
    auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() &&
               name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The name is lower-cased, so "Page.Files" counts too.
    return endsWith(".files") || endsWith("_files");
}

namespace {

using Identity = std::pair<dev_t, ino_t>;

struct Walk {
    fs::path top;  // links resolved
    std::string_view filter;
    const FolderVisitor& v;
    // Device and inode pairs of every folder entered during the whole walk.
    std::set<Identity> seen;

    bool refuse(const fs::path& entry, std::string_view reason) const {
        // Without a refused callback, refusals go unreported and the walk goes on.
        return !v.refused || v.refused(entry, reason);
    }

    // True when the link resolves to the top folder or below it.
    bool leadsInside(const fs::path& link) const {
        std::error_code ec;
        const fs::path real = fs::canonical(link, ec);
        if (ec) return false;
        // Paths are compared by whole components, so "/a/bc" is not inside "/a/b". A link whose
        // target cannot be resolved counts as leading out.
        auto [t, r] = std::mismatch(top.begin(), top.end(), real.begin(), real.end());
        return t == top.end();
    }

    bool folder(const fs::path& folder, int depth) {
        struct stat st {};
        // stat follows links, so a folder reached through a link has its target's identity.
        if (::stat(folder.c_str(), &st) != 0) return true;  // gone: nothing to take
        // A link back to a folder already on the way would never end.
        if (!seen.insert({st.st_dev, st.st_ino}).second) return true;
        // enter is called only after the seen check, so a folder reached twice is announced once.
        if (v.enter && !v.enter(folder, depth)) return false;
        std::vector<fs::directory_entry> entries;
        std::error_code ec;
        // An error while listing ends the listing; the entries read so far are still walked.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return lessNoCase(a.path(), b.path()); });
        for (const auto& e : entries) {
            std::error_code kind;
            if (e.is_directory(kind)) {
                // Side and hidden folders are skipped before any link test, with no refusal told.
                if (isSideFolder(e.path()) || passedOver(e.path())) continue;
                // Links that stay inside are followed; the seen set stops them looping.
                if (e.is_symlink(kind) && !leadsInside(e.path())) {
                    if (!refuse(e.path(), kLinkLeadsOut)) return false;
                    continue;
                }
                if (!this->folder(e.path(), depth + 1)) return false;
                continue;
            }
            // The type filter comes before the link tests, so a broken link of an unwanted type is
            // skipped silently.
            if (passedOver(e.path()) || !typeFilterTakes(filter, e.path())) continue;
            const bool link = e.is_symlink(kind);
            bool go = true;
            if (link && !e.exists(kind))
                go = refuse(e.path(), kBrokenLink);
            else if (link && !leadsInside(e.path()))
                go = refuse(e.path(), kLinkLeadsOut);
            else if (!e.is_regular_file(kind))
                go = refuse(e.path(), kNotRegularFile);
            else if (v.file)
                go = v.file(e.path());
            if (!go) return false;
        }
        // leave is not called when a visitor stopped the walk inside this folder.
        if (v.leave) v.leave(folder);
        return true;
    }
};

}  // namespace

bool walkFolder(const fs::path& top, std::string_view typeFilter, const FolderVisitor& visitor) {
    std::error_code ec;
    fs::path real = fs::canonical(top, ec);
    if (ec) real = top;
    Walk walk{real, typeFilter, visitor, {}};
    // The walk starts from the path as given at depth 0; only the link tests use the resolved top.
    return walk.folder(top, 0);
}

const std::vector<TypeFamily> kTypeFamilies = {
    {"CEB文件(*.ceb)", ".ceb"},
    {"DJVU文件(*.djvu)", ".djvu"},
    {"网页文件(*.htm)", ".html"},
    {"文本文件(*.txt)", ".txt"},
    {"Word文档(*.doc;*.docx)", "*.doc;*.docx"},
    {"Excel文档(*.xls;xlsx)", ".xls;*.xlsx"},
    {"幻灯片(*.ppt;*.pptx;*.pps)", "*.ppt;*.pptx;*.pps"},
    {"RTF文件(*.rtf)", ".rtf"},
    {"单一网页文件(*.mht)", ".mht"},
    {"动画文件(*.swf)", ".swf"},
    {"PDF文档(*.pdf)", ".pdf"},
    {"CHM文件(*.chm)", ".chm"},
    {"CAD文件(*.dwg;*.dxf;*.dwt)", "*.dwg;*.dwt;*.dxf"},
    {"PhotoShop文件(*.psd)", ".psd"},
    {"3DMAX文件(*.max)", ".max"},
    {"WPS文件(*.wps)", ".wps"},
    {"visio 绘图(*.vsd)", ".vsd"},
    {"书生文件(*.gd)", ".gd"},
    {"图像文件(jpg;gif;bmp;tif;ico;png)", "*.jpg;*.jpeg;*.gif;*.bmp;*.png;*.tif;*.ico"},
    {"可执行文件(*.EXE)(注) ", "*.exe"},
    {"压缩文件(*.rar)", "*.rar"},
};

// The texts are joined without separators; typeFilterTakes only searches for substrings.
std::string allTypes() {
    std::string all;
    for (const auto& f : kTypeFamilies) all += f.filter;
    return all;
}

const std::vector<DialogFilter>& dialogFilters() {
    // The table is built on the first call and kept for the program's life; callers hold a
    // reference.
    static const std::vector<DialogFilter> filters = {
        {"所有文件",
         "*.jpg;*.jpeg;*.gif;*.ico;*.swf;*.png;*.tif;*.bmp;*.doc;*.docx;*.xls;*.xlsx;*.ppt;"
         "*.pptx;*.pps;*.htm;*html;*.mht;*.TXT;*.RTF;*.dwg;*.dwt;*.dxf;*.psd;*.wps;*.max;*.vsd;"
         "*.ceb;*.djvu;*.gd;*.pdf;*.chm;*.exe"},
        {"图片及动画(*.jpg;*.gif;*.ico;*.swf;*.png;*.tif;*.bmp)",
         "*.jpg;*.jpeg;*.gif;*.ico;*.swf;*.png;*.tif;*.bmp"},
        {"Word文档;Excel文档;幻灯片文件(*.doc;*.docx;*.xls;*.ppt;*.xlsx;*.pptx;*.pps)",
         "*.docx;*.doc;*.xls;*.ppt;*.pps;*.xlsx;*.pptx"},
        {"网页文件(*.htm;*.html)", "*.htm;*html"},
        {"单一网页文件(*.mht)", "*.mht"},
        {"文本文件(*.txt)", "*.TXT"},
        {"RTF文件(*.rtf)", "*.RTF"},
        {"CAD文件(*.DWG;*.dwt;*.dxf)", "*.dwg;*.dwt;*.dxf"},
        {"PhotoShop文件(*.psd)", "*.psd"},
        {"WPS文件(*.wps)", "*.wps"},
        {"3DMAX文件(*.max)", "*.max"},
        {"visio 绘图(*.vsd)", "*.vsd"},
        {"CEB 文件(*.ceb)", "*.ceb"},
        {"DJVU 文件(*.djvu)", "*.djvu"},
        {"书生文件(*.gd)", "*.gd"},
        {"PDF文档;CHM文件(*.pdf;*.chm)", "*.pdf;*.chm"},
        {"可执行文件(*.EXE)", "*.exe"},
        {"压缩文件(*.rar)", "*.rar"},
    };
    return filters;
}

}  // namespace qz::import
