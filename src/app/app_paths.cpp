/*
 * Fills the shared folders from their standard places, then adds the folder of the running
 * executable.
 */
#include "app/app_paths.h"

#include <QCoreApplication>

namespace qz::app {

AppPaths AppPaths::standard() {
    AppPaths p;
    static_cast<settings::AppFolders&>(p) = settings::AppFolders::standard();
    p.programFolder = QCoreApplication::applicationDirPath().toStdString();
    return p;
}

}  // namespace qz::app
