// What a link inside a shown Page leads to, once the Page view has caught
// it: another Directory (by ID or name), the next Directory, a file or a
// web address for the desktop's program, or the end of the program.
#pragma once

#include <QObject>
#include <QUrl>

#include "pages/navigation.h"

namespace qz::app {

class MainWindow;

class PageLinks : public QObject {
    Q_OBJECT
  public:
    explicit PageLinks(MainWindow& window);
    // True when the link was the program's to follow.
    bool follow(const pages::Navigation& n);
    // A link to a file clicked in the Page of a Directory whose links open
    // outside (lks -1): the file, looked for also in the "qzdata" folder,
    // goes to the desktop's program. True when it was found (the browser
    // then stays).
    bool openOutside(const QUrl& url);

  private:
    void select(long index);
    MainWindow& w_;
};

}  // namespace qz::app
