// Other programs' top-level windows: found by a word of their title or by
// the process that owns them, placed, brought forward. Only an X11 desktop
// lets a program do this; elsewhere (Wayland, offscreen) nothing is found
// and nothing happens.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::platform {

using WindowId = std::uint32_t;  // 0: none

// The first window the window manager lists whose title contains `word`
// (ASCII letters compared without regard to case).
WindowId findWindowByTitle(std::string_view word);
// The first window of process `pid`.
WindowId findWindowByProcess(long pid);
// Moves and sizes a window without raising or activating it.
bool placeWindow(WindowId window, int x, int y, int width, int height);
// Restores a window and asks the window manager to bring it forward.
bool bringForward(WindowId window);

}  // namespace qz::platform
