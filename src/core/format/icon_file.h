// Icon files (.ico): a 6-byte directory, one 16-byte entry per image, then
// the images. A Reader build carries a single-image icon file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz::store {

// The largest image a Reader build's icon may hold (the icon file is this
// plus 22 bytes of directory and entry).
inline constexpr std::size_t kMaxIconImage = 16958;
inline constexpr std::size_t kSingleIconHeader = 22;

// The number of images in an icon file; nullopt when it is no icon file.
std::optional<int> iconImageCount(std::span<const std::uint8_t> ico);

// Image `n` (1-based) as a single-image icon file: the directory with a
// count of 1, the entry with its image at 22, then the image's bytes (up
// to the next image, or to the end for the last). nullopt when there is
// no such image.
std::optional<std::vector<std::uint8_t>> extractIconImage(std::span<const std::uint8_t> ico, int n);

// Whether a single-image icon file is small enough to go into a build.
inline bool iconFits(std::size_t icoBytes) {
    return icoBytes >= kSingleIconHeader && icoBytes - kSingleIconHeader <= kMaxIconImage;
}

}  // namespace qz::store
