// What the web editor does to the HTML of web Pages, apart from the
// browser: the font-size mapping of "字体", the markup of inserted media,
// the rule that takes link underlines away, and the batch replace and
// delete of "批量编辑网页". Text is UTF-8 (a GBK page is decoded first: its
// trail bytes may look like ASCII letters); letter case is folded for ASCII
// only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz::pages {

// The HTML "FONTSIZE" (1 to 7) for a font of `points`.
int htmlFontSize(int points);

// Media kinds by the file name's last extension only ("x.mp3.txt" is no
// music); web addresses count by their path.
enum class MediaKind { Audio, Video, Picture, Other };
MediaKind mediaKindOf(std::string_view path);

struct MediaInsert {
    std::string path;  // relative reference, full path or web address
    std::string height = "250", width = "310", left = "0", top = "0";
};
// The markup that plays `m` in the page: an HTML5 <audio> or <video>
// element with controls, or a picture, positioned by the margins; other
// files (Flash, RealMedia: nothing plays them) become a link to themselves. Every value is escaped
// for its attribute; sizes that are not a number (with "%" or "px") fall back to the defaults.
std::string mediaHtml(const MediaInsert& m);

// The style rule that removes link underlines, on a line of its own
// before "<body" (found in any letter case); the page as it was when it has
// no body or has the rule already.
inline constexpr std::string_view kNoLinkUnderline = "<style>a{TEXT-DECORATION:none}</style>";
std::string withoutLinkUnderlines(std::string_view html);

// Batch replace: a page that holds `find` (exact letter case) gets each
// occurrence in that same case replaced, in one pass from left to right
// (what a replacement brings in is never looked at again). The number
// replaced; 0 leaves `page` untouched.
std::size_t replaceInPage(std::string& page, std::string_view find, std::string_view replacement);

// Batch delete: from each start marker to the first end marker after it
// (markers compared in ASCII lower case), the block with both markers is
// removed when `contains` is empty or in it and `notContains` is empty or
// not in it (the filters compared in lower case); a block kept gets its
// markers in lower case. The number of blocks removed; 0 leaves `page`
// untouched.
std::size_t deleteBlocks(std::string& page, std::string_view start, std::string_view end,
                         std::string_view contains, std::string_view notContains);

}  // namespace qz::pages
