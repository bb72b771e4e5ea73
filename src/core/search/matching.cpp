#include "search/matching.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pages/page_wrappers.h"
#include "search/pinyin_initials.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::search {

namespace {

// Byte search for a needle. On text where the needle's first byte is
// common (a Latin letter, a Chinese lead byte) a first-byte scan stops
// everywhere; testing the first and the last byte 16 positions at a time
// stops only where both fit.
std::size_t bytesFind(std::string_view hay, std::string_view needle, std::size_t from) {
#ifdef __SSE2__
    const std::size_t k = needle.size();
    if (k < 2 || from > hay.size() || hay.size() - from < k + 16) return hay.find(needle, from);
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    const char* s = hay.data();
    const std::size_t n = hay.size();
    std::size_t i = from;
    for (; i + k - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            // Keywords are short: a loop, not a call, for the bytes between.
            const char* at = s + i + bit;
            std::size_t j = 1;
            while (j + 1 < k && at[j] == needle[j]) ++j;
            if (j + 1 >= k) return i + bit;
            mask &= mask - 1;
        }
    }
    return hay.find(needle, i);
#else
    return hay.find(needle, from);
#endif
}

}  // namespace

std::size_t findInGbk(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
    // `boundary` is always a character start at or before the candidate.
    std::size_t boundary = 0;
    std::size_t at = from;
    for (;;) {
        at = bytesFind(hay, needle, at);
        if (at == std::string_view::npos) return at;
        while (boundary < at) boundary += text::charLength(hay, boundary);
        if (boundary == at) {
            if (at >= from) return at;
        }
        ++at;
    }
}

bool containsAll(std::string_view upperText, const std::vector<std::string>& keywords) {
    for (const auto& k : keywords)
        if (findInGbk(upperText, k) == std::string_view::npos) return false;
    return true;
}

bool matchesUpperText(std::string_view upperText, const std::vector<std::string>& keywords,
                      bool initials) {
    if (containsAll(upperText, keywords)) return true;
    if (!initials) return false;
    return containsAll(pinyinInitials(upperText), keywords);
}

bool matchesText(std::string_view text, const std::vector<std::string>& keywords, bool initials) {
    return matchesUpperText(text::upperAscii(text), keywords, initials);
}

bool matchesName(std::string_view name, const std::vector<std::string>& keywords,
                 std::string_view upperQuery, bool initials) {
    const std::string upper = text::upperAscii(name);
    if (containsAll(upper, keywords)) return true;
    if (!initials) return false;
    const std::string query(text::trim(upperQuery));
    return findInGbk(pinyinInitials(upper), query) != std::string_view::npos;
}

namespace {

enum Op { And, Or, Sub, Xor, AndPre, AndNear, NearN, PreN, None };
constexpr std::array<std::string_view, 8> kOps = {" and ",     " or ",       " sub ",    " xor ",
                                                  " and/pre ", " and/near ", " near/n=", " pre/n="};

// 1-based position of the first occurrence, 0 when none.
std::size_t position(std::string_view text, std::string_view term) {
    const std::size_t at = findInGbk(text, term);
    return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace

int matchesGrammar(std::string_view text, std::string_view query) {
    std::string rest = text::lowerAscii(query);
    Op pending = None;
    for (;;) {
        Op found = None;
        std::size_t foundAt = std::string::npos;
        for (std::size_t i = 0; i < kOps.size(); ++i) {
            const std::size_t at = findInGbk(rest, kOps[i]);
            if (at != std::string::npos && at < foundAt) {
                foundAt = at;
                found = static_cast<Op>(i);
            }
        }
        if (found == None) return position(text, rest) > 0 || rest.empty() ? 1 : 0;
        if (pending == None) pending = found;
        const std::string left = rest.substr(0, foundAt);
        const std::string right = rest.substr(foundAt + kOps[found].size());
        const std::size_t l = position(text, left);
        switch (pending) {
            case And:
                if (l == 0) return 0;
                break;
            case Or:
                if (l > 0) return 1;
                break;
            case Sub:
                return l > 0 && position(text, right) == 0 ? 1 : 0;
            case Xor:
                return l > 0 && position(text, right) > 0 ? 0 : 1;
            case AndPre: {
                const std::size_t r = position(text, right);
                return l > 0 && r > 0 && l < r ? 1 : 0;
            }
            case AndNear: {
                const std::size_t e = l ? l + left.size() : 0;
                const std::size_t r = position(text, right);
                return e > 0 && r > 0 && (e > r ? e - r : r - e) <= 10 ? 1 : 0;
            }
            case NearN:
            case PreN: {
                const std::size_t blank = right.find(' ');
                char* end = nullptr;
                const std::string number = blank == std::string::npos ? "" : right.substr(0, blank);
                const long n = number.empty() ? -1 : std::strtol(number.c_str(), &end, 10);
                if (blank == std::string::npos || n < 0 || *end != '\0') return -1;
                const std::string term = right.substr(blank + 1);
                const std::size_t e = l ? l + left.size() : 0;
                const std::size_t r = position(text, term);
                if (e == 0 || r == 0) return 0;
                if (pending == NearN)
                    return (e > r ? e - r : r - e) <= static_cast<std::size_t>(n) ? 1 : 0;
                // "pre": the right text after the left one, within n.
                return r >= e && static_cast<long>(r - e) <= n ? 1 : 0;
            }
            case None:
                break;
        }
        // " and " and " or " go on with the rest; the operator found next is pending.
        rest = right;
        pending = found;
    }
}

namespace {

// The snippet of a GBK text whose keyword starts at `at`: from a third of
// the width before it (back to a character start), at most `width` bytes,
// on one line.
std::string snippetFrom(std::string_view text, std::size_t at, std::size_t width) {
    std::size_t from = at > width / 3 ? at - width / 3 : 0;
    if (from < text.size()) from = text::charStartAtOrBefore(text, from);
    std::string piece(text::cutToBytes(text.substr(from), width));
    for (char& c : piece)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return piece;
}

}  // namespace

std::string snippetAround(std::string_view text, std::string_view upperKeyword, std::size_t width) {
    const std::string upper = text::upperAscii(text);
    std::size_t at = upperKeyword.empty() ? 0 : findInGbk(upper, upperKeyword);
    if (at == std::string::npos) at = 0;
    return snippetFrom(text, at, width);
}

StreamMatcher::StreamMatcher(const std::vector<std::string>& upperKeywords,
                             std::string_view snippetKeyword, std::size_t width)
    : keywords_(upperKeywords),
      found_(upperKeywords.size(), false),
      snippetKeyword_(snippetKeyword),
      width_(width) {
    std::size_t longest = snippetKeyword_.size();
    for (const auto& k : keywords_) longest = std::max(longest, k.size());
    // A keyword found first in a window starts past the kept tail's first
    // width/3 bytes, so the snippet's lead-in is always at hand.
    keep_ = longest + width_ / 3 + 2;
}

void StreamMatcher::feed(std::string_view piece) {
    if (piece.empty() || done()) return;
    if (head_.size() < width_ + 2) head_.append(piece.substr(0, width_ + 2 - head_.size()));
    if (snippetStarted_ && snippet_.size() < width_ + 2)
        snippet_.append(piece.substr(0, width_ + 2 - snippet_.size()));
    std::string window = std::move(tail_);
    window.append(piece);
    const std::string upper = text::upperAscii(window);
    std::size_t snippetAt = std::string_view::npos;
    bool snippetLooked = false;
    for (std::size_t k = 0; k < keywords_.size(); ++k) {
        if (found_[k]) continue;
        const std::size_t at = findInGbk(upper, keywords_[k]);
        found_[k] = at != std::string_view::npos;
        if (!snippetStarted_ && keywords_[k] == snippetKeyword_) {
            snippetAt = at;
            snippetLooked = true;
        }
    }
    if (!snippetStarted_) {
        if (!snippetLooked)
            snippetAt = snippetKeyword_.empty() ? 0 : findInGbk(upper, snippetKeyword_);
        if (snippetAt != std::string_view::npos) {
            // As snippetAround: a third of the width before, back to a
            // character start (the window starts on one).
            const std::size_t from = snippetAt > width_ / 3 ? snippetAt - width_ / 3 : 0;
            snippet_ = window.substr(text::charStartAtOrBefore(window, from), width_ + 2);
            snippetStarted_ = true;
        }
    }
    // The tail starts on the last character start at or before the point
    // from which no keyword fits whole any more.
    if (window.size() <= keep_) {
        tail_ = std::move(window);
        return;
    }
    tail_ = window.substr(text::charStartAtOrBefore(window, window.size() - keep_));
}

bool StreamMatcher::allFound() const {
    return std::all_of(found_.begin(), found_.end(), [](bool f) { return f; });
}

bool StreamMatcher::done() const {
    return allFound() && snippetStarted_ && snippet_.size() >= width_ + 2;
}

std::string StreamMatcher::snippet() const {
    // Not found: the text's start, as snippetAround gives.
    std::string piece(text::cutToBytes(snippetStarted_ ? snippet_ : head_, width_));
    for (char& c : piece)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return piece;
}

namespace {

constexpr unsigned char kExact = 0xFF, kAnyCase = 0xDF;

bool isUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// Per byte of an upper-cased needle: kAnyCase where the text's byte may be
// either case of that letter (`hay & mask == needle`), else kExact. In GBK
// only single-byte characters are letters; a second byte is compared as it
// is, as upper-casing leaves it.
std::string caseMask(std::string_view needle, bool gbk) {
    std::string mask(needle.size(), static_cast<char>(kExact));
    for (std::size_t i = 0; i < needle.size();) {
        const std::size_t n = gbk ? text::charLength(needle, i) : 1;
        if (n == 1 && isUpperLetter(needle[i])) mask[i] = static_cast<char>(kAnyCase);
        i += n;
    }
    return mask;
}

bool exactMask(std::string_view mask) {
    return std::all_of(mask.begin(), mask.end(),
                       [](char m) { return static_cast<unsigned char>(m) == kExact; });
}

bool equalMasked(const char* s, std::string_view needle, std::string_view mask) {
    for (std::size_t j = 0; j < needle.size(); ++j)
        if ((s[j] & mask[j]) != needle[j]) return false;
    return true;
}

// The first position at or after `from` where `hay`, masked, equals
// `needle` (npos when none); as bytesFind, candidates by their first and
// last byte 16 positions at a time.
std::size_t maskedFind(std::string_view hay, std::string_view needle, std::string_view mask,
                       std::size_t from) {
    if (exactMask(mask)) return bytesFind(hay, needle, from);
    const std::size_t k = needle.size(), n = hay.size();
    if (from > n || n - from < k) return std::string_view::npos;
    const char* s = hay.data();
    std::size_t i = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(needle[0]), firstMask = _mm_set1_epi8(mask[0]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]), lastMask = _mm_set1_epi8(mask[k - 1]);
    for (; i + k - 1 + 16 <= n; i += 16) {
        const __m128i a =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), firstMask);
        const __m128i b = _mm_and_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k - 1)), lastMask);
        unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (bits) {
            const std::size_t at = i + static_cast<unsigned>(__builtin_ctz(bits));
            if (equalMasked(s + at, needle, mask)) return at;
            bits &= bits - 1;
        }
    }
#endif
    for (; i + k <= n; ++i)
        if (equalMasked(s + i, needle, mask)) return i;
    return std::string_view::npos;
}

// findInGbk on the upper-cased text, without upper-casing it.
std::size_t findGbk(std::string_view hay, const PageMatcher::Needle& n) {
    if (exactMask(n.gbkMask)) return findInGbk(hay, n.gbk);
    if (n.gbk.empty()) return 0;
    std::size_t boundary = 0;
    for (std::size_t at = 0;; ++at) {
        at = maskedFind(hay, n.gbk, n.gbkMask, at);
        if (at == std::string_view::npos) return at;
        while (boundary < at) boundary += text::charLength(hay, boundary);
        if (boundary == at) return at;
    }
}

PageMatcher::Needle needleOf(std::string_view upperKeyword) {
    PageMatcher::Needle n;
    n.gbk = std::string(upperKeyword);
    n.gbkMask = caseMask(n.gbk, true);
    // Its UTF-8 form stands for it when the two convert into each other;
    // "?" is what every character GBK lacks becomes, which no UTF-8 text
    // shows.
    auto utf8 = text::gbkToUtf8(n.gbk);
    if (!utf8.ok || n.gbk.find('?') != std::string::npos) return n;
    auto back = text::utf8ToGbk(utf8.text);
    if (!back.ok || back.text != n.gbk) return n;
    n.utf8Mask = caseMask(utf8.text, false);
    n.utf8 = std::move(utf8.text);
    return n;
}

// The first byte of a character's UTF-8 form.
char utf8Lead(char32_t c) {
    if (c < 0x80) return static_cast<char>(c);
    if (c < 0x800) return static_cast<char>(0xC0 | (c >> 6));
    if (c < 0x10000) return static_cast<char>(0xE0 | (c >> 12));
    return static_cast<char>(0xF0 | (c >> 18));
}

// The code point of the valid UTF-8 character starting at `i`.
char32_t utf8At(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]));
    };
    const char32_t c = b(0);
    if (c < 0x80) return c;
    if (c < 0xE0) return ((c & 0x1F) << 6) | (b(1) & 0x3F);
    if (c < 0xF0) return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

bool dropped(char32_t c) {
    for (const auto& r : text::droppedInGbk())
        if (c >= r.first && c <= r.last) return true;
    return false;
}

}  // namespace

PageMatcher::PageMatcher(const std::vector<std::string>& upperKeywords,
                         std::string_view snippetKeyword, std::size_t width)
    : width_(width) {
    for (const auto& k : upperKeywords) keywords_.push_back(needleOf(k));
    snippet_ = needleOf(snippetKeyword);
    snippetIsFirst_ = !upperKeywords.empty() && upperKeywords.front() == snippetKeyword;
    convert_ = !snippet_.utf8 || std::any_of(keywords_.begin(), keywords_.end(),
                                             [](const Needle& n) { return !n.utf8; });
    // Characters GBK lacks that do not become "?": a dropped one may sit
    // inside any match, another counts where a keyword holds what it
    // becomes.
    for (const auto& s : text::bestFitStandIns()) {
        bool counts = text::find(snippet_.gbk, s.gbk) != std::string_view::npos;
        for (const auto& k : keywords_)
            counts = counts || text::find(k.gbk, s.gbk) != std::string_view::npos;
        if (counts && !s.gbk.empty()) standIns_.push_back(s.code);
    }
    auto addLead = [&](char32_t c) {
        if (leads_.find(utf8Lead(c)) == std::string::npos) leads_ += utf8Lead(c);
    };
    for (char32_t c : standIns_) addLead(c);
    for (const auto& r : text::droppedInGbk())
        for (char32_t c = r.first; c <= r.last; ++c) addLead(c);
}

bool PageMatcher::holdsStandIn(std::string_view text) const {
    // One pass for the first bytes such characters have (a few), each
    // candidate then decoded (the text is valid UTF-8, so such a byte
    // starts a character).
    auto at = [&](std::size_t i) {
        const char32_t c = utf8At(text, i);
        return dropped(c) || std::find(standIns_.begin(), standIns_.end(), c) != standIns_.end();
    };
    std::size_t i = 0;
#ifdef __SSE2__
    __m128i leads[16];
    const std::size_t n = std::min<std::size_t>(leads_.size(), 16);
    for (std::size_t k = 0; k < n; ++k) leads[k] = _mm_set1_epi8(leads_[k]);
    if (leads_.size() <= 16)
        for (; i + 16 <= text.size(); i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            __m128i any = _mm_setzero_si128();
            for (std::size_t k = 0; k < n; ++k)
                any = _mm_or_si128(any, _mm_cmpeq_epi8(v, leads[k]));
            unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(any));
            while (bits) {
                if (at(i + static_cast<unsigned>(__builtin_ctz(bits)))) return true;
                bits &= bits - 1;
            }
        }
#endif
    for (; i < text.size(); ++i)
        if (leads_.find(text[i]) != std::string::npos && at(i)) return true;
    return false;
}

std::optional<std::string> PageMatcher::matchGbk(std::string_view text) const {
    std::size_t firstAt = 0;
    for (std::size_t i = 0; i < keywords_.size(); ++i) {
        const std::size_t at = findGbk(text, keywords_[i]);
        if (at == std::string_view::npos) return std::nullopt;
        if (i == 0) firstAt = at;
    }
    std::size_t at = snippetIsFirst_ ? firstAt : snippet_.gbk.empty() ? 0 : findGbk(text, snippet_);
    if (at == std::string_view::npos) at = 0;
    return snippetFrom(text, at, width_);
}

std::optional<std::string> PageMatcher::match(std::string_view text, bool utf8) const {
    if (!utf8) return matchGbk(text);
    if (convert_ || holdsStandIn(text)) return matchGbk(text::utf8ToGbkBestFit(text));
    // Every other character is in GBK, or becomes "?" that no keyword
    // holds: an occurrence here is one in the converted text, and the
    // first here the first there.
    std::size_t firstAt = 0;
    for (std::size_t i = 0; i < keywords_.size(); ++i) {
        const std::size_t at = maskedFind(text, *keywords_[i].utf8, keywords_[i].utf8Mask, 0);
        if (at == std::string_view::npos) return std::nullopt;
        if (i == 0) firstAt = at;
    }
    std::size_t at = snippetIsFirst_ ? firstAt
                     : snippet_.utf8->empty()
                         ? 0
                         : maskedFind(text, *snippet_.utf8, snippet_.utf8Mask, 0);
    if (at == std::string_view::npos) at = 0;
    return utf8Snippet(text, at);
}

std::string PageMatcher::utf8Snippet(std::string_view text, std::size_t at) const {
    // Only the text around the keyword is converted: enough of it before
    // for the snippet's lead-in and after for its width (or the text's
    // ends), so that the snippet is the one the whole converted text gives.
    const std::size_t lead = width_ / 3, need = width_ + 2;
    auto isContinuation = [&](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    for (std::size_t back = lead + 8, ahead = width_ + 8;; back *= 2, ahead *= 2) {
        std::size_t a = at, e = at;
        for (std::size_t n = 0; n < back && a > 0; ++n) do
                --a;
            while (a > 0 && isContinuation(a));
        for (std::size_t n = 0; n < ahead && e < text.size(); ++n) do
                ++e;
            while (e < text.size() && isContinuation(e));
        std::string window = text::utf8ToGbkBestFit(text.substr(a, at - a));
        const std::size_t before = window.size();
        window += text::utf8ToGbkBestFit(text.substr(at, e - at));
        if ((a > 0 && before < lead) || (e < text.size() && window.size() - before < need))
            continue;
        return snippetFrom(window, before, width_);
    }
}

std::string webSearchAddress(std::string_view configured, std::string_view queryUtf8,
                             std::string_view bookId) {
    const std::string lower = text::lowerAsciiBytes(queryUtf8);
    std::string address;
    if (lower.find("http") != std::string::npos || lower.find("www.") != std::string::npos) {
        address = std::string(text::trim(queryUtf8));
    } else {
        if (configured.empty()) return {};
        address = std::string(configured) + "?linkcs=" + pages::percentEncoded(queryUtf8) +
                  "&bkid=" + pages::percentEncoded(bookId);
    }
    if (text::lowerAsciiBytes(address).rfind("http", 0) != 0) address = "http://" + address;
    return address;
}

}  // namespace qz::search
