// Which encoding a plain-text file is in, and its text as UTF-8. Files come
// from anywhere: a byte-order mark decides first; else text that is valid
// UTF-8 and that the detector does not take for GBK is UTF-8; else GBK,
// the encoding Books were written in.
#pragma once

#include <string>
#include <string_view>

struct UConverter;

namespace qz::pages {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Gbk };

TextEncoding detectEncoding(std::string_view bytes);
// The text as UTF-8 (a byte-order mark dropped; what cannot be decoded
// becomes U+FFFD).
std::string textToUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// What the detector takes the bytes for ("GB18030", "BIG5", "UTF-8", ...;
// empty when it cannot tell).
std::string detectCharset(std::string_view bytes);

// A text file made ready for storing as a Page: GBK when GBK holds every
// character, else UTF-8 behind a byte-order mark (which display, search and
// export read), so that no character is lost. Text in another encoding
// (Big5, Shift-JIS, Windows-1252, ...) is converted, not stored as mojibake.
struct StoredText {
    std::string bytes;
    bool utf8 = false;       // kept as UTF-8 with a byte-order mark
    std::string missing;     // then: the characters GBK lacks (UTF-8)
    std::string sourceName;  // the encoding it was read in
};
StoredText textForStoring(std::string_view bytes);
// Larger text files are stored as they are (read whole to convert them).
inline constexpr std::size_t kLargestNormalizedText = 256u << 20;

// The text of a kind-0 Page for the screen, as UTF-8: a plain-text Page
// (lks -1) in whatever encoding its file had, unless its bytes are rich
// text (then converted, as for any rich-text Page).
std::string pageTextUtf8(std::string_view page, bool plainTextPage);

// The same decisions for a text too large to hold, read in pieces:
// detectEncoding over every piece, then the text as UTF-8 piece by piece
// (a character cut between two pieces comes out whole with the later one).
class EncodingDetector {
  public:
    void feed(std::string_view piece);
    TextEncoding result() const;
    // The rest of the text cannot change the result any more.
    bool decided() const;
    // The first bytes (up to 64 KiB), for a look at what the text is.
    const std::string& head() const { return head_; }

  private:
    std::string head_;
    std::string carry_;  // an unfinished UTF-8 sequence at a piece's end
    bool ascii_ = true;
    bool utf8_ = true;
};

// The length of `utf8` less an unfinished character at its end.
std::size_t completeUtf8Length(std::string_view utf8);

class Utf8Decoder {
  public:
    explicit Utf8Decoder(TextEncoding encoding);
    ~Utf8Decoder();
    Utf8Decoder(const Utf8Decoder&) = delete;
    Utf8Decoder& operator=(const Utf8Decoder&) = delete;
    // The UTF-8 of `piece`, less what waits for the next piece.
    std::string feed(std::string_view piece);
    // What is left (an unfinished character becomes U+FFFD).
    std::string finish();

  private:
    std::string convert(std::string_view piece, bool last);
    TextEncoding encoding_;
    bool started_ = false;  // a byte-order mark is dropped only at the start
    std::string pending_;   // the first bytes, until a mark can be told
    std::u16string unitCarry_;
    ::UConverter* conv_ = nullptr;
};

}  // namespace qz::pages
