// The HTML part of single-file web pages, whatever their line endings.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "search/page_text.h"

namespace qz::search {
namespace {

TEST(MhtText, TheHtmlPartIsFoundAndDecoded) {
    const std::string crlfPart =
        "--B\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "<p>a=3Db =\r\nc</p>\r\n--B--\r\n";
    const struct {
        const char* what;
        std::string mht;
        std::optional<std::string> html;
    } cases[] = {
        {"CRLF throughout",
         "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"B\"\r\n\r\n" + crlfPart,
         "<p>a=b c</p>\r\n"},
        // Saved with LF endings, with a CRLF blank line inside the page: the
        // headers still end at the first blank line.
        {"LF headers, CRLF in the body",
         "Content-Type: multipart/related; boundary=B\n\n--B\nContent-Type: text/html\n\n"
         "<p>one</p>\r\n\r\n<p>two</p>\n--B--\n",
         "<p>one</p>\r\n\r\n<p>two</p>\n"},
        {"base64",
         "Content-Type: multipart/related;\n\tboundary=B\n\n--B\nContent-Type: image/gif\n\nGIF\n"
         "--B\nContent-Type: text/html\nContent-Transfer-Encoding: base64\n\nPHA+aGk8L3A+\n--B--\n",
         "<p>hi</p>"},
        // A boundary inside the headers starts no part.
        {"boundary in the headers",
         "Subject: see --B\nContent-Type: multipart/related; boundary=B; type=\"text/html\"\n\n"
         "no parts",
         {}},
        {"a single HTML entity", "Content-Type: text/html\n\n<p>x</p>", "<p>x</p>"},
        {"no HTML part", "Content-Type: multipart/mixed; boundary=B\n\n--B\n\nplain\n--B--\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(mhtHtml(c.mht), c.html) << c.what;
}

}  // namespace
}  // namespace qz::search
