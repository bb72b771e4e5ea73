// The media type codes a Directory record stores for its background music
// or video, chosen from the media file's own extension.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::store {

namespace media {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kMidi = 1;
inline constexpr std::uint8_t kMp3 = 2;
inline constexpr std::uint8_t kAvi = 3;
inline constexpr std::uint8_t kWmv = 4;
inline constexpr std::uint8_t kMpeg = 5;
inline constexpr std::uint8_t kAsf = 6;
inline constexpr std::uint8_t kWav = 11;
inline constexpr std::uint8_t kWma = 12;
inline constexpr std::uint8_t kMp4 = 14;
inline constexpr std::uint8_t kOutsideLink = 15;  // the item holds a path or address
inline constexpr std::uint8_t kRealMedia = 21;
inline constexpr std::uint8_t kRealMediaVbr = 22;
inline constexpr std::uint8_t kRar = 50;
inline constexpr std::uint8_t kZip = 51;
}  // namespace media

// The type of a media file named `name`, from its last extension compared
// without case ("x.mp3.txt" is no music): kNone when it is no media.
std::uint8_t mediaTypeForName(std::string_view name);

// Types 1 to 29 are played; archives (50, 51) never are.
inline bool isPlayableMediaType(std::uint8_t type) {
    return type > 0 && type < 30;
}
// Whether a clip of `type` is shown as a picture (the video layout): the
// video types and MP4.
bool playsAsVideo(std::uint8_t type);
// The extension (with its dot) an extracted clip of `type` is named with;
// empty for types that have none.
std::string_view mediaExtension(std::uint8_t type);

// A media path that names no file but an address on the web.
bool isWebAddress(std::string_view path);

}  // namespace qz::store
