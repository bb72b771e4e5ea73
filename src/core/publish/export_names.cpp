/*
 * Turns titles into file names by walking UTF-8 one sequence at a time, so cuts and replacements
 * never split a character. cleanFileName and cutCharacters share sequenceLength, and cleanGbkTitle
 * decodes first and then cleans. FolderNames keeps the folded names of one folder, so that claim
 * skips every name already reserved or claimed.
 */
#include "publish/export_names.h"

#include "text/gbk_codec.h"

namespace qz::publish {

namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray
// continuation byte, which is then kept apart).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::string fold(const std::string& name) {
    std::string f = name;
    for (auto& c : f)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return f;
}

}  // namespace

std::string cutCharacters(std::string_view text, std::size_t characters) {
    std::size_t at = 0;
    for (std::size_t n = 0; at < text.size() && n < characters; ++n)
        at = std::min(text.size(), at + sequenceLength(static_cast<unsigned char>(text[at])));
    return std::string(text.substr(0, at));
}

std::string cleanFileName(std::string_view title) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < title.size() && characters < kNameCharacters;) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        const std::size_t len = std::min(title.size() - i, sequenceLength(c));
        std::string piece(title.substr(i, len));
        i += len;
        // Only the lead byte is tested. Lead bytes of multi-byte sequences are 0xC0 or above, so
        // no ASCII case matches inside a character.
        switch (c) {
            case '*':
                piece = "X";
                break;
            case '/':
            case '\\':
            case '|':
                piece = "I";
                break;
            case ':':
                piece = "-";
                break;
            case '<':
                piece = "]";
                break;
            case '>':
                piece = "[";
                break;
            case '?':
                piece.clear();
                break;
            default:
                if (c < 0x20 || c == 0x7F) piece.clear();
        }
        // Dropped characters do not count toward kNameCharacters.
        if (piece.empty()) continue;
        // The byte limit stops at the first character that does not fit whole: 3-byte characters
        // stop at 66 (198 bytes), since a 67th would make 201.
        if (out.size() + piece.size() > kNameBytes) break;
        out += piece;
        ++characters;
    }
    if (out.empty()) return "无标题";
    if (out == ".") return "_";
    if (out == "..") return "__";
    return out;
}

std::string cleanGbkTitle(std::string_view titleGbk) {
    return cleanFileName(text::gbkToUtf8Lossy(titleGbk));
}

void FolderNames::reserve(const std::string& name) {
    taken_.insert(fold(name));
}

std::string FolderNames::claim(const std::string& name) {
    std::string candidate = name;
    // Numbers are tried upward from 2 on each call, each candidate compared folded: after
    // reserve("Notes"), claim("notes") gives "notes (2)".
    for (int n = 2; taken_.count(fold(candidate)); ++n)
        candidate = name + " (" + std::to_string(n) + ")";
    taken_.insert(fold(candidate));
    return candidate;
}

}  // namespace qz::publish
