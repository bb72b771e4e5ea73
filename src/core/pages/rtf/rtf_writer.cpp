/*
 * Serializes a Document to RTF. It writes a header declaring code page 936 and default font 0, the
 * font table, an optional colour table, and then each paragraph: its \pard formatting followed by
 * its runs, each reset with \plain and given its full character format. Text goes through
 * appendText, which escapes differently depending on whether the run's font uses GBK. Pictures
 * become \pict groups with hex data. Consecutive runs that share a link target are wrapped in one
 * HYPERLINK field. pictureInsertion builds the minimal bitmap form on its own.
 */
#include "pages/rtf/rtf_writer.h"

#include <cstdio>

#include "text/gbk_codec.h"

namespace qz::pages::rtf {
namespace {

// Lower-case digits, indexed by a 4-bit nibble.
const char* kHex = "0123456789abcdef";

// Writes two hex digits per byte, with CR LF before every 64th byte after the first, so each line
// holds 128 digits. Empty data appends nothing.
void appendHex(std::string& out, const std::vector<std::uint8_t>& data) {
    out.reserve(out.size() + data.size() * 2 + data.size() / 64);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i && i % 64 == 0) out += "\r\n";
        out.push_back(kHex[data[i] >> 4]);
        out.push_back(kHex[data[i] & 15]);
    }
}

// A control word with a numeric parameter: word(out, "fs", 24) gives "\fs24", and a negative value
// gives "\li-360".
void word(std::string& out, const char* w, long v) {
    out += '\\';
    out += w;
    out += std::to_string(v);
}

// A toggle: on gives the bare word ("\b") and off appends 0 ("\b0").
void flag(std::string& out, const char* w, bool on) {
    out += '\\';
    out += w;
    if (!on) out += '0';
}

// Text of a run: ASCII as it is (escaped); in a GBK font, characters GBK
// holds as \'hh pairs; a no-break space as \~; anything else as \uN with '?'
// for readers that do not know \u.
void appendText(std::string& out, std::u16string_view text, bool gbkFont = true) {
    // A control word ends at the first character that is not a letter or digit. A letter or digit
    // written straight after \tab would be read as part of the word, so a space goes in between;
    // that space is taken as the delimiter, not shown.
    bool needSpace = false;  // after a control word
    auto sep = [&] {
        if (needSpace) out += ' ';
        needSpace = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\t') {
            out += "\\tab";
            needSpace = true;
            continue;
        }
        if (c == u'\n') {
            out += "\\line";
            needSpace = true;
            continue;
        }
        if (c == u'\u00A0') {  // readers that do not know \u still see a space
            out += "\\~";
            needSpace = false;
            continue;
        }
        if (c < 0x80) {
            sep();
            if (c == u'\\' || c == u'{' || c == u'}') out += '\\';
            // Control characters other than tab and newline go out as hex bytes, e.g. U+0001 as
            // "\'01".
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\'%02x", static_cast<unsigned>(c));
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
            continue;
        }
        // A high surrogate with a unit after it is converted together with that unit as one
        // character.
        std::size_t n = (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        auto gbk = gbkFont ? text::utf16ToGbk(text.substr(i, n))
                           : text::Conversion<std::string>{{}, false, 0};
        if (gbk.ok && !gbk.text.empty()) {
            for (unsigned char b : gbk.text) {
                out += "\\'";
                out.push_back(kHex[b >> 4]);
                out.push_back(kHex[b & 15]);
            }
            needSpace = false;
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                out += "\\u";
                out += std::to_string(static_cast<std::int16_t>(text[i + k]));
                out += '?';
            }
            needSpace = false;
        }
        // Skips the low surrogate when a pair was consumed.
        i += n - 1;
    }
    // Ends a trailing \tab or \line so that whatever the caller appends next does not join it.
    if (needSpace) out += ' ';
}

// Text in fonts of these character sets is read as code page 936.
bool usesGbk(int charset) {
    return charset == 134 || charset == 1;
}

void appendFormat(std::string& out, const CharFormat& f) {
    word(out, "f", f.font);
    word(out, "fs", f.sizeHalfPoints);
    flag(out, "b", f.bold);
    flag(out, "i", f.italic);
    if (f.underline)
        out += "\\ul";
    else
        out += "\\ulnone";
    flag(out, "strike", f.strike);
    word(out, "cf", f.colour);
    word(out, "highlight", f.highlight);
    if (f.baselineShift > 0)
        word(out, "up", f.baselineShift);
    else if (f.baselineShift < 0)
        word(out, "dn", -f.baselineShift);
    else
        out += "\\nosupersub";
    out += ' ';
}

// \pard resets the paragraph to defaults, so zero indents and spacings are simply omitted.
void appendParagraphFormat(std::string& out, const ParaFormat& p) {
    out += "\\pard";
    switch (p.align) {
        case Align::Left:
            out += "\\ql";
            break;
        case Align::Center:
            out += "\\qc";
            break;
        case Align::Right:
            out += "\\qr";
            break;
        case Align::Justify:
            out += "\\qj";
            break;
    }
    if (p.leftIndent) word(out, "li", p.leftIndent);
    if (p.firstIndent) word(out, "fi", p.firstIndent);
    if (p.rightIndent) word(out, "ri", p.rightIndent);
    if (p.spaceBefore) word(out, "sb", p.spaceBefore);
    if (p.spaceAfter) word(out, "sa", p.spaceAfter);
    if (p.lineSpacing) {
        word(out, "sl", p.lineSpacing);
        // \slmult1 reads \sl as a multiple of single spacing; \slmult0 reads it as a distance.
        word(out, "slmult", p.lineMultiple ? 1 : 0);
    }
    out += ' ';
}

// PictureKind::Other writes no type word. The size and scale words are written in every case, even
// when zero, and the hex data starts on a new line.
void appendPicture(std::string& out, const Picture& p) {
    out += "{\\pict";
    switch (p.kind) {
        case PictureKind::Png:
            out += "\\pngblip";
            break;
        case PictureKind::Jpeg:
            out += "\\jpegblip";
            break;
        case PictureKind::Dib:
            word(out, "dibitmap", p.mode);
            break;
        case PictureKind::WBitmap:
            word(out, "wbitmap", p.mode);
            break;
        case PictureKind::Wmf:
            word(out, "wmetafile", p.mode);
            break;
        case PictureKind::Emf:
            out += "\\emfblip";
            break;
        case PictureKind::Other:
            break;
    }
    word(out, "picw", p.width);
    word(out, "pich", p.height);
    word(out, "picwgoal", p.goalWidth);
    word(out, "pichgoal", p.goalHeight);
    word(out, "picscalex", p.scaleX);
    word(out, "picscaley", p.scaleY);
    out += "\r\n";
    appendHex(out, p.data);
    out += '}';
}

}  // namespace

std::string writeRtf(const Document& doc) {
    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0";
    out += "{\\fonttbl";
    for (std::size_t i = 0; i < doc.fonts.size(); ++i) {
        const Font& f = doc.fonts[i];
        out += "{";
        // The font number is the font's index in doc.fonts, so a run's format.font must index that
        // vector.
        word(out, "f", static_cast<long>(i));
        out += '\\';
        // When the family is missing, the family word falls back to \fnil.
        out += f.family.empty() ? "fnil" : f.family;
        word(out, "fcharset", f.charset);
        out += ' ';
        appendText(out, f.name, usesGbk(f.charset));
        out += ";}";
    }
    out += "}\r\n";
    if (!doc.colours.empty()) {
        out += "{\\colortbl ";
        for (const Colour& c : doc.colours) {
            // An automatic colour is an empty entry, just ";", which keeps the indices of the
            // colours after it unchanged.
            if (!c.isAuto) {
                word(out, "red", c.red);
                word(out, "green", c.green);
                word(out, "blue", c.blue);
            }
            out += ';';
        }
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1";
    for (std::size_t pi = 0; pi < doc.paragraphs.size(); ++pi) {
        const Paragraph& p = doc.paragraphs[pi];
        appendParagraphFormat(out, p.format);
        for (std::size_t ri = 0; ri < p.runs.size(); ++ri) {
            const Run& r = p.runs[ri];
            // A hyperlink spans the consecutive runs with the same target.
            if (!r.link.empty() && (ri == 0 || p.runs[ri - 1].link != r.link)) {
                out += "{\\field{\\*\\fldinst{HYPERLINK \"";
                // A quote cannot stand inside the quoted target; the field
                // is read with whatever font came before, so no \'hh here.
                std::u16string target = text::utf8ToUtf16Lossy(r.link);
                std::erase(target, u'"');
                appendText(out, target, false);
                out += "\"}}{\\fldrslt{";
            }
            out += "\\plain";
            appendFormat(out, r.format);
            if (r.isPicture) {
                appendPicture(out, r.picture);
            } else {
                // A font number outside the table is treated as a GBK font.
                const std::size_t font = static_cast<std::size_t>(r.format.font);
                appendText(out, r.text,
                           font >= doc.fonts.size() || usesGbk(doc.fonts[font].charset));
            }
            // The three braces close, in order, the result's inner group, \fldrslt and \field,
            // matching the opening written at the first run of the group.
            if (!r.link.empty() && (ri + 1 == p.runs.size() || p.runs[ri + 1].link != r.link))
                out += "}}}";
        }
        // \par goes only between paragraphs, so the last paragraph has none and a document with no
        // paragraphs has no body.
        if (pi + 1 < doc.paragraphs.size()) out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

// No font or colour table is written; only the bitmap bytes, in hex broken by CR LF every 64
// bytes.
std::string pictureInsertion(const std::vector<std::uint8_t>& dib) {
    std::string out = "{\\rtf1 {\\pict\\dibitmap ";
    appendHex(out, dib);
    out += "}}";
    return out;
}

}  // namespace qz::pages::rtf
