/*
 * Tests mediaTypeForName, which takes the type from a name's last extension regardless of case,
 * along with the helpers that classify media types and recognise web addresses.
 */
#include <gtest/gtest.h>

#include "format/media_type.h"

namespace qz::store {
namespace {

TEST(MediaType, FromTheLastExtensionOnly) {
    struct Case {
        const char* name;
        std::uint8_t type;
    };
    // Only a final extension with a stem before it counts. Trailing text, a longer extension, an
    // extension on a folder, or a bare or dot-only name all give kNone.
    for (const Case c : {
             Case{"song.mp3", media::kMp3},
             Case{"SONG.MP3", media::kMp3},
             Case{"song.rmvb", media::kRealMediaVbr},
             Case{"song.rm", media::kRealMedia},
             Case{"film.mpeg", media::kMpeg},
             Case{"film.mpg", media::kMpeg},
             Case{"film.mp4", media::kMp4},
             Case{"tune.mid", media::kMidi},
             Case{"pack.rar", media::kRar},
             // A name merely holding a media extension is no media.
             Case{"x.mp3.txt", media::kNone},
             Case{"notes.mp3x", media::kNone},
             Case{"/music.mp3/readme", media::kNone},
             Case{".mp3", media::kNone},
             Case{"mp3", media::kNone},
         })
        EXPECT_EQ(mediaTypeForName(c.name), c.type) << c.name;
}

TEST(MediaType, KindsOfTypes) {
    EXPECT_TRUE(playsAsVideo(media::kMp4));
    EXPECT_TRUE(playsAsVideo(media::kAvi));
    EXPECT_FALSE(playsAsVideo(media::kMp3));
    EXPECT_FALSE(playsAsVideo(media::kOutsideLink));
    // An outside link plays but not as video; kRar has a type of its own yet does not play.
    EXPECT_TRUE(isPlayableMediaType(media::kOutsideLink));
    EXPECT_FALSE(isPlayableMediaType(media::kRar));
    EXPECT_FALSE(isPlayableMediaType(media::kNone));
    // kMpeg covers both .mpeg and .mpg, but the extension it gives back is .mpg.
    EXPECT_EQ(mediaExtension(media::kMpeg), ".mpg");
    EXPECT_TRUE(isWebAddress("HTTP://example.org/a.mp3"));
    EXPECT_TRUE(isWebAddress("www.example.org/a.mp3"));
    // An "http:" that does not start the string does not make a web address.
    EXPECT_FALSE(isWebAddress("/home/u/http:/a.mp3"));
}

}  // namespace
}  // namespace qz::store
