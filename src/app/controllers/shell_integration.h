// "设置成默认打开方式" (menu "文书助手(&G) "): the installed program becomes
// the desktop's handler of Book files, only when the user asks for it.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>

#include "common/result.h"

class QMenu;
class QWidget;

namespace qz::app {

class BookSession;

class ShellIntegration : public QObject {
    Q_OBJECT
  public:
    ShellIntegration(BookSession& session, QWidget& window);

    void fillMenu(QMenu& menu);
    // Registers the running program; "设置成功！" only when it worked.
    bool setAsDefault();

    // The registration itself (platform::registerAsDefault); tests put
    // their own.
    std::function<Status(const std::filesystem::path& program)> registrar;
    std::filesystem::path program;  // the running executable

  private:
    BookSession& s_;
};

}  // namespace qz::app
