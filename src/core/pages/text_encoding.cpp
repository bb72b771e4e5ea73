/*
 * Works out which encoding a text's bytes are in and converts them to UTF-8 or to the GBK form
 * Pages are stored in. Whole-buffer detection checks for a byte-order mark, then pure ASCII, then
 * UTF-8 validity, then a count of multi-byte sequences, and finally falls back to uchardet's
 * guess. ICU handles charsets the GBK codec does not. For streamed input, EncodingDetector is fed
 * pieces and then asked decided() or result(). A Utf8Decoder built for that result is fed the same
 * pieces in order and then finish() once. Its ICU converter and its pending_ and unitCarry_
 * buffers carry split characters across pieces.
 */
#include "pages/text_encoding.h"

#include <uchardet.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "pages/rtf/rtf_reader.h"
#include "pages/rtf/rtf_text.h"
#include "text/gbk_codec.h"

namespace qz::pages {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// Returns uchardet's charset name for the first 64 KiB. The result is an empty string when the
// detector cannot be created, handling the data fails, or no name comes back. The unique_ptr frees
// the detector on every path.
std::string detectCharset(std::string_view bytes) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> d(uchardet_new(),
                                                                               uchardet_delete);
    if (!d) return {};
    // The first 64 KiB tell as much as the whole.
    const std::string_view sample = bytes.substr(0, 64 * 1024);
    if (uchardet_handle_data(d.get(), sample.data(), sample.size()) != 0) return {};
    uchardet_data_end(d.get());
    const char* name = uchardet_get_charset(d.get());
    return name ? name : "";
}

namespace {

// Pairs bytes into UTF-16 units in the given byte order; an odd trailing byte is dropped by size /
// 2. Little-endian "41 00" becomes U+0041. Invalid units are replaced by the lossy UTF-8
// conversion.
std::string utf16ToUtf8(std::string_view bytes, bool littleEndian) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i + (littleEndian ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (littleEndian ? 1 : 0)]);
        units[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    return text::utf16ToUtf8Lossy(units);
}

}  // namespace

namespace {

// The number of multi-byte sequences after which valid UTF-8 is accepted without asking uchardet.
constexpr std::size_t kSurelyUtf8 = 32;

// How many multi-byte sequences `s` holds, or nullopt when it is not UTF-8.
std::optional<std::size_t> utf8Sequences(std::string_view s) {
    std::size_t sequences = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t size = s.size();
    for (std::size_t i = 0; i < size;) {
        // Runs of ASCII eight bytes at a time: most of a page's markup.
        while (i + 8 <= size) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            // The mask tests the high bit of all eight bytes at once. Any non-ASCII byte ends the
            // fast path at that word, and the byte loop below handles it. memcpy keeps the read
            // free of alignment requirements.
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= size) break;
        const unsigned char c = p[i];
        std::size_t n = 0;  // continuation bytes
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Most Chinese text: three bytes whose lead allows any continuation.
        if (c >= 0xE1 && c != 0xED && c <= 0xEF && size - i > 2 && (p[i + 1] & 0xC0) == 0x80 &&
            (p[i + 2] & 0xC0) == 0x80) {
            i += 3;
            ++sequences;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3;
        else
            return std::nullopt;
        // A sequence needs n bytes after its lead, so one cut off by the end of s is invalid here.
        // The streaming detector strips such a tail first.
        if (size - i <= n) return std::nullopt;
        for (std::size_t k = 1; k <= n; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return std::nullopt;
        // No overlong forms, no surrogates, nothing above U+10FFFF.
        const unsigned char d = p[i + 1];
        // Rejected examples: E0 80 80 (overlong), ED A0 80 (the surrogate U+D800), F4 90 80 80
        // (above U+10FFFF).
        if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
            (c == 0xF4 && d >= 0x90))
            return std::nullopt;
        i += n + 1;
        ++sequences;
    }
    // Empty or all-ASCII input gives 0, which still counts as valid UTF-8.
    return sequences;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    return utf8Sequences(s).has_value();
}

// Returns the first answer that applies: a byte-order mark, then all ASCII or invalid UTF-8 as
// GBK, then at least 32 multi-byte sequences as UTF-8. Anything else goes to uchardet, and any
// guess that is not a GB name, including an empty one, means UTF-8. A valid ten-character Chinese
// line in UTF-8 has 10 sequences, so the detector decides it.
TextEncoding detectEncoding(std::string_view bytes) {
    if (startsWith(bytes, "\xEF\xBB\xBF")) return TextEncoding::Utf8;
    if (startsWith(bytes, "\xFF\xFE")) return TextEncoding::Utf16LE;
    if (startsWith(bytes, "\xFE\xFF")) return TextEncoding::Utf16BE;
    if (isAscii(bytes)) return TextEncoding::Gbk;  // the same bytes either way
    const auto sequences = utf8Sequences(bytes);
    if (!sequences) return TextEncoding::Gbk;
    // Double-byte Chinese text passes for UTF-8 only by chance, over a few
    // characters at most: past those the detector would only agree.
    if (*sequences >= kSurelyUtf8) return TextEncoding::Utf8;
    const std::string guess = detectCharset(bytes);
    const bool gbk = guess == "GB18030" || guess == "GBK" || guess == "GB2312";
    return gbk ? TextEncoding::Gbk : TextEncoding::Utf8;
}

// detectEncoding reports UTF-16 only when it found the mark, so substr(2) always strips the mark.
// The UTF-8 mark is removed as well.
std::string textToUtf8(std::string_view bytes) {
    switch (detectEncoding(bytes)) {
        case TextEncoding::Utf8:
            if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
            return std::string(bytes);
        case TextEncoding::Utf16LE:
            return utf16ToUtf8(bytes.substr(2), true);
        case TextEncoding::Utf16BE:
            return utf16ToUtf8(bytes.substr(2), false);
        case TextEncoding::Gbk:
            break;
    }
    return text::gbkToUtf8Lossy(bytes);
}

namespace {

// Bytes in `charset` as UTF-8, through ICU; nullopt when ICU does not know
// the charset or the bytes are not in it.
std::optional<std::string> convertFrom(std::string_view bytes, const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string units(bytes.size() + 1, u'\0');
    const int32_t n = ucnv_toUChars(conv, units.data(), static_cast<int32_t>(units.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status)) return std::nullopt;
    units.resize(static_cast<std::size_t>(n));
    return text::utf16ToUtf8Lossy(units);
}

// Multi-byte CJK charsets whose bytes may also decode as GBK. When uchardet names one of them, ICU
// conversion is tried even though the GBK decode succeeds.
bool cjkMultibyte(const std::string& charset) {
    for (const char* name : {"BIG5", "SHIFT_JIS", "EUC-JP", "EUC-KR", "EUC-TW", "ISO-2022-JP",
                             "ISO-2022-KR", "ISO-2022-CN", "UHC"})
        if (charset == name) return true;
    return false;
}

}  // namespace

// Chooses how text is stored. Text taken as GBK is kept byte for byte unless uchardet names
// another CJK multi-byte charset, or the bytes fail strict GBK decoding and ICU can convert them
// from the guessed charset. Otherwise the text is turned into UTF-8 and re-encoded as GBK when
// every character fits, with sourceName recording where it came from. When some character does not
// fit, the result is UTF-8 behind a mark, with the characters that do not fit listed in missing.
StoredText textForStoring(std::string_view bytes) {
    StoredText out;
    std::string utf8;
    const TextEncoding encoding = detectEncoding(bytes);
    if (encoding == TextEncoding::Gbk) {
        // GBK as it stands, unless the detector knows better: another
        // double-byte encoding, or bytes that are no GBK at all.
        const std::string guess = isAscii(bytes) ? std::string() : detectCharset(bytes);
        const bool gbk = guess.empty() || guess == "GB18030" || guess == "GBK" ||
                         guess == "GB2312" || guess == "ASCII";
        std::optional<std::string> other;
        // A guess naming no CJK charset does not override bytes that are valid GBK. A failed ICU
        // conversion also falls back to keeping the bytes as GBK.
        if (!gbk && (cjkMultibyte(guess) || !text::gbkToUtf8(bytes).ok))
            other = convertFrom(bytes, guess);
        if (!other) {
            out.bytes.assign(bytes);
            out.sourceName = "GBK";
            return out;
        }
        utf8 = std::move(*other);
        out.sourceName = guess;
    } else {
        utf8 = textToUtf8(bytes);
        out.sourceName = encoding == TextEncoding::Utf8 ? "UTF-8" : "UTF-16";
    }
    auto gbk = text::utf8ToGbk(utf8);
    if (gbk.ok) {
        out.bytes = std::move(gbk.text);
        return out;
    }
    // The leading mark makes the stored bytes read back as UTF-8.
    out.utf8 = true;
    out.missing = text::unencodableInGbk(utf8);
    out.bytes = "\xEF\xBB\xBF" + utf8;
    return out;
}

// Only a plain-text Page that does not look like RTF is decoded by detection. An RTF-looking plain
// Page is converted as RTF, and a non-plain Page that is not RTF is returned unchanged by
// pagePlainText and then read as GBK.
std::string pageTextUtf8(std::string_view page, bool plainTextPage) {
    if (plainTextPage && !rtf::looksLikeRtf(page)) return textToUtf8(page);
    return text::gbkToUtf8Lossy(rtf::pagePlainText(page, false));
}

namespace {

// How much of a stream EncodingDetector keeps for the byte-order-mark checks and for uchardet.
constexpr std::size_t kSampleBytes = 64 * 1024;

// Where the unfinished UTF-8 sequence at the end of `s` starts (s.size()
// when none): a lead byte among the last three whose sequence runs past
// the end.
std::size_t unfinishedUtf8Tail(std::string_view s) {
    for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
        const auto c = static_cast<unsigned char>(s[s.size() - k]);
        if (c < 0x80) break;
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        return need > k ? s.size() - k : s.size();
    }
    return s.size();
}

}  // namespace

// head_ keeps the first 64 KiB. ascii_ stays true only while every piece is ASCII, and once utf8_
// is false no further checking is done. An unfinished sequence at the end of a piece is held in
// carry_ and joined to the next piece, so a character split between pieces does not fail
// validation.
void EncodingDetector::feed(std::string_view piece) {
    if (head_.size() < kSampleBytes) head_.append(piece.substr(0, kSampleBytes - head_.size()));
    if (ascii_ && isAscii(piece)) return;
    ascii_ = false;
    if (!utf8_) return;
    std::string joined = carry_;
    joined.append(piece);
    const std::size_t cut = unfinishedUtf8Tail(joined);
    utf8_ = isValidUtf8(std::string_view(joined).substr(0, cut));
    carry_ = joined.substr(cut);
}

// True once a mark is seen or the bytes are known not to be UTF-8. All-ASCII or still-valid UTF-8
// is never decided, since later bytes may change the outcome. With fewer than three bytes of head
// it is always false, even after invalid bytes.
bool EncodingDetector::decided() const {
    const std::string_view h = head_;
    if (h.size() < 3) return false;
    return startsWith(h, "\xEF\xBB\xBF") || startsWith(h, "\xFF\xFE") ||
           startsWith(h, "\xFE\xFF") || !utf8_;
}

// The length of the prefix that ends on a character boundary, so a piece can be cut without
// splitting a UTF-8 sequence.
std::size_t completeUtf8Length(std::string_view utf8) {
    return unfinishedUtf8Tail(utf8);
}

// Unlike detectEncoding, there is no shortcut on the sequence count: valid non-ASCII UTF-8 always
// goes to uchardet on head_. A non-empty carry_ means the stream ended inside a sequence, so it is
// not UTF-8.
TextEncoding EncodingDetector::result() const {
    const std::string_view h = head_;
    if (startsWith(h, "\xEF\xBB\xBF")) return TextEncoding::Utf8;
    if (startsWith(h, "\xFF\xFE")) return TextEncoding::Utf16LE;
    if (startsWith(h, "\xFE\xFF")) return TextEncoding::Utf16BE;
    if (ascii_ || !utf8_ || !carry_.empty()) return TextEncoding::Gbk;
    const std::string guess = detectCharset(head_);
    const bool gbk = guess == "GB18030" || guess == "GBK" || guess == "GB2312";
    return gbk ? TextEncoding::Gbk : TextEncoding::Utf8;
}

// UTF-8 needs no converter, and GBK goes through ICU's windows-936-2000 table. When ICU cannot
// open the converter, conv_ stays null and convert falls back to gbkToUtf8Lossy. SUBSTITUTE makes
// invalid bytes become replacement characters instead of stopping the conversion.
Utf8Decoder::Utf8Decoder(TextEncoding encoding) : encoding_(encoding) {
    const char* name = encoding == TextEncoding::Utf16LE   ? "UTF-16LE"
                       : encoding == TextEncoding::Utf16BE ? "UTF-16BE"
                       : encoding == TextEncoding::Gbk     ? "windows-936-2000"
                                                           : nullptr;
    if (!name) return;
    UErrorCode status = U_ZERO_ERROR;
    conv_ = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
        conv_ = nullptr;
        return;
    }
    ucnv_setToUCallBack(conv_, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
}

Utf8Decoder::~Utf8Decoder() {
    if (conv_) ucnv_close(conv_);
}

// With flush off, ICU keeps a partly read multi-byte character inside conv_ until the next call.
// last = true flushes it.
std::string Utf8Decoder::convert(std::string_view piece, bool last) {
    if (encoding_ == TextEncoding::Utf8) return std::string(piece);
    if (!conv_) return text::gbkToUtf8Lossy(piece);
    // Every input byte yields at most one UTF-16 unit.
    std::u16string units(piece.size() + 4, u'\0');
    const char* src = piece.data();
    UChar* dst = reinterpret_cast<UChar*>(units.data());
    UChar* const start = dst;
    UErrorCode status = U_ZERO_ERROR;
    // A half character at the very end is dropped for UTF-16 (as a whole
    // text's odd byte is) and shown as U+FFFD for GBK.
    ucnv_toUnicode(conv_, &dst, dst + units.size(), &src, piece.data() + piece.size(), nullptr,
                   last && encoding_ == TextEncoding::Gbk, &status);
    units.resize(static_cast<std::size_t>(dst - start));
    // A surrogate pair cut between two pieces waits for its second half.
    units.insert(0, unitCarry_);
    unitCarry_.clear();
    if (!last && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) {
        unitCarry_.push_back(units.back());
        units.pop_back();
    }
    return text::utf16ToUtf8Lossy(units);
}

// Bytes are collected until there are enough to check for a mark: 3 for UTF-8 and 2 for UTF-16.
// GBK starts at once, since it has no mark. Only the mark matching the decoder's own encoding is
// removed, and pending_ is then released.
std::string Utf8Decoder::feed(std::string_view piece) {
    if (started_) return convert(piece, false);
    pending_.append(piece);
    const std::size_t mark = encoding_ == TextEncoding::Utf8 ? 3 : 2;
    if (encoding_ != TextEncoding::Gbk && pending_.size() < mark) return {};
    started_ = true;
    std::string_view first = pending_;
    if (encoding_ == TextEncoding::Utf8 && startsWith(first, "\xEF\xBB\xBF"))
        first.remove_prefix(3);
    else if ((encoding_ == TextEncoding::Utf16LE && startsWith(first, "\xFF\xFE")) ||
             (encoding_ == TextEncoding::Utf16BE && startsWith(first, "\xFE\xFF")))
        first.remove_prefix(2);
    std::string out = convert(first, false);
    pending_.clear();
    pending_.shrink_to_fit();
    return out;
}

// Call once, after the last feed. Input shorter than a mark is converted as it is, without a mark
// check: a single UTF-8 byte "A" yields "A". The final convert with last = true flushes whatever
// conv_ still holds.
std::string Utf8Decoder::finish() {
    std::string out;
    if (!started_) out = feed({});
    if (!started_) {  // shorter than a mark: no mark
        started_ = true;
        out = convert(pending_, false);
    }
    return out + convert({}, true);
}

}  // namespace qz::pages
