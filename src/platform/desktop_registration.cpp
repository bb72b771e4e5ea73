/*
 * Registers this program as the desktop's default opener for the Book MIME type through the
 * xdg-utils commands. registerAsDefault refuses programs carrying an embedded reader book, then
 * finds the installed desktop entry and MIME package beside the program's bin folder. It writes a
 * copy of the entry whose Exec and TryExec point at this program and installs it for the user,
 * installing the MIME package too when needed. It then sets the default and confirms it with a
 * query. Commands go through the runner passed in; runCommand runs one with QProcess under time
 * limits.
 */
#include "platform/desktop_registration.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "format/embedded_book.h"
#include "text/atomic_file.h"

namespace qz::platform {

namespace fs = std::filesystem;

// Quotes in two layers. An argument with a reserved character is wrapped in double quotes, with ",
// `, $ and backslash escaped; the result is then escaped as a string value, and % is doubled so it
// cannot read as a field code. /opt/my app/qz becomes "/opt/my app/qz" with the quotes, and a\b
// becomes "a\\b" after the first layer and "a\\\\b" after the second.
std::string desktopExecArgument(std::string_view a) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    if (a.find_first_of(kReserved) == std::string_view::npos) {
        quoted = a;
    } else {
        quoted = "\"";
        for (char c : a) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // Then the value of a string key: %, backslash and breaks escaped.
    std::string out;
    for (char c : quoted) {
        switch (c) {
            case '%':
                out += "%%";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<InstalledFiles> installedFiles(const fs::path& program) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(program, ec);
    // weakly_canonical resolves symlinks, so a program reached through a link is judged by its
    // real folder. It must sit in a folder named bin, and share is that folder's sibling.
    if (ec || real.parent_path().filename() != "bin") return std::nullopt;
    InstalledFiles f;
    f.share = real.parent_path().parent_path() / "share";
    f.desktopEntry = f.share / "applications" / kDesktopEntryName;
    f.mimePackage = f.share / "mime" / "packages" / "qzdoc.xml";
    // Both installed files must be regular files; an error while checking either counts as absent.
    if (!fs::is_regular_file(f.desktopEntry, ec) || !fs::is_regular_file(f.mimePackage, ec))
        return std::nullopt;
    return f;
}

CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(program), args);
    // Starting is given 10 s and the run 60 s. On either timeout the process is killed and a
    // default CommandResult is returned, so the output of a timed-out run is discarded.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    CommandResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAll().toStdString();
    return r;
}

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Whether the desktop looks for data in `share` (XDG_DATA_HOME or
// XDG_DATA_DIRS, with their defaults).
bool desktopSees(const fs::path& share) {
    // XDG_DATA_HOME is used, else HOME/.local/share, then each XDG_DATA_DIRS entry or the default
    // list; fs::equivalent with an error code gives false for a folder that does not exist.
    std::vector<fs::path> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        dirs.emplace_back(home);
    else if (const char* h = std::getenv("HOME"))
        dirs.push_back(fs::path(h) / ".local/share");
    const char* list = std::getenv("XDG_DATA_DIRS");
    std::stringstream in(list && *list ? list : "/usr/local/share:/usr/share");
    for (std::string d; std::getline(in, d, ':');)
        if (!d.empty()) dirs.emplace_back(d);
    std::error_code ec;
    for (const auto& d : dirs)
        if (fs::equivalent(d, share, ec)) return true;
    return false;
}

// The installed entry with this program's own path in Exec and TryExec.
std::string entryFor(const std::string& installed, const fs::path& program) {
    std::stringstream in(installed);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        // Every line beginning with Exec= or TryExec= is rewritten, in whichever group of the
        // entry it sits; Exec gets %f so the desktop passes one file. Other lines are copied, each
        // ending in a newline.
        if (line.rfind("Exec=", 0) == 0)
            line = "Exec=" + desktopExecArgument(program.string()) + " %f";
        else if (line.rfind("TryExec=", 0) == 0)
            line = "TryExec=" + desktopExecArgument(program.string());
        out += line + "\n";
    }
    return out;
}

Error stepFailed(const std::string& what, const CommandResult& r) {
    return makeError(ErrorCode::Io, "设置默认打开方式失败: " + what +
                                        (r.output.empty() ? "" : ": " + trimmed(r.output)));
}

}  // namespace

Status registerAsDefault(const fs::path& program, const CommandRunner& run,
                         const fs::path& scratch) {
    // A program carrying an embedded reader book is refused before any file is touched.
    if (store::findEmbeddedBook(program, store::EmbeddedKind::ReaderBook))
        return makeError(ErrorCode::Refused, "电子书程序不能设置成默认打开方式");
    const auto files = installedFiles(program);
    if (!files) return makeError(ErrorCode::Refused, "请先安装程序，再设置成默认打开方式");
    const auto installed = text::readWholeFile(files->desktopEntry, 1 << 20);
    if (!installed) return makeError(ErrorCode::Io, "cannot read " + files->desktopEntry.string());

    // The entry for the user, through xdg-desktop-menu (which also tells
    // the desktop's menu), from a folder of its own.
    QTemporaryDir temp;
    // With no scratch folder the QTemporaryDir is used, and it lives until the function returns,
    // so the entry and package written there outlast every command that reads them.
    const fs::path folder = scratch.empty() ? fs::path(temp.path().toStdString()) : scratch;
    const fs::path entry = folder / kDesktopEntryName;
    if (!text::writeFileAtomically(entry, entryFor(*installed, program)))
        return makeError(ErrorCode::Write, "cannot write " + entry.string());
    if (auto r =
            run("xdg-desktop-menu", {"install", "--mode", "user", "--novendor", entry.string()});
        r.exitCode != 0)
        return stepFailed("xdg-desktop-menu install", r);
    // The Book type, when the desktop does not look where it was installed.
    // (From the scratch folder too: xdg-mime loses paths with blanks.)
    if (!desktopSees(files->share)) {
        const fs::path package = folder / "qzdoc.xml";
        std::error_code ec;
        fs::copy_file(files->mimePackage, package, fs::copy_options::overwrite_existing, ec);
        if (ec) return makeError(ErrorCode::Write, "cannot write " + package.string());
        if (auto r = run("xdg-mime", {"install", "--mode", "user", "--novendor", package.string()});
            r.exitCode != 0)
            return stepFailed("xdg-mime install", r);
    }
    if (auto r = run("xdg-mime", {"default", kDesktopEntryName, kBookMimeType}); r.exitCode != 0)
        return stepFailed("xdg-mime default", r);
    // Said done only when the desktop says so.
    const auto q = run("xdg-mime", {"query", "default", kBookMimeType});
    // Success needs the query to print exactly the entry's name once trailing blanks are trimmed.
    if (q.exitCode != 0 || trimmed(q.output) != kDesktopEntryName)
        return stepFailed("xdg-mime query default", q);
    return Ok{};
}

}  // namespace qz::platform
