// A small model of a rich-text Page: paragraphs of runs with their
// character and paragraph formats, the font and colour tables, pictures and
// hyperlinks. Text is UTF-16, so nothing the RTF carries is lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pages::rtf {

struct CharFormat {
    int font = 0;             // index into the font table
    int sizeHalfPoints = 24;  // \fs
    bool bold = false, italic = false, underline = false, strike = false;
    int colour = 0;         // index into the colour table; 0 = automatic
    int highlight = 0;      // \highlight / \cb
    int baselineShift = 0;  // half points: \up positive, \dn negative
    bool operator==(const CharFormat&) const = default;
};

enum class Align { Left, Center, Right, Justify };

struct ParaFormat {
    Align align = Align::Left;
    int leftIndent = 0, firstIndent = 0, rightIndent = 0;  // twips
    int spaceBefore = 0, spaceAfter = 0;                   // twips
    int lineSpacing = 0;                                   // \sl, twips (0: single)
    bool lineMultiple = false;                             // \slmult1
    bool operator==(const ParaFormat&) const = default;
};

enum class PictureKind { Png, Jpeg, Dib, WBitmap, Wmf, Emf, Other };

struct Picture {
    PictureKind kind = PictureKind::Other;
    std::vector<std::uint8_t> data;
    int width = 0, height = 0;          // \picw, \pich
    int goalWidth = 0, goalHeight = 0;  // \picwgoal, \pichgoal (twips)
    int scaleX = 100, scaleY = 100;     // \picscalex, \picscaley
    int mode = 0;                       // \wbitmapN / \wmetafileN
    bool operator==(const Picture&) const = default;
};

struct Run {
    std::u16string text;  // '\t' tab, '\n' soft line break (\line)
    CharFormat format;
    std::string link;  // target of a HYPERLINK field, empty when none
    bool isPicture = false;
    Picture picture;
    bool operator==(const Run&) const = default;
};

struct Paragraph {
    ParaFormat format;
    std::vector<Run> runs;
    bool operator==(const Paragraph&) const = default;
};

struct Font {
    std::u16string name;
    int charset = 0;  // \fcharset: 134 is GBK
    std::string family = "fnil";
    bool operator==(const Font&) const = default;
};

struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool isAuto = false;  // the empty first entry
    bool operator==(const Colour&) const = default;
};

struct Document {
    std::vector<Font> fonts;
    std::vector<Colour> colours;
    std::vector<Paragraph> paragraphs;
    bool operator==(const Document&) const = default;
};

}  // namespace qz::pages::rtf
