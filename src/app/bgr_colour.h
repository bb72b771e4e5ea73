// Colours as the settings and Directory records store them: 0x00BBGGRR.
#pragma once

#include <QColor>
#include <cstdint>

namespace qz::app {

inline QColor fromBgr(std::uint32_t v) {
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

}  // namespace qz::app
