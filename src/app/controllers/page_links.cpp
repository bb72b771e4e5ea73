/*
 * Turns a link caught in a shown Page into an action. follow() dispatches on the navigation's
 * action: it selects a Directory (select, goTo), steps through history, shows an Annotation popup,
 * closes the window, or opens a file or address (openFile). A Directory link's word is kept in
 * word_, with the index it is for in wordFor_, until the constructor's handler for
 * PageDisplay::shown finds it in that Page. clicked and openOutside decide, for a URL the browser
 * is about to load, whether the browser stays where it is instead.
 */
#include "app/controllers/page_links.h"

#include <QCursor>
#include <QTextCursor>
#include <filesystem>
#include <utility>

#include "app/annotation_popup.h"
#include "app/bgr_colour.h"
#include "app/directory_tree_view.h"
#include "app/gbk_text.h"
#include "app/session/book_session.h"
#include "app/viewer/page_display.h"
#include "common/confined_path.h"
#include "pages/annotations.h"
#include "pages/link_files.h"
#include "platform/program_launcher.h"
#include "tree/link_target.h"

namespace qz::app {

namespace fs = std::filesystem;

// The desktop opener defaults to the platform function; the other hooks start empty and each
// caller checks for them before use.
PageLinks::PageLinks(BookSession& session, PageDisplay& display, DirectoryTreeView& view,
                     QObject* parent)
    : QObject(parent),
      openWithDesktop(platform::openWithDesktop),
      s_(session),
      display_(display),
      view_(view) {
    // The word waits for its Page: the Page is shown after a read that may
    // take a while, or not at all (another Directory chosen meanwhile).
    connect(&display_, &PageDisplay::shown, this, [this](long index) {
        // Only a pending word matters; the first Page shown takes it either way, so a Page shown
        // for another index discards it instead of keeping it for later.
        if (word_.isEmpty()) return;
        const QString word = std::exchange(word_, QString());
        if (index == wordFor_) findWord(word);
    });
}

void PageLinks::findWord(const QString& word) {
    PageView* shown = display_.current();
    if (!shown) return;
    if (shown == &display_.web()) {
        const auto& settings = s_.softwareSettings();
        display_.web().markWords({word}, fromBgr(settings.searchKeywordColour()),
                                 fromBgr(settings.searchKeywordBackground()), {});
        return;
    }
    if (shown == &display_.pdf()) {
        display_.pdf().findFirst(word);
        return;
    }
    // In the rich-text editor the cursor goes to the start first, so the find that follows
    // searches from the top instead of from where the cursor was.
    if (shown == &display_.text()) {
        auto* edit = display_.text().richEditor().text();
        QTextCursor start = edit->textCursor();
        start.movePosition(QTextCursor::Start);
        edit->setTextCursor(start);
    }
    shown->find(word, false);
}

void PageLinks::select(long index) {
    auto& t = s_.book().tree();
    // Indices below zero, or at or past absoluteCount, are ignored; indices past the main tree but
    // under absoluteCount are hidden Directories.
    if (index < 0 || static_cast<std::size_t>(index) >= t.absoluteCount()) return;
    // Without a passwordCheck every Directory may be shown; a refusal returns here with nothing
    // changed.
    if (!(!passwordCheck || passwordCheck(index))) return;
    if (static_cast<std::size_t>(index) < t.main().size()) {
        view_.selectCore(index);
        t.setCurrent(index);
    } else {
        t.setCurrent(index);  // a hidden Directory is shown without a selection
    }
    s_.announceCurrent(s_.book().tree().current());
}

// Returns false only for Follow and Stop (and any action not listed), leaving those to the caller;
// every other action counts as handled, even when no target turns up.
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
            // An empty main tree has nothing to step to, yet the link still counts as handled.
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
        case A::GoToDirectory: {
            const QString word = QString::fromStdString(n.word).trimmed();
            const auto command = pages::linkCommand(n.target);
            if (command == pages::LinkCommand::Back || command == pages::LinkCommand::Forward) {
                goThroughHistory(command == pages::LinkCommand::Back ? -1 : 1);
                return true;
            }
            // The move is worked out from the current Directory and the view's selected index; no
            // target leaves everything as it is.
            if (const auto step = stepOf(command)) {
                // The Book names no home Directory of its own: the first.
                constexpr long kHome = 0;
                const auto to =
                    tree::stepTarget(t, *step, t.current(), view_.currentCoreIndex(), kHome);
                if (to) goTo(static_cast<long>(*to), word);
                return true;
            }
            // A target GBK cannot hold names no Directory.
            auto target = toGbk(QString::fromStdString(n.target));
            auto i = target ? tree::findLinkTarget(t, *target) : std::nullopt;
            if (i) goTo(static_cast<long>(*i), word);
            return true;
        }
        // An Annotation that is missing, empty, or whose name GBK cannot hold shows nothing.
        case A::GoToAnnotation: {
            const auto name = toGbk(QString::fromStdString(n.target).trimmed());
            const auto text =
                name ? pages::findAnnotation(s_.book().annotations(), *name) : std::nullopt;
            if (text && !text->empty()) showAnnotation(fromGbk(*text));
            return true;
        }
        case A::ExitProgram:
            if (closeWindow) closeWindow();
            return true;
        case A::OpenFile:
            openFile(n);
            return true;
    }
    return false;
}

// None and Top yield no step, so follow looks them up as a Directory name; Back and Forward are
// handled in follow before this is asked.
std::optional<tree::LinkStep> PageLinks::stepOf(pages::LinkCommand command) {
    using C = pages::LinkCommand;
    using S = tree::LinkStep;
    switch (command) {
        case C::Previous:
            return S::Previous;
        case C::Next:
            return S::Next;
        case C::Home:
            return S::Home;
        case C::Parent:
            return S::Parent;
        case C::ParentOnly:
            return S::ParentOnly;
        case C::SelectedParent:
            return S::SelectedParent;
        case C::SelectedFirstChild:
            return S::SelectedFirstChild;
        case C::None:
        case C::Back:
        case C::Forward:
        case C::Top:
            break;
    }
    return std::nullopt;
}

void PageLinks::goTo(long index, const QString& word) {
    const auto& t = s_.book().tree();
    if (index == t.current()) {
        // Shown already: the word is found at once.
        if (!word.isEmpty()) findWord(word);
        return;
    }
    // The word is set before select, so the shown handler can match it whenever that Page appears.
    word_ = word;
    wordFor_ = index;
    select(index);
    // When select left another Directory current (out of range or refused), the word is cleared,
    // so no later Page picks it up.
    if (t.current() != index) word_.clear();  // refused (its password)
}

void PageLinks::goThroughHistory(int steps) {
    if (historyStep) historyStep(steps);
}

void PageLinks::showAnnotation(const QString& text) {
    QWidget* window = view_.window();
    // The popup is made once, on the view's window, and reused for every later Annotation.
    if (!popup_) popup_ = new AnnotationPopup(window);
    popup_->showBy(text, QCursor::pos(), *window);
}

void PageLinks::startLinkedProgram(const fs::path& program, const std::string& parameters) {
    // A Book may come from anyone: what it starts is the user's call, each
    // time, whether the Book is open for reading or editing.
    const std::string question =
        "是否运行程序 " + program.string() + "\r参数: " + parameters + " ?";
    if (s_.prompter().ask(question, Buttons::YesNo) != Answer::Yes) return;
    // The parameter string is split into an argument list; the startProgram hook, when set,
    // replaces the platform launcher.
    const auto args = pages::linkParameters(parameters);
    const bool started =
        startProgram ? startProgram(program, args) : platform::startProgram(program, args);
    if (!started)
        s_.prompter().message("不存在文件 " + program.string() + "\r" + "或不存在打开程序");
}

void PageLinks::openFile(const pages::Navigation& n) {
    using F = pages::FileLink::Action;
    const auto places = display_.linkPlaces(s_.book());
    // The target is looked up among the Book's link places, with "data" as the folder name to try
    // as well.
    const auto found = pages::getexistsfile(n.target, "data", places);
    // Only a file that was found, and that has parameters, is run as a program; parameters on a
    // missing file are ignored.
    if (!n.parameters.empty() && found) {
        startLinkedProgram(*found, n.parameters);
        return;
    }
    const auto plan = pages::planFileLink(n.target, n.inside, found ? found->string() : "");
    // Whatever was not found is treated as an address: its URL comes from user input instead of a
    // local path.
    const bool address = !found;  // found or an address, unless Missing/OpenFolder
    auto urlOf = [&](const std::string& p) {
        return address ? QUrl::fromUserInput(QString::fromStdString(p))
                       : QUrl::fromLocalFile(QString::fromStdString(p));
    };
    switch (plan.action) {
        case F::ShowInPage:
        case F::Play: {
            // "/gjz", "%%3", "##3": shown here, in the Page area; a media
            // file in the browser's own player. Its folder may be read.
            std::vector<fs::path> readable;
            // Only a found file's folder is made readable to the Page area; an address gets none.
            if (found) readable.push_back(found->parent_path());
            display_.showAddress(urlOf(plan.path), readable);
            return;
        }
        case F::OpenWithDesktop:
            if (address ? platform::openAddress(plan.path) : openWithDesktop(plan.path)) return;
            break;
        case F::OpenFolder:
            if (auto folder = pages::linkedFolder(plan.path, places);
                folder && openWithDesktop(*folder))
                return;
            break;
        case F::Missing:
            break;
    }
    // Every failing case ends here, with the link's target as it was written in the message.
    s_.prompter().message("不存在文件 " + n.target + "\r" + "或不存在打开程序");
}

bool PageLinks::clicked(const QUrl& url) {
    if (openOutside(url)) return true;
    // Inside the work folder an anchor jump goes on and a dead page does
    // nothing (the browser would show its error page).
    const auto& t = s_.book().tree();
    // Non-file URLs, or no current Directory, are left to the browser.
    if (!url.isLocalFile() || t.current() < 0) return false;
    const auto* node = t.node(static_cast<std::size_t>(t.current()));
    if (!node) return false;
    const fs::path file = url.toLocalFile().toStdString();
    const fs::path work = s_.book().session().folder();
    // Files outside the session's work folder are left to the browser.
    if (!isInside(file, work)) return false;
    std::string path = file.string();
    if (url.hasFragment()) path += "#" + url.fragment().toStdString();
    std::error_code ec;
    // An error from exists counts as a missing file; clicked returns true (the browser stays)
    // whenever followWorkFolderLink says not to go on.
    return !pages::followWorkFolderLink(path, fs::exists(file, ec), node->record.istxt());
}

bool PageLinks::openOutside(const QUrl& url) {
    const auto& t = s_.book().tree();
    if (!url.isLocalFile() || t.current() < 0) return false;
    const auto* node = t.node(static_cast<std::size_t>(t.current()));
    // Only Directories whose lks is -1 open their links outside.
    if (!node || node->record.lks() != -1) return false;
    auto found = pages::getexistsfile(url.toLocalFile().toStdString(), "qzdata",
                                      display_.linkPlaces(s_.book()));
    if (!found) return false;
    // A file that was found, but has no program to open it, still returns true, so the browser
    // stays after the message.
    if (!openWithDesktop(*found))
        s_.prompter().message("不存在文件 " + found->string() + "\r" + "或不存在打开程序");
    return true;
}

}  // namespace qz::app
