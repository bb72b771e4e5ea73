// Taking files and folders into a Book: `import` (and `add`, one file).
#include <cstdio>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "import/import_sources.h"
#include "import/importer.h"

namespace qz::cli {

namespace fs = std::filesystem;

namespace {

void tellReport(const import::ImportReport& r) {
    for (const auto& note : r.notes) std::fprintf(stderr, "qzdoc-cli: %s\n", note.c_str());
    for (const auto& f : r.failures)
        std::fprintf(stderr, "qzdoc-cli: not imported: %s: %s\n", f.file.c_str(), f.reason.c_str());
}

}  // namespace

namespace {

// One web page taken as import takes it: with the pictures and files it
// uses, those outside its folder left as links (told on stderr).
std::optional<std::size_t> takeWebPage(Session& s, import::ImportRequest request) {
    request.typeFilter = import::allTypes();
    request.outside = import::OutsidePolicy::Leave;
    auto editor = s.editor();
    const auto report = import::runImport(*s.book, editor, std::move(request));
    tellReport(report);
    if (!report.first || !report.failures.empty()) return std::nullopt;
    return report.first;
}

}  // namespace

std::optional<std::size_t> addWebPage(Session& s, const fs::path& file, tree::AddMode mode,
                                      std::optional<std::size_t> anchor) {
    import::ImportRequest request;
    request.files = {file};
    request.placement = static_cast<import::Placement>(static_cast<int>(mode));
    request.anchor = anchor;
    request.keepFileNames = true;  // named as add names every file
    return takeWebPage(s, std::move(request));
}

bool putWebPage(Session& s, std::size_t index, const fs::path& file) {
    import::ImportRequest request;
    request.files = {file};
    request.into = index;
    return takeWebPage(s, std::move(request)).has_value();
}

int cmdImport(int argc, char** argv) {
    constexpr const char* kHow =
        "import BOOK PATH... [--parent N] [--child|--before] [--linked [--relative]]\n"
        "       [--filter EXTS] [--no-web-processing] [--allow-outside]\n"
        "       [--file-names] [--first-line-names]";
    auto a = parseArgs(argc, argv, 2, {"--parent", "--filter"});
    if (!a || a->positional.size() < 2 || (a->has("--child") && a->has("--before")) ||
        (a->has("--relative") && !a->has("--linked")))
        return usage(kHow);
    Session s(*a);
    if (auto r = s.open(a->positional[0]); !r) return failWith(r.error());

    import::ImportRequest base;
    if (auto parent = a->value("--parent")) {
        auto i = namedDirectory(s, *parent);
        if (!i) return kUsage;
        base.anchor = *i;
    }
    base.placement = a->has("--child")    ? import::Placement::Child
                     : a->has("--before") ? import::Placement::Before
                                          : import::Placement::After;
    base.linked = a->has("--linked");
    base.relative = a->has("--relative");
    base.webProcessing = !a->has("--no-web-processing");
    // Files a web page names outside its folder (and the imported folder)
    // come along only when asked for; --yes does not ask for them.
    base.outside =
        a->has("--allow-outside") ? import::OutsidePolicy::Carry : import::OutsidePolicy::Leave;
    base.typeFilter = a->value("--filter").value_or(import::allTypes());
    // The import options of the settings window, asked for by name:
    // "46.导入的网页取文件名为目录名" and "53.导入文本文档取第一行为标题".
    base.keepFileNames = a->has("--file-names");
    s.settings.firstLineOfTextAsTitle = a->has("--first-line-names");

    std::vector<fs::path> paths;
    for (std::size_t i = 1; i < a->positional.size(); ++i) {
        const fs::path p = a->positional[i];
        std::error_code ec;
        if (fs::exists(p, ec))
            paths.push_back(p);
        else
            std::fprintf(stderr, "qzdoc-cli: no file or folder %s\n", p.c_str());
    }
    if (paths.empty()) return kFailed;

    TerminalProgress bar;
    auto editor = s.editor();
    std::size_t made = 0, failed = 0;
    bool going = true;
    for (auto& request : import::requestsFor(paths, base)) {
        auto report = import::runImport(*s.book, editor, std::move(request), bar.get());
        tellReport(report);
        made += report.directories;
        failed += report.failures.size();
        going = !report.stopped && !report.cancelled;
        if (!going) break;
    }
    if (made > 0)
        if (int rc = saveBack(s); rc != kOk) return rc;
    writeOut(std::to_string(made) + " Directories imported" +
             (failed ? ", " + std::to_string(failed) + " files not imported" : std::string()) +
             "\n");
    return failed || !going ? kFailed : kOk;
}

}  // namespace qz::cli
