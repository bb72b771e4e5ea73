/*
 * Builds the HTML text of wrapper pages as strings: a centred picture page, a generic page from a
 * head, title, picture, body and tail, a Flash embed page, a DjVu viewer page, and a blank page.
 * Each builder escapes any caller-supplied URL or title it places in an attribute or element with
 * escapeHtml; relativeUrl only percent-encodes and leaves the HTML escaping to these builders.
 * createhtml holds the shared layout, and blankPage and createswfhtml call it with some parts
 * empty. Lines end in CR LF through the local line helper, while zoomScript joins its own lines
 * with bare LF.
 */
#include "pages/page_wrappers.h"

namespace qz::pages {

namespace {

// Appends the text and then CR LF; every builder writes its lines through this, so a change here
// changes the line endings of every page.
void line(std::string& out, std::string_view text) {
    out += text;
    out += "\r\n";
}

}  // namespace

std::string escapeHtml(std::string_view text) {
    std::string out;
    // Reserves only the input size; each escaped character grows the string further, e.g. "a<b"
    // becomes "a&lt;b", six bytes from three.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string percentEncoded(std::string_view s, std::string_view alsoPlain) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Reading the bytes as unsigned char keeps values at or above 0x80 positive, so the shifts
    // below index the 16-entry table in range: 0xC4 gives "%C4".
    for (unsigned char c : s) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           alsoPlain.find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string relativeUrl(std::string_view fileName) {
    return percentEncoded(fileName, "/");
}

std::string zoomScript() {
    // The script starts with a bare "\n", and the final empty entry makes its last line end in a
    // newline too; pictureWrapper then adds CR LF after it.
    std::string s = "\n";
    for (const char* l : {"<script>", "function resizepic(thispic)", "{", "  ", "}",
                          "function bbimg(o)", "{", "  var zoom=parseInt(o.style.zoom, 10)||100;",
                          "  zoom+=event.wheelDelta/12;", "  if (zoom>0) o.style.zoom=zoom+'%';",
                          "  return false;", "}", "function CheckComment(){ ", "\tfcm.submit(); ",
                          "\tfcm.s.disabled=true; ", "} ", "</script>", ""}) {
        s += l;
        s += '\n';
    }
    return s;
}

std::string pictureWrapper(std::string_view pictureUrl, bool wheelZoom) {
    std::string out;
    line(out, "<head>");
    line(out, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">");
    line(out, "<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 4.0\">");
    line(out, "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">");
    line(out, "<title>qzwspicture</title>");
    line(out, "</head>");
    line(out, "<body topmargin=\"0\" leftmargin=\"0\">");
    // When wheelZoom is set, the script goes before the table, so bbimg is defined by the time the
    // img's onmousewheel handler names it.
    if (wheelZoom) line(out, zoomScript());
    line(out, "<table border=\"0\" width=\"100%\" height=\"100%\">");
    line(out, "<tr>");
    line(out, "<td>");
    // The URL is escaped for the double-quoted src attribute; wheelZoom decides whether the tag
    // also carries the onmousewheel handler that calls bbimg.
    line(out, "<p align=\"center\"><img border=\"0\" src=\"" + escapeHtml(pictureUrl) +
                  (wheelZoom ? "\" onmousewheel=\"return bbimg(this)\" ></p>" : "\"></p>"));
    for (const char* l : {"</td>", "</tr>", "</table>", "</body>", "</html>"}) line(out, l);
    return out;
}

std::string createhtml(std::string_view pageHead, std::string_view title,
                       std::string_view pictureUrl, std::string_view body, std::string_view tail) {
    // pageHead is copied as given and must already hold the opening html and head tags, as
    // kPageHead does, since only the title and the closing head follow.
    std::string out(pageHead);
    line(out, "<title>" + escapeHtml(title) + "</title>");
    line(out, "</head>");
    line(out, "<body>");
    // An empty picture URL or body writes no line at all rather than an empty element.
    if (!pictureUrl.empty())
        line(out, "<p align=\"center\"><img border=\"0\" src=\"" + escapeHtml(pictureUrl) +
                      "\" width=\"100%\" height=\"100%\"></p>");
    if (!body.empty()) line(out, body);
    line(out, "</body>");
    line(out, "</html>");
    // tail is written after the closing html tag.
    if (!tail.empty()) line(out, tail);
    return out;
}

std::string blankPage(std::string_view pageHead, std::string_view title) {
    return createhtml(pageHead, title, {}, {}, {});
}

std::string createswfhtml(std::string_view pageHead, std::string_view title,
                          std::string_view movieUrl) {
    // The movie markup goes in as the body, which createhtml writes unescaped; only movieUrl
    // itself is escaped here.
    return createhtml(pageHead, title, {},
                      "<embed style=\"left: 0;width: 100%;position: absolute; top: 0;height: "
                      "100%\" src=\"" +
                          escapeHtml(movieUrl) +
                          "\" type=\"application/x-shockwave-flash\" quality=\"high\" "
                          "wmode=\"transparent\">",
                      {});
}

std::string djvutohtm(std::string_view fileUrl) {
    std::string out;
    line(out, "<HTML lang=en xml:lang=\"en\" xmlns=\"http://www.w3.org/1999/xhtml\">");
    line(out, "<HEAD>");
    line(out, "<TITLE></TITLE>");
    line(out, "<META http-equiv=content-type content=\"text/html; charset=GB2312\">");
    line(out, "<BODY topMargin=0 leftMargin=0 scroll=no>");
    line(out, "<DIV id=ipbwrapper>");
    line(out,
         "<OBJECT CLASSID=\"CLSID:0E8D0700-75DF-11D3-8B4A-0008C7450C4A\" WIDTH=\"100%\" "
         "HEIGHT=\"100%\">");
    // The file URL is the only caller-supplied text in this page, escaped for the double-quoted
    // VALUE attribute.
    line(out, "<PARAM NAME=\"SRC\" VALUE=\"" + escapeHtml(fileUrl) + "\">");
    line(out, "<PARAM NAME=\"toolbar\" VALUE=\"true,bottom-rotate\">");
    line(out, "<PARAM NAME=\"menu\" VALUE=\"no\"></OBJECT></DIV></BODY></HTML>");
    return out;
}

}  // namespace qz::pages
