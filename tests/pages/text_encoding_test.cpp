/*
 * Checks how text Pages are recognised and turned into UTF-8. detectEncoding picks UTF-8, GBK or
 * UTF-16 from byte-order marks and UTF-8 validity, and textToUtf8 decodes accordingly. The
 * streaming EncodingDetector and Utf8Decoder must agree with these however the input is split.
 * textForStoring decides the bytes a Page is kept as: GBK when every character fits, otherwise
 * UTF-8 behind a mark, converting other charsets such as Big5 first. ICU's ucnv_convert produces
 * the input in those charsets.
 */
#include "pages/text_encoding.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include "text/gbk_codec.h"

namespace qz::pages {
namespace {

TEST(TextEncoding, TellsUtf8FromGbk) {
    const std::string utf8Chinese =
        "这是一个用UTF-8保存的文本文件。第二行也是中文，没有字节顺序标记。";
    const std::string gbkChinese =
        "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE";  // 这是一个文本文件
    const struct {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        std::string utf8;
    } cases[] = {
        {"UTF-8 without a mark", utf8Chinese, TextEncoding::Utf8, utf8Chinese},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8Chinese, TextEncoding::Utf8, utf8Chinese},
        {"GBK", gbkChinese, TextEncoding::Gbk, "这是一个文本文件"},
        {"UTF-16LE", std::string("\xFF\xFE\x2D\x4E\x87\x65", 6), TextEncoding::Utf16LE, "中文"},
        {"UTF-16BE", std::string("\xFE\xFF\x4E\x2D\x65\x87", 6), TextEncoding::Utf16BE, "中文"},
        {"ASCII", "plain text", TextEncoding::Gbk, "plain text"},
        {"broken UTF-8 is GBK", "ab\xC3", TextEncoding::Gbk, "ab\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectEncoding(c.bytes), c.encoding) << c.what;
        // Detection and conversion are checked on the same bytes, so a mark must be stripped from
        // the UTF-8 output.
        EXPECT_EQ(textToUtf8(c.bytes), c.utf8) << c.what;
    }
}

// Read in pieces (a large Page), the text comes out as it does read whole,
// wherever the pieces are cut: inside a mark, a GBK pair, a UTF-8 sequence
// or a surrogate pair.
TEST(TextEncoding, PiecesGiveWhatTheWholeGives) {
    const std::string utf8 = "这是UTF-8文本，第二句也是中文。\xF0\x9F\x98\x80 end";
    const std::string texts[] = {
        utf8,
        "\xEF\xBB\xBF" + utf8,
        text::utf8ToGbk("这是一个GBK文本文件，第二句。").text,
        std::string("\xFF\xFE\x2D\x4E\x3D\xD8\x00\xDE\x87\x65", 10),  // 中😀文
        std::string("\xFE\xFF\x4E\x2D\xD8\x3D\xDE\x00\x65\x87", 10),
        "ascii only",
        "ab\xC3",                 // broken UTF-8: GBK
        "\xD6\xD0\xCE",           // GBK ending in half a character
        utf8 + "\xC3",            // valid UTF-8 up to a cut sequence at the end
        std::string("\xEF\xBB"),  // shorter than a mark
    };
    for (const auto& whole : texts) {
        // Piece sizes of 1, 2, 3 and 5 bytes cut marks, GBK pairs, UTF-8 sequences and surrogate
        // pairs at every position; 64 mostly reads each text whole.
        for (std::size_t size : {1u, 2u, 3u, 5u, 64u}) {
            EncodingDetector detector;
            for (std::size_t at = 0; at < whole.size(); at += size)
                detector.feed(std::string_view(whole).substr(at, size));
            // The detector may decide only after the last piece, so its result must equal
            // detection on the whole input.
            ASSERT_EQ(detector.result(), detectEncoding(whole)) << whole << " / " << size;
            Utf8Decoder decoder(detector.result());
            std::string out;
            for (std::size_t at = 0; at < whole.size(); at += size)
                out += decoder.feed(std::string_view(whole).substr(at, size));
            // finish() flushes bytes held back from an incomplete final sequence, such as the cut
            // \xC3 or half a GBK character.
            out += decoder.finish();
            EXPECT_EQ(out, textToUtf8(whole)) << whole << " / " << size;
        }
    }
}

TEST(TextEncoding, Utf8Validation) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"abc", true},
        {"中文", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xE4\xB8", false},
        {"\xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextEncoding, APlainTextPageHoldingRichTextIsConverted) {
    // Marked plain text (lks -1) but rich text inside: its text, not its code.
    EXPECT_EQ(pageTextUtf8("{\\rtf1\\ansi Hello\\par}", true), "Hello\r\n");
    EXPECT_EQ(pageTextUtf8("Hello", true), "Hello");
}

}  // namespace
}  // namespace qz::pages

namespace qz::pages {
namespace {

// Converts a UTF-8 literal into the named charset with ICU, going through UTF-16LE. The buffer
// allows four bytes per UTF-16 unit plus eight, the source length is given in bytes, and the
// output is cut to the length ICU returns.
std::string inCharset(const char* utf8, const char* charset) {
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string u = text::utf8ToUtf16Lossy(utf8);
    std::string out(u.size() * 4 + 8, '\0');
    const int32_t n = ucnv_convert(
        charset, "UTF-16LE", out.data(), static_cast<int32_t>(out.size()),
        reinterpret_cast<const char*>(u.data()), static_cast<int32_t>(u.size() * 2), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << charset;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(TextForStoring, GbkWhenItHoldsEverythingElseUtf8) {
    const char* chinese = "中文的文字，用来测试编码的侦测是否正确。第二句也是中文。";
    const std::string gbk = text::utf8ToGbk(chinese).text;
    struct Case {
        std::string in;
        const char* source;
    };
    const std::vector<Case> cases = {
        {gbk, "GBK"},
        {chinese, "UTF-8"},
        {"\xEF\xBB\xBF" + std::string(chinese), "UTF-8"},
        {inCharset(chinese, "UTF-16LE").insert(0, "\xFF\xFE"), "UTF-16"},
    };
    for (const auto& c : cases) {
        const auto stored = textForStoring(c.in);
        EXPECT_FALSE(stored.utf8) << c.source;
        // Every source form of the same text is stored as identical GBK bytes, and sourceName
        // records what the input was.
        EXPECT_EQ(stored.bytes, gbk) << c.source;
        EXPECT_EQ(stored.sourceName, c.source);
    }
    // Characters GBK lacks: kept, as UTF-8 behind a byte-order mark.
    const std::string mixed = std::string(chinese) + "한국어 \xF0\x9F\x98\x80";
    const auto kept = textForStoring(mixed);
    EXPECT_TRUE(kept.utf8);
    EXPECT_EQ(kept.bytes, "\xEF\xBB\xBF" + mixed);
    // missing lists only the characters GBK lacks, so the space between the Korean and the emoji
    // is not in it.
    EXPECT_EQ(kept.missing, "한국어\xF0\x9F\x98\x80");
    EXPECT_EQ(textToUtf8(kept.bytes), mixed);  // and shown as it was
}

TEST(TextForStoring, OtherEncodingsAreConvertedNotStoredAsMojibake) {
    const char* traditional =
        "這是一段繁體中文的文字，用來測試編碼的偵測是否正確。這是第二句，內容也是繁體中文。"
        "第三句話說明了為什麼需要更多的文字來判斷編碼。";
    const auto big5 = textForStoring(inCharset(traditional, "Big5"));
    // Big5 input is recognised by its content and stored as GBK that decodes back to the same
    // text.
    EXPECT_EQ(big5.sourceName, "BIG5");
    EXPECT_EQ(text::gbkToUtf8Lossy(big5.bytes), traditional);
    const char* french = "Café crème brûlée, naïve façade. Où est la bibliothèque? Très élégant.";
    const auto latin = textForStoring(inCharset(french, "windows-1252"));
    // The Latin text may be stored either way, so only its decoded text is compared.
    EXPECT_EQ(latin.utf8 ? textToUtf8(latin.bytes) : text::gbkToUtf8Lossy(latin.bytes), french);
}

}  // namespace
}  // namespace qz::pages
