// A web page made one picture: the whole document (its scroll width and
// height, not only what a view shows) laid out at the Page browser's width
// and saved as a JPEG. Chromium prints the document onto one page of
// exactly that size and QtPdf draws the page; this needs no screen, so it
// works the same under Xvfb, Wayland or the offscreen platform.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>

namespace qz::app {

// Bounds of the picture, in pixels: a longer or wider document is cut at
// the bottom or the right. 24 million pixels are about 70 MB as 24-bit
// colour, which the renderer holds twice while drawing.
inline constexpr int kWebPictureMaxSide = 16384;
inline constexpr long long kWebPictureMaxPixels = 24'000'000;

struct WebPictureRequest {
    std::filesystem::path page;     // the page file
    std::filesystem::path folder;   // the only folder it may read files from
    int width = 1024;               // the view's width it is laid out at
    std::filesystem::path target;   // the JPEG made
    std::filesystem::path scratch;  // a private folder for the printed page
    int timeoutMs = 60000;
};

// Loads the page in a hidden browser of its own (the Page browser's rules
// for Book pages: no remote reads, files only below `folder`) and writes
// the picture. `done(true)` once the target is written, `done(false)` on
// any failure; it runs later on this thread, never after `context` went.
void renderWebPagePicture(const WebPictureRequest& request, QObject* context,
                          std::function<void(bool)> done);

}  // namespace qz::app
