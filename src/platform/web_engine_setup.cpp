/*
 * Adjusts the environment and application attributes ahead of Qt's start.
 */
#include "platform/web_engine_setup.h"

#include <unistd.h>

#include <QCoreApplication>

namespace qz::platform {

void prepareWebEngine() {
    // Any existing value, even an empty one, is left untouched.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace qz::platform
