// The Book's Annotations: one text holding every entry as
//   ".." name CR LF  content CR LF  "...." CR LF
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz::pages {

// The box with the entry `name` added at the end. With `replace` an entry
// of exactly that name goes first (one whose name merely begins with it
// stays). Line ends of `content` become CR LF.
std::string addAnnotation(std::string_view box, std::string_view name, std::string_view content,
                          bool replace);

// The content of the entry `name`; nullopt when there is none.
std::optional<std::string> findAnnotation(std::string_view box, std::string_view name);

// Where the Annotation panel opens, in the main window's coordinates, by
// the pointer (screen coordinates): below the pointer in the upper half of
// the screen, above it in the lower half; centred on it across when it
// fits in the window, else against the window's right side.
struct PanelPlace {
    int left = 0;
    int top = 0;
};
struct PanelSetting {
    int pointerX = 0, pointerY = 0;  // on the screen
    int screenHeight = 0;
    int windowLeft = 0, windowTop = 0, windowWidth = 0;  // on the screen
    int panelWidth = 0, panelHeight = 0;
};
PanelPlace annotationPanelPlace(const PanelSetting& s);

}  // namespace qz::pages
