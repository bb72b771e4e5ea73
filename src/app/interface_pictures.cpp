/*
 * Reads interface pictures only after checking the size their header reports. Also makes icons
 * whose corner colour becomes transparent.
 */
#include "app/interface_pictures.h"

#include <QImageReader>

namespace qz::app {

QString qtPath(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

QImage readInterfacePicture(const std::filesystem::path& file, int maxSide) {
    std::error_code ec;
    // An empty path, or one that is not a regular file, gives a null image without opening
    // anything.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return {};
    QImageReader reader(qtPath(file));
    // The size comes from the file's header without decoding. An unknown format gives an invalid
    // size and is rejected too. With the default limit, a 5000×10 picture is rejected.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide) return {};
    // Caps the memory the decoder may allocate, at 64 MiB.
    reader.setAllocationLimit(64);  // MiB
    return reader.read();
}

QPixmap iconWithTransparentCorner(const QImage& image) {
    if (image.isNull()) return {};
    // Converted to 32-bit ARGB so that each pixel can be read as one `QRgb` and given alpha.
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Every pixel equal to the corner's colour, the corner included, becomes fully transparent.
    const QRgb key = argb.pixel(0, 0);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
    }
    return QPixmap::fromImage(argb);
}

}  // namespace qz::app
