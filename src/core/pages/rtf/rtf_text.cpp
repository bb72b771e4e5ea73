#include "pages/rtf/rtf_text.h"

#include "pages/rtf/rtf_reader.h"
#include "text/gbk_codec.h"

namespace qz::pages::rtf {
namespace {

// GBK bytes, '?' for what GBK cannot hold.
std::string toGbkWithQuestionMarks(std::u16string_view wide) {
    auto gbk = text::utf16ToGbk(wide);
    if (gbk.ok) return gbk.text;
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::size_t n = (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) ? 2 : 1;
        auto one = text::utf16ToGbk(wide.substr(i, n));
        out += one.ok ? one.text : std::string("?");
        i += n - 1;
    }
    return out;
}

}  // namespace

std::string plainText(const Document& doc) {
    std::u16string wide;
    for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
        if (i) wide += u"\r\n";
        for (const Run& r : doc.paragraphs[i].runs) {
            if (r.isPicture) continue;
            for (char16_t c : r.text) {
                if (c == u'\n')
                    wide += u"\r\n";
                else
                    wide.push_back(c);
            }
        }
    }
    return toGbkWithQuestionMarks(wide);
}

std::string rtfToPlainText(std::string_view rtf) {
    return toGbkWithQuestionMarks(readRtfText(rtf));
}

std::string pagePlainText(std::string_view page, bool plainTextPage) {
    if (plainTextPage || !looksLikeRtf(page)) return std::string(page);
    return rtfToPlainText(page);
}

}  // namespace qz::pages::rtf
