// Whether a text matches a query: every keyword occurs (letter case aside,
// never starting inside a double-byte character), or its pinyin initials
// do; Directory names by the whole query's initials; and the operator
// grammar of content searches ("a and b", "a near/n=5 b", ...).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::search {

// The first occurrence of `needle` at or after `from` that starts on a
// character boundary of the GBK text `hay` (npos when none). Fast on
// large texts: candidates are found by byte search, then checked.
std::size_t findInGbk(std::string_view hay, std::string_view needle, std::size_t from = 0);

// Every keyword (upper-cased) occurs in the upper-cased text.
bool containsAll(std::string_view upperText, const std::vector<std::string>& keywords);

// Content and summaries: the keywords in the text, else (when `initials`)
// in the text's pinyin initials. `text` is GBK as stored.
bool matchesText(std::string_view text, const std::vector<std::string>& keywords, bool initials);
// The same for a text already upper-cased.
bool matchesUpperText(std::string_view upperText, const std::vector<std::string>& keywords,
                      bool initials);

// Directory names: the keywords in the name, else (when `initials`) the
// whole trimmed, upper-cased query in the name's initials.
bool matchesName(std::string_view name, const std::vector<std::string>& keywords,
                 std::string_view upperQuery, bool initials);

// containsAll and snippetAround over a text handed over in pieces (GBK,
// each piece ending on a character boundary), for texts too large to hold:
// it keeps only the tail of the last piece that a keyword could still
// straddle, and the snippet while it is being filled.
class StreamMatcher {
  public:
    StreamMatcher(const std::vector<std::string>& upperKeywords, std::string_view snippetKeyword,
                  std::size_t width = 80);
    void feed(std::string_view piece);
    // Every keyword occurred so far.
    bool allFound() const;
    // Nothing more to learn: every keyword found and the snippet complete.
    bool done() const;
    // The snippet once the text ended (as snippetAround on the whole text).
    std::string snippet() const;

  private:
    std::vector<std::string> keywords_;
    std::vector<bool> found_;
    std::string snippetKeyword_;
    std::size_t width_;
    std::size_t keep_;     // bytes of the last window kept before the next piece
    std::string tail_;     // the kept tail (raw), starting on a character boundary
    std::string snippet_;  // raw text from the snippet's start
    std::string head_;     // the text's start, the snippet when none is found
    bool snippetStarted_ = false;
};

// The keywords of a content search matched against a Page's text as it
// was read (GBK, or valid UTF-8), with the outcome of converting it to GBK,
// upper-casing it and matching there (matchesUpperText, snippetAround),
// without either step: ASCII letters are compared without case where they
// stand as characters, a UTF-8 text is searched for the keywords' UTF-8
// form. Only a UTF-8 text holding a character whose GBK stand-in could
// take part in a match (one dropped, or one written as a keyword's
// character) is converted first.
class PageMatcher {
  public:
    PageMatcher(const std::vector<std::string>& upperKeywords, std::string_view snippetKeyword,
                std::size_t width = 80);
    // The snippet (GBK) when every keyword occurs; nullopt when one does not.
    std::optional<std::string> match(std::string_view text, bool utf8) const;

    struct Needle {
        std::string gbk;                  // upper-cased
        std::string gbkMask;              // 0xDF where a letter may differ in case, else 0xFF
        std::optional<std::string> utf8;  // its UTF-8 form, upper-cased; none: convert pages
        std::string utf8Mask;
    };

  private:
    std::optional<std::string> matchGbk(std::string_view text) const;
    std::string utf8Snippet(std::string_view text, std::size_t at) const;
    std::vector<Needle> keywords_;
    Needle snippet_;
    bool snippetIsFirst_ = false;  // the snippet keyword is the first keyword
    bool convert_ = false;         // UTF-8 texts are always converted
    bool holdsStandIn(std::string_view utf8) const;
    std::vector<char32_t> standIns_;  // replaced characters that make a text converted
    std::string leads_;               // the first UTF-8 bytes of those and the dropped ones
    std::size_t width_;
};

// The operator grammar: 1 a match, 0 none, -1 a rule written wrong ("near/n="
// or "pre/n=" without a number and a blank). `query` is as typed; it is
// lower-cased (ASCII) here and the text taken as it is.
int matchesGrammar(std::string_view text, std::string_view query);
// The message for a rule written wrong (once per search).
inline constexpr const char* kBadRule = "输入的规则不对";

// A piece of the text around the first keyword's first occurrence, on one
// line, for a hit list (GBK, at most about `width` bytes).
std::string snippetAround(std::string_view text, std::string_view upperKeyword,
                          std::size_t width = 80);

// Where a search that found nothing goes on the web: the query itself
// when it is an address ("http", "www."), else the configured search
// address + "?linkcs=" + the query + "&bkid=" + the Book's identifier, the
// query and identifier percent-encoded (UTF-8), so that "&", "#" or a blank
// in a query cannot change the address. "http://" is put in front where
// missing. Empty when there is no configured address.
std::string webSearchAddress(std::string_view configured, std::string_view queryUtf8,
                             std::string_view bookId);

}  // namespace qz::search
