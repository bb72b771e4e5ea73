/*
 * Adds the menu command that registers the running executable as the desktop's handler of Book
 * files, through the replaceable registrar, and reports the outcome in the session's prompter.
 */
#include "app/controllers/shell_integration.h"

#include <QCoreApplication>
#include <QMenu>

#include "app/session/book_session.h"
#include "format/embedded_book.h"
#include "platform/desktop_registration.h"

namespace qz::app {

ShellIntegration::ShellIntegration(BookSession& session, QWidget& window)
    : QObject(&window),
      registrar([](const std::filesystem::path& p) { return platform::registerAsDefault(p); }),
      program(QCoreApplication::applicationFilePath().toStdString()),
      s_(session) {}

void ShellIntegration::fillMenu(QMenu& menu) {
    // A Reader build is its own Book's program, never the desktop's.
    if (store::findEmbeddedBook(program, store::EmbeddedKind::ReaderBook)) return;
    menu.addAction(QStringLiteral("设置成默认打开方式"), this, [this] { (void)setAsDefault(); });
}

bool ShellIntegration::setAsDefault() {
    const Status done = registrar(program);
    if (!done) {
        // A failure that has already shown its own message is not shown again; any other failure
        // shows its message.
        if (!done.error().shown) s_.prompter().message(done.error().message);
        return false;
    }
    s_.prompter().message("设置成功！");
    return true;
}

}  // namespace qz::app
