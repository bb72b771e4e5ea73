// What a link inside a shown Page leads to, once the Page view has caught
// it: another Directory (by ID or name), the next Directory, a file or a
// web address for the desktop's program, or the end of the program.
#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

#include "pages/navigation.h"

namespace qz::app {

class BookSession;
class DirectoryTreeView;
class PageDisplay;

class PageLinks : public QObject {
    Q_OBJECT
  public:
    PageLinks(BookSession& session, PageDisplay& display, DirectoryTreeView& view,
              QObject* parent = nullptr);
    // Whether Directory `index` may be shown (its password); a link that
    // ends the program closes the window.
    std::function<bool(long index)> passwordCheck;
    std::function<void()> closeWindow;
    // True when the link was the program's to follow.
    bool follow(const pages::Navigation& n);
    // A link to a file clicked in the Page of a Directory whose links open
    // outside (lks -1): the file, looked for also in the "qzdata" folder,
    // goes to the desktop's program. True when it was found (the browser
    // then stays).
    bool openOutside(const QUrl& url);

  private:
    void select(long index);
    BookSession& s_;
    PageDisplay& display_;
    DirectoryTreeView& view_;
};

}  // namespace qz::app
