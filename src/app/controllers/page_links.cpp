#include "app/controllers/page_links.h"

#include <filesystem>

#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "pages/link_files.h"
#include "platform/program_launcher.h"
#include "text/gbk_bytes.h"
#include "tree/link_target.h"

namespace qz::app {

namespace fs = std::filesystem;

PageLinks::PageLinks(BookSession& session, PageDisplay& display, DirectoryTreeView& view,
                     QObject* parent)
    : QObject(parent), s_(session), display_(display), view_(view) {}

void PageLinks::select(long index) {
    auto& t = s_.book().tree();
    if (index < 0 || static_cast<std::size_t>(index) >= t.absoluteCount()) return;
    if (!(!passwordCheck || passwordCheck(index))) return;
    if (static_cast<std::size_t>(index) < t.main().size()) {
        view_.selectCore(index);
        t.setCurrent(index);
    } else {
        t.setCurrent(index);  // a hidden Directory is shown without a selection
    }
    s_.announceCurrent(s_.book().tree().current());
}

bool PageLinks::follow(const pages::Navigation& n) {
    using A = pages::Navigation::Action;
    const auto& t = s_.book().tree();
    const long count = static_cast<long>(t.main().size());
    switch (n.action) {
        case A::Follow:
        case A::Stop:
            return false;
        case A::NextDirectory:
        case A::NextPlayable: {
            if (count == 0) return true;
            long next = t.current();
            // After a Flash movie: on past Directories too small to hold a Page.
            for (long tries = 0; tries < count; ++tries) {
                next = (next + 1) % count;
                if (n.action == A::NextDirectory ||
                    t.main()[static_cast<std::size_t>(next)].record.flen() > 160)
                    break;
            }
            select(next);
            return true;
        }
        case A::GoToDirectory:
        case A::GoToAnnotation:
            // A target GBK cannot hold names no Directory.
            if (auto target = toGbk(QString::fromStdString(n.target)))
                if (auto i = tree::findLinkTarget(t, *target)) select(static_cast<long>(*i));
            return true;
        case A::ExitProgram:
            if (closeWindow) closeWindow();
            return true;
        case A::OpenFile: {
            if (pages::isWebAddress(n.target) || n.target.rfind("www.", 0) == 0) {
                platform::openAddress(n.target);
                return true;
            }
            auto found = pages::getexistsfile(n.target, "data", display_.linkPlaces(s_.book()));
            // "/gjz", "%%3", "##3": a page is shown here, in the Page area.
            const std::string ext = found ? text::lowerAscii(found->extension().string()) : "";
            if (found && n.inside && (ext == ".htm" || ext == ".html")) {
                display_.showAddress(QUrl::fromLocalFile(QString::fromStdString(found->string())));
                return true;
            }
            if (found && platform::openWithDesktop(*found)) return true;
            s_.prompter().message("不存在文件 " + n.target + "\r" + "或不存在打开程序");
            return true;
        }
    }
    return false;
}

bool PageLinks::openOutside(const QUrl& url) {
    const auto& t = s_.book().tree();
    if (!url.isLocalFile() || t.current() < 0) return false;
    const auto* node = t.node(static_cast<std::size_t>(t.current()));
    if (!node || node->record.lks() != -1) return false;
    auto found = pages::getexistsfile(url.toLocalFile().toStdString(), "qzdata",
                                      display_.linkPlaces(s_.book()));
    if (!found) return false;
    if (!platform::openWithDesktop(*found))
        s_.prompter().message("不存在文件 " + found->string() + "\r" + "或不存在打开程序");
    return true;
}

}  // namespace qz::app
