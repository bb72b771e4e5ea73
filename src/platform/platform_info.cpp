/*
 * Decides from environment variables alone whether a window can be shown, and words the refusal.
 */
#include "platform/platform_info.h"

#include <QtGlobal>

namespace qz::platform {

bool hasDisplay() {
    // Any one set, non-empty variable is enough; an empty DISPLAY counts as unset.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString noDisplayMessage() {
    return QStringLiteral(
        "qzdoc: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "Run it in a desktop session, or under a virtual display: xvfb-run -a make run");
}

}  // namespace qz::platform
