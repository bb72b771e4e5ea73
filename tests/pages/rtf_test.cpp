/*
 * Exercises the RTF reader, writer and plain-text conversion together. readRtf parses RTF into a
 * Document holding font and colour tables plus paragraphs of formatted runs, writeRtf turns a
 * Document back into RTF, and plainText and rtfToPlainText give GBK text. The round-trip checks
 * require readRtf(writeRtf(d)) to equal d, so every field the writer emits must be read back
 * unchanged. Malformed input must still give at least one paragraph within a time bound. Plain
 * text is compared with fixture files made by another program, and helpers convert between UTF-8,
 * UTF-16 and GBK so expectations can be written in UTF-8.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "pages/rtf/rtf_reader.h"
#include "pages/rtf/rtf_text.h"
#include "pages/rtf/rtf_writer.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace qz::pages::rtf {
namespace {

std::string utf8(const std::u16string& s) {
    return text::utf16ToUtf8Lossy(s);
}
std::u16string u16(const std::string& utf8) {
    return text::utf8ToUtf16Lossy(utf8);
}
std::string gbkToUtf8(const std::string& g) {
    return text::gbkToUtf8Lossy(g);
}

// The text of every paragraph, runs joined.
std::vector<std::string> paragraphs(const Document& d) {
    std::vector<std::string> out;
    for (const auto& p : d.paragraphs) {
        std::u16string t;
        // A picture run shows as [pict], so text and pictures can be compared as one string per
        // paragraph.
        for (const auto& r : p.runs) t += r.isPicture ? u"[pict]" : r.text;
        out.push_back(utf8(t));
    }
    return out;
}

// What the rich-edit control writes for a short Chinese Page.
const char* kEditorRtf =
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
    "{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 "
    "Arial;}}\r\n"
    "{\\colortbl ;\\red3\\green3\\blue253;\\red255\\green0\\blue0;}\r\n"
    "\\viewkind4\\uc1\\pard\\qc\\lang2052\\f0\\fs32 \\'b5\\'da\\'d2\\'bb\\'d5\\'c2\\par\r\n"
    "\\pard\\li420\\fi-420\\sb100\\sa50\\sl360\\slmult1\\b\\fs24 Bold \\b0\\i it\\i0 "
    "\\ul u\\ulnone \\strike s\\strike0\\cf2 red\\cf0\\tab x\\line y\\par\r\n"
    "\\f1 caf\\u233?\\uc2\\u26085\\'3f\\'3f!\\par\r\n"
    "}\r\n";

TEST(RtfReader, EditorOutput) {
    Document d = readRtf(kEditorRtf);
    ASSERT_EQ(d.fonts.size(), 2u);
    EXPECT_EQ(utf8(d.fonts[0].name), "宋体");
    EXPECT_EQ(d.fonts[0].charset, 134);
    ASSERT_EQ(d.colours.size(), 3u);
    // The empty entry before the first semicolon of the colour table is the auto colour at index
    // 0, so \cf2 refers to the third entry.
    EXPECT_TRUE(d.colours[0].isAuto);
    EXPECT_EQ(d.colours[1], (Colour{3, 3, 253, false}));

    // The blank after a control word is its delimiter, not text.
    EXPECT_EQ(paragraphs(d),
              (std::vector<std::string>{"第一章", "Bold itusred\tx\ny", "café日!", ""}));
    EXPECT_EQ(d.paragraphs[0].format.align, Align::Center);
    EXPECT_EQ(d.paragraphs[0].runs[0].format.sizeHalfPoints, 32);
    const ParaFormat& pf = d.paragraphs[1].format;
    EXPECT_EQ(pf.leftIndent, 420);
    // Twip values are kept as written, including the negative first-line indent.
    EXPECT_EQ(pf.firstIndent, -420);
    EXPECT_EQ(pf.spaceBefore, 100);
    EXPECT_EQ(pf.spaceAfter, 50);
    EXPECT_EQ(pf.lineSpacing, 360);
    EXPECT_TRUE(pf.lineMultiple);
    const auto& runs = d.paragraphs[1].runs;
    EXPECT_TRUE(runs[0].format.bold);
    EXPECT_EQ(utf8(runs[0].text), "Bold ");
    EXPECT_TRUE(runs[1].format.italic);
    // Each formatting change starts a new run: Bold, it, u, s, red, then the tab, x, line break
    // and y run.
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_TRUE(runs[2].format.underline);
    EXPECT_TRUE(runs[3].format.strike);
    EXPECT_EQ(runs[4].format.colour, 2);
    EXPECT_EQ(d.paragraphs[2].runs[0].format.font, 1);
}

// The field's result text becomes one run carrying the link from its HYPERLINK instruction.
// Stylesheet, info and starred destinations add no text, and the nonshppict alternative and the
// object, with its result, add no runs. The nested rtf1 group with a dibitmap picture is read as a
// picture.
TEST(RtfReader, FieldsPicturesAndSkippedDestinations) {
    const char* rtf =
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 A;}}"
        "{\\stylesheet{\\s0 Normal;}}{\\info{\\title secret}}{\\*\\generator x;}"
        "see {\\field{\\*\\fldinst{HYPERLINK \"http://a.cn/\\'d6\\'d0\"}}{\\fldrslt{\\ul link}}} "
        "now"
        "{\\*\\shppict{\\pict\\pngblip\\picw2\\pich3\\picwgoal30\\pichgoal45 89504e47}}"
        "{\\nonshppict{\\pict\\wmetafile8 0102}}"
        "{\\object{\\*\\objdata 0102}{\\result obj}}"
        "{\\rtf1 {\\pict\\dibitmap0 2800}}"
        "\\par}";
    Document d = readRtf(rtf);
    ASSERT_EQ(d.paragraphs.size(), 2u);
    const auto& runs = d.paragraphs[0].runs;
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(utf8(runs[0].text), "see ");
    EXPECT_EQ(utf8(runs[1].text), "link");
    // The link is held as UTF-8, with the hex-escaped GBK bytes of the instruction decoded, while
    // run text is UTF-16.
    EXPECT_EQ(runs[1].link, "http://a.cn/中");
    EXPECT_TRUE(runs[1].format.underline);
    EXPECT_EQ(utf8(runs[2].text), " now");
    EXPECT_TRUE(runs[2].link.empty());
    ASSERT_TRUE(runs[3].isPicture);
    EXPECT_EQ(runs[3].picture.kind, PictureKind::Png);
    // Hex digits are read in pairs into bytes, and the goal sizes are kept separately from the
    // pixel sizes.
    EXPECT_EQ(runs[3].picture.data, (std::vector<std::uint8_t>{0x89, 0x50, 0x4e, 0x47}));
    EXPECT_EQ(runs[3].picture.goalHeight, 45);
    ASSERT_TRUE(runs[4].isPicture);  // the editor's own insertion form
    EXPECT_EQ(runs[4].picture.kind, PictureKind::Dib);
    EXPECT_EQ(runs.size(), 5u);  // no metafile duplicate, no object
}

TEST(RtfReader, MalformedInputNeverCrashesOrHangs) {
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 200000; ++i) deep += '{';
    deep += "x";
    // The cases cover empty and unbalanced input, an escape cut after \' or after one hex digit,
    // numbers far beyond int range, a huge \bin count, an out-of-range colour index, an overlong
    // control word and 200000 nested groups.
    const std::string cases[] = {
        "",
        "{",
        "}}}}{\\rtf1 a}}}}",
        "{\\rtf1 abc\\'",
        "{\\rtf1 abc\\'4",
        "{\\rtf1 \\fs99999999999999999999 big\\li-99999999999999 x}",
        "{\\rtf1 \\u-99999999 \\uc999999999 \\u65 abc}",
        "{\\rtf1 {\\pict\\bin999999999 ab}}",
        "{\\rtf1 {\\colortbl\\red999;}\\cf99999 x}",
        "{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz1 x}",
        deep,
    };
    auto start = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        Document d = readRtf(c);
        // Even empty or broken input must give at least one paragraph, and the writer and plain
        // text must cope with whatever came back.
        EXPECT_FALSE(d.paragraphs.empty());
        (void)writeRtf(d);
        (void)plainText(d);
    }
    // The whole loop, including the deep nesting, must finish within 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(gbkToUtf8(rtfToPlainText("{\\rtf1 \\fs99999999999999999999 big}")), "big");
}

// Builds a Document that touches every writer path: braces, backslash and tab in text, characters
// outside GBK, link colours, highlight and baseline shift, a DIB picture with a goal width, a
// newline inside a run and an empty last paragraph.
Document corpusDocument() {
    Document d;
    d.fonts = {{u"宋体", 134, "fnil"}, {u"Arial", 0, "fswiss"}};
    // The four link colours must come back exactly.
    d.colours = {{0, 0, 0, true},
                 {3, 3, 253, false},
                 {3, 4, 252, false},
                 {3, 5, 250, false},
                 {2, 3, 253, false}};
    Paragraph p1;
    p1.format.align = Align::Right;
    p1.format.leftIndent = 200;
    rtf::Run a;
    a.text = u16("中文 and ASCII {braces} \\ back\tslash");
    a.format.bold = true;
    a.format.colour = 1;
    rtf::Run b;
    b.text = u16("한국어 😀 ¤");  // outside GBK: \u
    b.format.font = 1;
    b.format.colour = 4;
    b.format.highlight = 2;
    b.format.baselineShift = 6;
    rtf::Run link;
    link.text = u16("链接");
    link.link = "http://ml-12";
    link.format.colour = 3;
    link.format.underline = true;
    p1.runs = {a, b, link};
    Paragraph p2;
    p2.format.lineSpacing = 480;
    p2.format.lineMultiple = true;
    rtf::Run pic;
    pic.isPicture = true;
    pic.picture.kind = PictureKind::Dib;
    pic.picture.data = {0x28, 0, 0, 0, 1, 2, 3};
    pic.picture.width = 10;
    pic.picture.goalWidth = 150;
    rtf::Run after;
    after.text = u16("line one\nline two");
    after.format.sizeHalfPoints = 18;
    after.format.strike = true;
    p2.runs = {pic, after};
    Paragraph empty;
    d.paragraphs = {p1, p2, empty};
    return d;
}

TEST(RtfWriter, RoundTripIsIdentity) {
    Document d = corpusDocument();
    std::string rtf = writeRtf(d);
    Document back = readRtf(rtf);
    // Equality covers the whole Document, and the written RTF is printed on failure.
    EXPECT_EQ(back, d) << rtf;
    // And for documents that came from elsewhere.
    for (const char* name : {"lo_mixed.rtf", "lo_scripts.rtf"}) {
        // QZ_FIXTURES names the fixture folder; each file must survive one more write and read
        // unchanged.
        Document first = readRtf(test::readFile(std::string(QZ_FIXTURES) + "/" + name));
        Document again = readRtf(writeRtf(first));
        EXPECT_EQ(again, first) << name;
    }
    EXPECT_EQ(readRtf(writeRtf(readRtf(kEditorRtf))), readRtf(kEditorRtf));
}

TEST(RtfWriter, GbkAsHexPairsAndPictureInsertionForm) {
    Document d;
    d.fonts = {{u"宋体", 134, "fnil"}};
    Paragraph p;
    rtf::Run r;
    r.text = u16("中");
    p.runs = {r};
    d.paragraphs = {p};
    std::string rtf = writeRtf(d);
    // 中 is written as its two GBK bytes in lower-case hex, and the code page is declared as 936.
    EXPECT_NE(rtf.find("\\'d6\\'d0"), std::string::npos);
    EXPECT_NE(rtf.find("\\ansicpg936"), std::string::npos);
    // The insertion form wraps the picture in a nested rtf1 group, with the bytes as lower-case
    // hex and no separators.
    EXPECT_EQ(pictureInsertion({0x28, 0xAB}), "{\\rtf1 {\\pict\\dibitmap 28ab}}");
}

// Our plain text against the other program's own text conversion.
TEST(RtfText, MatchesTheOracle) {
    for (const char* name : {"lo_mixed", "lo_scripts", "ours_written"}) {
        std::string rtf = test::readFile(std::string(QZ_FIXTURES) + "/" + name + ".rtf");
        std::string expected = test::readFile(std::string(QZ_FIXTURES) + "/" + name + ".txt");
        // A leading UTF-8 byte-order mark in the expected text is dropped before comparing.
        if (expected.rfind("\xEF\xBB\xBF", 0) == 0) expected.erase(0, 3);  // BOM
        std::string ours = gbkToUtf8(rtfToPlainText(rtf));
        // Line ends are compared without CR, and trailing newlines are ignored on both sides.
        auto normalise = [](std::string s) {
            std::string out;
            for (char c : s)
                if (c != '\r') out.push_back(c);
            while (!out.empty() && out.back() == '\n') out.pop_back();
            return out;
        };
        // Characters GBK lacks (the Korean) become '?' in ours.
        std::string want = normalise(expected);
        std::string got = normalise(ours);
        std::u16string w = u16(want);
        std::u16string r;
        // Each UTF-16 code unit is tried on its own; one that GBK cannot encode becomes '?', as it
        // does in our output.
        for (char16_t c : w) r.push_back(text::utf16ToGbk(std::u16string(1, c)).ok ? c : u'?');
        want = utf8(r);
        EXPECT_EQ(got, want) << name;
    }
}

// No-break spaces written by other programs ("第 1 章") read as spaces
// wherever the text is needed in GBK, in both readers and after a store.
TEST(RtfText, NoBreakSpacesBecomeSpacesInGbk) {
    const std::string head =
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 x;}}\\f0 ";
    const std::string chapter = "\\'b5\\'da";  // 第
    const std::string section = "\\'d5\\'c2";  // 章
    struct Case {
        const char* name;
        std::string body;
        const char* text;  // UTF-8
    };
    const Case cases[] = {
        {"control symbol", chapter + "\\~1\\~" + section, "第 1 章"},
        {"unicode with fallback", chapter + "\\u160?1\\u160?" + section, "第 1 章"},
        {"unicode after \\uc0", "\\uc0 " + chapter + "\\u160 1\\u160 " + section, "第 1 章"},
        {"beside a GBK space", chapter + "\\~\\'a1\\'a1" + section, "第 　章"},
        {"none GBK has", "a\\u9731?b", "a?b"},
    };
    for (const Case& c : cases) {
        const std::string rtf = head + c.body + "}";
        EXPECT_EQ(gbkToUtf8(rtfToPlainText(rtf)), c.text) << c.name;
        const Document doc = readRtf(rtf);
        EXPECT_EQ(gbkToUtf8(plainText(doc)), c.text) << c.name;
        const std::string written = writeRtf(doc);
        EXPECT_EQ(written.find("\\u160"), std::string::npos) << c.name;
        EXPECT_EQ(readRtf(written), doc) << c.name;
        EXPECT_EQ(gbkToUtf8(rtfToPlainText(written)), c.text) << c.name;
    }
}

TEST(RtfText, PlainTextPagesPassThrough) {
    // With the flag set the bytes pass through as they are; without it RTF is converted with \par
    // as CRLF, and non-RTF text passes through too.
    EXPECT_EQ(pagePlainText("plain \xD6\xD0", true), "plain \xD6\xD0");
    EXPECT_EQ(pagePlainText("{\\rtf1 a\\par b}", false), "a\r\nb");
    EXPECT_EQ(pagePlainText("no rtf here", false), "no rtf here");
}

}  // namespace
}  // namespace qz::pages::rtf
