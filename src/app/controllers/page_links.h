// What a link inside a shown Page leads to, once the Page view has caught
// it: another Directory (by ID or name), the next Directory, a file or a
// web address for the desktop's program, media played in the Page area,
// or the end of the program. A Directory link's word is found in the Page
// it leads to.
#pragma once

#include <QObject>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pages/edit_rules.h"
#include "pages/navigation.h"
#include "tree/link_target.h"

namespace qz::app {

class BookSession;
class DirectoryTreeView;
class PageDisplay;
class AnnotationPopup;

class PageLinks : public QObject {
    Q_OBJECT
  public:
    PageLinks(BookSession& session, PageDisplay& display, DirectoryTreeView& view,
              QObject* parent = nullptr);
    // Whether Directory `index` may be shown (its password); a link that
    // ends the program closes the window.
    std::function<bool(long index)> passwordCheck;
    std::function<void()> closeWindow;
    // Opens a file or folder with the desktop's program (false: none).
    std::function<bool(const std::filesystem::path&)> openWithDesktop;
    // Starts a program a link names, with its parameters (asked first).
    std::function<bool(const std::filesystem::path&, const std::vector<std::string>&)> startProgram;
    // Steps through the navigation history ("后退" -1, "前进" +1).
    std::function<void(int steps)> historyStep;
    // The move of a navigation command that leads to a Directory.
    static std::optional<tree::LinkStep> stepOf(pages::LinkCommand command);
    // The Annotation's text in its panel by the pointer.
    void showAnnotation(const QString& text);
    AnnotationPopup* annotationPopup() const { return popup_; }
    // True when the link was the program's to follow.
    bool follow(const pages::Navigation& n);
    // A link to a file clicked in the Page of a Directory whose links open
    // outside (lks -1): the file, looked for also in the "qzdata" folder,
    // goes to the desktop's program. True when it was found (the browser
    // then stays).
    bool openOutside(const QUrl& url);
    // A link clicked in a shown Page that the browser would follow: true
    // when it stays (opened outside as above, or a dead page of the work
    // folder, which does nothing).
    bool clicked(const QUrl& url);
    // The word a Directory link asked to find, until its Page is shown.
    QString pendingWord() const { return word_; }

  private:
    void select(long index);
    // Marks `word` in the Page shown: every one in a web Page, the first
    // one from the top in other Pages.
    void findWord(const QString& word);
    void openFile(const pages::Navigation& n);
    void goThroughHistory(int steps);
    // Goes to Directory `index`, `word` to be found in its Page.
    void goTo(long index, const QString& word);
    // A file link that starts a program: asked first, then run with its
    // parameters as an argument list.
    void startLinkedProgram(const std::filesystem::path& program, const std::string& parameters);
    BookSession& s_;
    PageDisplay& display_;
    DirectoryTreeView& view_;
    QString word_;
    long wordFor_ = -1;  // the Directory whose Page the word is for
    AnnotationPopup* popup_ = nullptr;
};

}  // namespace qz::app
