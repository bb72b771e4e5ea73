/*
 * Converts UTF-8 text between simplified and traditional Chinese with ICU transliterators. There
 * is one per direction, created on first use and shared by all threads under a single lock.
 */
#include "text/chinese_script.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace qz::text {

namespace {

std::string convert(std::string_view utf8, bool traditional) {
    UErrorCode status = U_ZERO_ERROR;
    // Transliterators are costly to make and not thread-safe: one each,
    // used under a lock.
    static std::mutex lock;
    // The lock stays held through the whole conversion because the transliterator object is
    // shared.
    std::lock_guard guard(lock);
    static std::unique_ptr<icu::Transliterator> toHant, toHans;
    auto& t = traditional ? toHant : toHans;
    const char* id = traditional ? "Hans-Hant" : "Hant-Hans";
    // Creation is retried on each call until it succeeds; until then the input comes back
    // unchanged.
    if (!t) {
        t.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id),
                                                    UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !t) return std::string(utf8);
    }
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    t->transliterate(s);
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace

std::string toTraditional(std::string_view utf8) {
    return convert(utf8, true);
}

std::string toSimplified(std::string_view utf8) {
    return convert(utf8, false);
}

}  // namespace qz::text
