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
            if (std::memcmp(s + i + bit + 1, needle.data() + 1, k - 2) == 0) return i + bit;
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

std::string snippetAround(std::string_view text, std::string_view upperKeyword, std::size_t width) {
    const std::string upper = text::upperAscii(text);
    std::size_t at = upperKeyword.empty() ? 0 : findInGbk(upper, upperKeyword);
    if (at == std::string::npos) at = 0;
    std::size_t from = at > width / 3 ? at - width / 3 : 0;
    // Back to a character start.
    std::size_t b = 0;
    while (b + text::charLength(text, b) <= from) b += text::charLength(text, b);
    from = b;
    std::string piece(text::cutToBytes(text.substr(from), width));
    for (char& c : piece)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return piece;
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
