// The pages written around a Page that a browser does not show by itself:
// a picture centred in a table, a Flash movie in an embed, a DjVu file in
// its viewer object, and the blank page. Each is written line by line
// with CR LF, as the pages this program has always written. Texts are GBK
// bytes; file names go in as URLs relative to the wrapper's folder, so a
// name with spaces, quotes or Chinese characters cannot break the page.
#pragma once

#include <string>
#include <string_view>

namespace qz::pages {

// `text` with & < > " ' written as entities (for titles and attributes of
// either quote). Byte by byte is safe for GBK: its trail bytes are never
// one of these.
std::string escapeHtml(std::string_view text);
// Bytes outside the unreserved set of addresses (letters, digits, "-_.~")
// and `alsoPlain` as "%XX".
std::string percentEncoded(std::string_view s, std::string_view alsoPlain = {});
// A file name as a relative URL: bytes outside the unreserved set and
// "/" percent-encoded (UTF-8 names stay readable to any page charset).
std::string relativeUrl(std::string_view fileName);

// The wheel-zoom script (`resizepic`/`bbimg`) pages get when the wheel
// zooms their pictures.
std::string zoomScript();

// The picture wrapper: `pictureUrl` centred in a full-window table.
std::string pictureWrapper(std::string_view pictureUrl, bool wheelZoom);

// `createhtml`: the page head, a title (escaped), the picture filling the
// page when given, the body text when given, and `tail` after the end.
std::string createhtml(std::string_view pageHead, std::string_view title,
                       std::string_view pictureUrl, std::string_view body, std::string_view tail);
// The blank page ("htmblank.htm").
std::string blankPage(std::string_view pageHead, std::string_view title);
// `createswfhtml`: a Flash movie filling the window.
std::string createswfhtml(std::string_view pageHead, std::string_view title,
                          std::string_view movieUrl);
// `djvutohtm`: a DjVu file in its viewer object ("djvutmp.htm").
std::string djvutohtm(std::string_view fileUrl);

// The page head every generated page starts with.
inline constexpr std::string_view kPageHead =
    "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=gb2312\">\r\n";

}  // namespace qz::pages
