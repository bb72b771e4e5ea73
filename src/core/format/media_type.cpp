/*
 * Maps media file names to one-byte type codes, and codes back to the extension an extracted clip
 * is named with. The name lookup takes the final extension of the last path component, lowercases
 * it in ASCII and searches the fixed table.
 */
#include "format/media_type.h"

#include <array>
#include <string>
#include <utility>

namespace qz::store {

namespace {

struct Known {
    std::string_view extension;
    std::uint8_t type;
};

// Some codes have two extensions (.mid and .midi, .mpg and .mpeg); mediaExtension gives only the
// first of each pair.
constexpr std::array<Known, 15> kKnown{{
    {".mid", media::kMidi},
    {".midi", media::kMidi},
    {".mp3", media::kMp3},
    {".avi", media::kAvi},
    {".wmv", media::kWmv},
    {".wav", media::kWav},
    {".wma", media::kWma},
    {".mp4", media::kMp4},
    {".mpg", media::kMpeg},
    {".mpeg", media::kMpeg},
    {".asf", media::kAsf},
    {".rar", media::kRar},
    {".zip", media::kZip},
    {".rm", media::kRealMedia},
    {".rmvb", media::kRealMediaVbr},
}};

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::uint8_t mediaTypeForName(std::string_view name) {
    // The extension of the last path part only: a dot in a folder name is
    // no extension.
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    // A leading dot, as in .mp3, is no extension. Example: a.b/Song.MP3 keeps Song.MP3, takes .mp3
    // and returns kMp3.
    if (dot == std::string_view::npos || dot == 0) return media::kNone;
    const std::string ext = lowerAscii(name.substr(dot));
    for (const auto& k : kKnown)
        if (k.extension == ext) return k.type;
    return media::kNone;
}

bool playsAsVideo(std::uint8_t type) {
    // Codes 3..6 are AVI, WMV, MPEG and ASF. Audio codes such as kWav (11) lie outside this range
    // and need no exclusion.
    return (type >= media::kAvi && type <= media::kAsf) || type == media::kMp4 ||
           type == media::kRealMedia || type == media::kRealMediaVbr;
}

std::string_view mediaExtension(std::uint8_t type) {
    switch (type) {
        case media::kMidi:
            return ".mid";
        case media::kMp3:
            return ".mp3";
        case media::kAvi:
            return ".avi";
        case media::kWmv:
            return ".wmv";
        case media::kMpeg:
            return ".mpg";
        case media::kAsf:
            return ".asf";
        case media::kWav:
            return ".wav";
        case media::kWma:
            return ".wma";
        case media::kMp4:
            return ".mp4";
        case media::kRealMedia:
            return ".rm";
        case media::kRealMediaVbr:
            return ".rmvb";
        // Covers kRar, kZip, kOutsideLink and kNone, none of which has a clip extension here.
        default:
            return {};
    }
}

bool isWebAddress(std::string_view path) {
    const std::string p = lowerAscii(path);
    return p.starts_with("http://") || p.starts_with("https://") || p.starts_with("www.");
}

}  // namespace qz::store
