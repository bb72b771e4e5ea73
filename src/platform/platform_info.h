// Facts about the session the program runs in.
#pragma once

#include <QString>

namespace qz::platform {

// True when a window can be shown: an X11 or Wayland display, or an
// explicit Qt platform such as "offscreen".
bool hasDisplay();

// One line telling the user why no window can be shown.
QString noDisplayMessage();

}  // namespace qz::platform
