/*
 * Converts between GBK bytes and UTF-16/UTF-8 through ICU, using one strict and one lossy
 * converter per thread, each reset before every use. Strict paths return a Conversion that records
 * where the input first failed, while lossy paths put U+FFFD in place of bad input. Conversions to
 * GBK that must not fail (best fit, HTML references, listing unencodable characters) share
 * toGbkWith. It resumes the strict converter after each character the converter rejects and asks a
 * callback what to write instead. UTF-8 is converted by way of UTF-16, and utf8ToGbk maps a UTF-16
 * failure offset back to a UTF-8 byte offset.
 */
#include "text/gbk_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace qz::text {
namespace {

// Windows code page 936 as ICU names it (0x80 is the euro sign).
constexpr const char* kGbkName = "windows-936-2000";

// Lets unique_ptr close the ICU converter when its owning thread_local is destroyed at thread
// exit.
struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Strict converters stop at anything they cannot convert; lossy ones put
// U+FFFD in place of undecodable bytes.
std::unique_ptr<UConverter, ConverterDeleter> makeConverter(bool strict) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(kGbkName, &status);
    // Runs on the first call on each thread, because the converter is held in a thread_local; a
    // code page ICU lacks surfaces there as an exception.
    if (U_FAILURE(status)) throw std::runtime_error("GBK converter unavailable");
    if (strict) {
        // STOP callbacks make conversion end with a failure status at the first unconvertible
        // input, which is how toUtf16, fromUtf16 and toGbkWith locate the bad character.
        ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        // Only round-trip mappings are used, so a character GBK maps only by fallback counts as
        // unencodable here.
        ucnv_setFallback(c, false);
    } else {
        // Only the to-Unicode direction is set, since the lossy converter is used only through
        // toUtf16.
        ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    }
    return std::unique_ptr<UConverter, ConverterDeleter>(c);
}

// One converter of each kind per thread: opening is costly, converters are
// not thread-safe.
UConverter* strictConverter() {
    thread_local auto conv = makeConverter(true);
    // Clears state that an earlier conversion on this thread left behind, such as one that stopped
    // at an error with partial input still held.
    ucnv_reset(conv.get());
    return conv.get();
}

UConverter* lossyConverter() {
    thread_local auto conv = makeConverter(false);
    ucnv_reset(conv.get());
    return conv.get();
}

Conversion<std::u16string> toUtf16(UConverter* conv, std::string_view gbk) {
    Conversion<std::u16string> out;
    // Each GBK byte yields at most one UTF-16 unit.
    out.text.resize(gbk.size());
    const char* src = gbk.data();
    const char* srcEnd = src + gbk.size();
    UChar* dst = reinterpret_cast<UChar*>(out.text.data());
    UChar* dstStart = dst;
    UErrorCode status = U_ZERO_ERROR;
    // Flush is true, so a lead byte at the very end is reported as an error rather than kept
    // waiting for more input.
    ucnv_toUnicode(conv, &dst, dst + out.text.size(), &src, srcEnd, nullptr, true, &status);
    // Shrinks to the units actually written, which on failure is the prefix converted before the
    // fault.
    out.text.resize(static_cast<std::size_t>(dst - dstStart));
    if (U_FAILURE(status)) {
        char bad[32];
        // In: the buffer capacity; out: how many invalid bytes ICU stored.
        int8_t badLen = sizeof bad;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidChars(conv, bad, &badLen, &ignored);
        out.ok = false;
        // On a stop, src has already moved past the rejected bytes, so subtracting their count
        // gives where that character starts; for example, src at 4 with two invalid bytes gives
        // offset 2.
        out.errorOffset =
            static_cast<std::size_t>(src - gbk.data()) - static_cast<std::size_t>(badLen);
    }
    return out;
}

Conversion<std::string> fromUtf16(std::u16string_view utf16) {
    Conversion<std::string> out;
    UConverter* conv = strictConverter();
    // GBK needs at most two bytes per UTF-16 unit.
    out.text.resize(utf16.size() * 2);
    const UChar* src = reinterpret_cast<const UChar*>(utf16.data());
    const UChar* srcStart = src;
    char* dst = out.text.data();
    UErrorCode status = U_ZERO_ERROR;
    // Strict converter with flush: stops at the first UTF-16 unit GBK cannot hold, leaving src
    // past it.
    ucnv_fromUnicode(conv, &dst, dst + out.text.size(), &src, src + utf16.size(), nullptr, true,
                     &status);
    out.text.resize(static_cast<std::size_t>(dst - out.text.data()));
    if (U_FAILURE(status)) {
        UChar bad[8];
        int8_t badLen = 8;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidUChars(conv, bad, &badLen, &ignored);
        out.ok = false;
        // Same stepping back as in toUtf16, counted in UTF-16 units, so a rejected surrogate pair
        // moves the offset back by two.
        out.errorOffset =
            static_cast<std::size_t>(src - srcStart) - static_cast<std::size_t>(badLen);
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    // Three bytes per unit is enough, because a unit in the first plane needs at most three and a
    // surrogate pair's four bytes are spread over two units.
    std::string out(s.size() * 3, '\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Lenient: unpaired surrogates cannot come out of the GBK converter.
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len,
                       reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()),
                       0xFFFD, nullptr, &status);
    // A failure status yields an empty string instead of a partial one.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(len) : 0);
    return out;
}

// Strict UTF-8 -> UTF-16; on ill-formed input reports the offending byte.
Conversion<std::u16string> utf8ToUtf16(std::string_view s) {
    Conversion<std::u16string> out;
    // UTF-8 never yields more UTF-16 units than it has bytes.
    out.text.resize(s.size());
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.text.data()), static_cast<int32_t>(out.text.size()),
                  &len, s.data(), static_cast<int32_t>(s.size()), &status);
    if (U_SUCCESS(status)) {
        out.text.resize(static_cast<std::size_t>(len));
        return out;
    }
    // Find the first ill-formed sequence by decoding piecewise.
    out.ok = false;
    out.text.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        UChar32 c = 0;
        int32_t next = static_cast<int32_t>(i);
        // U8_NEXT advances next past one sequence and sets c negative when the sequence is
        // ill-formed.
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), next, static_cast<int32_t>(s.size()),
                c);
        // Leaves i at the start of the bad sequence; for example, "a", 0xFF, "b" decodes "a" and
        // stops with i at 1, which becomes errorOffset.
        if (c < 0) break;
        if (c <= 0xFFFF) {
            out.text.push_back(static_cast<char16_t>(c));
        } else {
            out.text.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.text.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
        i = static_cast<std::size_t>(next);
    }
    out.errorOffset = i;
    return out;
}

}  // namespace

Conversion<std::u16string> gbkToUtf16(std::string_view gbk) {
    return toUtf16(strictConverter(), gbk);
}

std::u16string gbkToUtf16Lossy(std::string_view gbk) {
    return toUtf16(lossyConverter(), gbk).text;
}

Conversion<std::string> gbkToUtf8(std::string_view gbk) {
    // On failure, errorOffset remains a GBK byte offset while text holds the UTF-8 form of the
    // prefix that decoded.
    auto wide = gbkToUtf16(gbk);
    Conversion<std::string> out;
    out.text = utf16ToUtf8(wide.text);
    out.ok = wide.ok;
    out.errorOffset = wide.errorOffset;
    return out;
}

std::string gbkToUtf8Lossy(std::string_view gbk) {
    return utf16ToUtf8(gbkToUtf16Lossy(gbk));
}

Conversion<std::string> utf16ToGbk(std::u16string_view utf16) {
    return fromUtf16(utf16);
}

Conversion<std::string> utf8ToGbk(std::string_view utf8) {
    auto wide = utf8ToUtf16(utf8);
    // Runs even when the UTF-8 was ill-formed, on the prefix that did decode, so an encoding fault
    // inside that prefix is reported first.
    auto out = fromUtf16(wide.text);
    if (!out.ok) {
        // Report the failing character's offset in the UTF-8 input.
        std::string prefix = utf16ToUtf8(std::u16string_view(wide.text).substr(0, out.errorOffset));
        out.errorOffset = prefix.size();
        return out;
    }
    // The decoded prefix encoded, but the input as a whole is still refused at the ill-formed
    // byte's offset.
    if (!wide.ok) {
        out.ok = false;
        out.errorOffset = wide.errorOffset;
    }
    return out;
}

std::span<const BestFitStandIn> bestFitStandIns() {
    // Scanned linearly by bestFit; an empty string means the character is written as nothing.
    static constexpr BestFitStandIn kTable[] = {
        {0x00A0, " "},  {0x2000, " "}, {0x2001, " "}, {0x2002, " "}, {0x2003, " "}, {0x2004, " "},
        {0x2005, " "},  {0x2006, " "}, {0x2007, " "}, {0x2008, " "}, {0x2009, " "}, {0x200A, " "},
        {0x202F, " "},  {0x205F, " "}, {0x200B, ""},  {0x200C, ""},  {0x200D, ""},  {0x2060, ""},
        {0xFEFF, ""},   {0x00AD, ""},  {0x2011, "-"}, {0x2012, "-"}, {0x2212, "-"}, {0x201A, ","},
        {0x201E, "\""}, {0x2039, "<"}, {0x203A, ">"}, {0x2044, "/"},
    };
    return kTable;
}

std::span<const CodeRange> droppedInGbk() {
    // Inclusive ranges in ascending order; only the last two ranges lie beyond the first plane.
    static constexpr CodeRange kDropped[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
        {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x206F},   {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    return kDropped;
}

namespace {

// The nearest GBK text for a character GBK lacks.
std::string_view bestFit(char16_t c) {
    // Linear scan; any code not listed gets "?".
    for (const auto& s : bestFitStandIns())
        if (s.code == c) return s.gbk;
    return "?";
}

}  // namespace

namespace {

// GBK for `utf16`, each character GBK lacks written as `standIn` makes it
// of its code point (a surrogate pair is one character).
template <typename StandIn>
std::string toGbkWith(std::u16string_view utf16, StandIn standIn) {
    // One pass: the converter stops at each character GBK lacks and goes on
    // after it (converting the rest anew at each such character made a
    // text full of them take minutes).
    std::string out;
    // Two GBK bytes per unit is the most a converted character can take.
    out.reserve(utf16.size() * 2);
    UConverter* conv = strictConverter();
    const UChar* src = reinterpret_cast<const UChar*>(utf16.data());
    const UChar* const end = src + utf16.size();
    // Output is produced in fixed chunks and appended, so any input length works with this buffer.
    char buffer[16384];
    while (src < end) {
        char* dst = buffer;
        UErrorCode status = U_ZERO_ERROR;
        // Moves src past what converted; under the STOP callback it also passes the rejected
        // character.
        ucnv_fromUnicode(conv, &dst, buffer + sizeof buffer, &src, end, nullptr, true, &status);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // Buffer full: src stays where conversion paused, and the next pass continues into an
        // empty buffer.
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        // Success with flush means all of src was consumed.
        if (U_SUCCESS(status)) break;
        UChar bad[8];
        int8_t badLen = 8;
        UErrorCode ignored = U_ZERO_ERROR;
        // Rejected units are read before the reset below, which clears the converter's stopped
        // state so the next call continues cleanly.
        ucnv_getInvalidUChars(conv, bad, &badLen, &ignored);
        ucnv_resetFromUnicode(conv);
        if (badLen <= 0) {  // nothing to name: skip one unit rather than loop
            if (src < end) ++src;
            out += standIn(U'?');
            continue;
        }
        // A lead unit followed by a trail unit is one supplementary character; anything else, such
        // as an unpaired surrogate, is passed on as its first unit alone.
        const bool pair = badLen >= 2 && U16_IS_LEAD(bad[0]) && U16_IS_TRAIL(bad[1]);
        out += standIn(pair ? static_cast<char32_t>(U16_GET_SUPPLEMENTARY(bad[0], bad[1]))
                            : static_cast<char32_t>(bad[0]));
    }
    return out;
}

}  // namespace

std::string utf16ToGbkBestFit(std::u16string_view utf16) {
    // None of the characters beyond the first plane is in GBK.
    return toGbkWith(utf16, [](char32_t code) {
        // Code points beyond the first plane skip the table, whose codes are all in the first
        // plane.
        return std::string(code > 0xFFFF ? std::string_view("?")
                                         : bestFit(static_cast<char16_t>(code)));
    });
}

std::string utf16ToGbkHtml(std::u16string_view utf16) {
    return toGbkWith(utf16, [](char32_t code) {
        // Decimal code point; for example, a surrogate pair for U+1F600 becomes "&#128512;".
        return "&#" + std::to_string(static_cast<std::uint32_t>(code)) + ";";
    });
}

std::string utf8ToGbkBestFit(std::string_view utf8) {
    // Ill-formed UTF-8 reaches the best fit as U+FFFD.
    return utf16ToGbkBestFit(utf8ToUtf16Lossy(utf8));
}

std::string unencodableInGbk(std::string_view utf8) {
    std::string out;
    // The GBK result is discarded: the callback only collects each rejected character and writes
    // nothing in its place.
    toGbkWith(utf8ToUtf16Lossy(utf8), [&](char32_t code) {
        UChar units[2];
        int32_t n = 0;
        // Writes one or two UTF-16 units and leaves their count in n.
        U16_APPEND_UNSAFE(units, n, code);
        const std::string ch = utf16ToUtf8(std::u16string_view(
            reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(n)));
        // UTF-8 sequences cannot match partway into another character, so this substring search
        // detects repeats exactly.
        if (out.find(ch) == std::string::npos) out += ch;
        return std::string();
    });
    return out;
}

std::u16string utf8ToUtf16Lossy(std::string_view utf8) {
    std::u16string out(utf8.size(), u'\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                         &len, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr,
                         &status);
    // A failure status gives an empty string rather than a partial one.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(len) : 0);
    return out;
}

std::string utf16ToUtf8Lossy(std::u16string_view utf16) {
    return utf16ToUtf8(utf16);
}

std::filesystem::path gbkToPath(std::string_view gbk) {
    // Lossy, so any GBK bytes yield a path.
    std::string utf8 = gbkToUtf8Lossy(gbk);
    // Building from a u8string makes the path read the bytes as UTF-8 whatever the native
    // encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

Conversion<std::string> pathToGbk(const std::filesystem::path& path) {
    std::u8string u8 = path.u8string();
    // A failure offset is a byte offset in the path's UTF-8 form.
    return utf8ToGbk(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

}  // namespace qz::text
