// Pictures of the interface settings, read with limits: they may come
// from a published Book, so a file claiming a huge size is not decoded.
#pragma once

#include <QImage>
#include <QPixmap>

#include <filesystem>

namespace qz::app {

// The picture, or a null image when it cannot be read or is larger than
// `maxSide` pixels either way.
QImage readInterfacePicture(const std::filesystem::path& file, int maxSide = 4096);
// An icon whose pixel at 0,0 gives the transparent colour.
QPixmap iconWithTransparentCorner(const QImage& image);
QString qtPath(const std::filesystem::path& file);

}  // namespace qz::app
