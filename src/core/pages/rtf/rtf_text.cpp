/*
 * Produces a Page's plain text as GBK bytes, either from a parsed Document or straight from RTF
 * through readRtfText. Both paths finish with the best-fit UTF-16 to GBK conversion. pagePlainText
 * returns plain-text Pages and non-RTF bytes unchanged.
 */
#include "pages/rtf/rtf_text.h"

#include "pages/rtf/rtf_reader.h"
#include "text/gbk_codec.h"

namespace qz::pages::rtf {

std::string plainText(const Document& doc) {
    std::u16string wide;
    for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
        // Paragraphs are joined by CR LF, so the last paragraph gets no ending and an empty
        // document gives an empty string.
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
    return text::utf16ToGbkBestFit(wide);
}

std::string rtfToPlainText(std::string_view rtf) {
    return text::utf16ToGbkBestFit(readRtfText(rtf));
}

std::string pagePlainText(std::string_view page, bool plainTextPage) {
    if (plainTextPage || !looksLikeRtf(page)) return std::string(page);
    return rtfToPlainText(page);
}

}  // namespace qz::pages::rtf
