/*
 * Holds the rich-text editor's screenless rules: summing the numbers in a selection, short-date
 * formatting, reading and writing link-data entries, mapping targets to navigation commands,
 * building link-dialog targets, link colours and line-spacing raises. setRichLink, richLinkTarget
 * and richLinks all locate entries through findRichLink, which matches the exact words and reads a
 * three-digit length, so a change to the entry layout must reach all of them together.
 */
#include "pages/edit_rules.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "text/gbk_bytes.h"

namespace qz::pages {

double NumberSum::average() const {
    if (count == 0) return 0;
    // Rounds to two decimals: a sum of 10 over a count of 3 gives round(333.33...) / 100 = 3.33.
    return std::round(sum * 100 / count) / 100;
}

NumberSum sumOfNumbers(std::string_view text) {
    NumberSum total;
    std::string number;
    // The sign changes only at the character right after a completed number: '-' sets it to -1,
    // '+' or a space sets it to 1, and any other separator leaves it as it was.
    double sign = 1;
    auto take = [&] {
        if (!number.empty() && number != "+" && number != "-") {
            total.sum += std::strtod(number.c_str(), nullptr) * sign;
            ++total.count;
        }
        number.clear();
    };
    // Only the first 100000 characters are scanned.
    const std::size_t limit = std::min<std::size_t>(text.size(), 100000);
    for (std::size_t i = 0; i < limit; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number += c;
        } else if (c == '.' && !number.empty() && number.find('.') == std::string::npos) {
            number += c;
        } else if ((c == '+' || c == '-') && number.empty()) {
            number += c;
        } else {
            // A lone "+" or "-" is no number: it is discarded without being counted and without
            // changing the sign.
            const bool ended = !number.empty() && number != "+" && number != "-";
            take();
            if (ended) {
                if (c == '-') sign = -1;
                if (c == '+' || c == ' ') sign = 1;
            }
        }
    }
    take();
    return total;
}

bool isOfficeSumFile(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A substring match on an ASCII-lowered copy, so ".DOCX" and "a.xls.txt" both count.
    return lower.find(".doc") != std::string::npos || lower.find(".xls") != std::string::npos;
}

std::string sumMessage(const NumberSum& s, bool office) {
    auto number = [](double v) {
        char buf[40];
        // %.15g keeps 15 significant digits, so 0.1 + 0.2 prints as 0.3.
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return std::string(buf);
    };
    std::string out;
    if (office) out = "Word或Excel文档求和先选中要计算的数据,再按右键复制，再求和!\n";
    return out + "所选的数字总和为: " + number(s.sum) + " 平均值：" + number(s.average());
}

std::string formatShortDate(int year, int month, int day, std::string_view pattern) {
    auto digits = [](int v, bool two) {
        std::string s = std::to_string(v);
        return two && s.size() < 2 ? "0" + s : s;
    };
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {  // quoted text; '' is a quote, inside quotes or not
            std::size_t j = i + 1;
            // A '' outside quotes gives one quote; an unclosed quote copies the rest of the
            // pattern as text and ends the loop.
            if (j < pattern.size() && pattern[j] == '\'') {
                out += '\'';
                i = j + 1;
                continue;
            }
            for (; j < pattern.size(); ++j) {
                if (pattern[j] != '\'') {
                    out += pattern[j];
                } else if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                    out += '\'';
                    ++j;
                } else {
                    break;
                }
            }
            i = j + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        // For year 2007, y gives 7, yy gives 07 and three or more letters give 2007; M and d pad
        // to two digits from two letters on and never spell out names.
        if (c == 'y')
            out += run <= 2 ? digits(year % 100, run == 2) : std::to_string(year);
        else if (c == 'M')
            out += digits(month, run >= 2);
        else if (c == 'd')
            out += digits(day, run >= 2);
        else
            out.append(run, c);
        i += run;
    }
    return out;
}

namespace {

constexpr std::string_view kLinkHead = "??link!!";
constexpr std::string_view kLinkWordsEnd = "!@";
constexpr std::string_view kLinkEnd = "!!end??";

// Where the entry of exactly `words` starts and ends in `data`.
std::optional<std::pair<std::size_t, std::size_t>> findRichLink(std::string_view data,
                                                                std::string_view words) {
    const std::string head =
        std::string(kLinkHead) + std::string(words) + std::string(kLinkWordsEnd);
    for (std::size_t at = data.find(head); at != std::string_view::npos;
         at = data.find(head, at + 1)) {
        const std::size_t len = at + head.size();
        // With fewer than three characters after the words there is no length, and any later match
        // would have fewer still, so the search stops.
        if (len + 3 > data.size()) break;
        int n = 0;
        bool ok = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const char c = data[len + k];
            ok = ok && c >= '0' && c <= '9';
            n = n * 10 + (c - '0');
        }
        // A non-digit in the length means this is no entry, and the search moves on by one byte.
        if (!ok) continue;
        std::size_t end = std::min(data.size(), len + 3 + static_cast<std::size_t>(n));
        // Entries written without their end mark are read all the same.
        if (data.substr(end, kLinkEnd.size()) == kLinkEnd) end += kLinkEnd.size();
        return std::pair{at, end};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> setRichLink(std::string_view data, std::string_view words,
                                       std::string_view target) {
    if (richLinkProblem(words, target) != RichLinkProblem::None) return std::nullopt;
    std::string out(data);
    // Only the first entry of these words is removed; the new entry always goes at the end of the
    // data.
    if (const auto found = findRichLink(out, words))
        out.erase(found->first, found->second - found->first);
    if (target.empty()) return out;
    char len[8];
    // Pads the length to three digits, so "xyz" gives "003"; richLinkProblem has already kept it
    // at 999 or less.
    std::snprintf(len, sizeof len, "%03zu", target.size());
    out += std::string(kLinkHead) + std::string(words) + std::string(kLinkWordsEnd) + len +
           std::string(target) + std::string(kLinkEnd);
    return out;
}

RichLinkProblem richLinkProblem(std::string_view words, std::string_view target) {
    // The length is checked before the words, so a long target with bad words reports
    // TargetTooLong.
    if (target.size() > kLongestLinkTarget) return RichLinkProblem::TargetTooLong;
    // The entry's words end at the first "!@": words holding one could
    // never be found again.
    if (words.empty() || words.find(kLinkWordsEnd) != std::string_view::npos)
        return RichLinkProblem::BadWords;
    return RichLinkProblem::None;
}

std::optional<std::string> richLinkTarget(std::string_view data, std::string_view words) {
    const auto found = findRichLink(data, words);
    if (!found) return std::nullopt;
    // Skips the head, the words, "!@" and the three digits to reach the target.
    const std::size_t from =
        found->first + kLinkHead.size() + words.size() + kLinkWordsEnd.size() + 3;
    std::string_view target = data.substr(from, found->second - from);
    if (target.ends_with(kLinkEnd)) target.remove_suffix(kLinkEnd.size());
    return std::string(text::trim(target));
}

std::vector<RichLinkEntry> richLinks(std::string_view data) {
    std::vector<RichLinkEntry> out;
    for (std::size_t at = data.find(kLinkHead); at != std::string_view::npos;) {
        const std::size_t wordsAt = at + kLinkHead.size();
        // Words run to the first "!@" after the head; without one, no further entry can be read.
        const std::size_t wordsEnd = data.find(kLinkWordsEnd, wordsAt);
        if (wordsEnd == std::string_view::npos) break;
        const std::string_view words = data.substr(wordsAt, wordsEnd - wordsAt);
        // Parses again from this head: a match at offset 0 confirms a valid length field here,
        // otherwise the head is skipped by one byte.
        const auto found = findRichLink(data.substr(at), words);
        if (found && found->first == 0) {
            const std::size_t from = wordsEnd + kLinkWordsEnd.size() + 3;
            std::string_view target = data.substr(from, at + found->second - from);
            if (target.ends_with(kLinkEnd)) target.remove_suffix(kLinkEnd.size());
            out.push_back({std::string(words), std::string(text::trim(target))});
            at = data.find(kLinkHead, at + found->second);
        } else {
            at = data.find(kLinkHead, at + 1);
        }
    }
    return out;
}

LinkCommand linkCommand(std::string_view target) {
    std::string t(text::trim(target));
    // Only ASCII letters are lowered; the UTF-8 bytes of the Chinese words stay as they are and
    // must match exactly.
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static const std::pair<const char*, LinkCommand> commands[] = {
        {"上一页", LinkCommand::Previous},
        {"前一页", LinkCommand::Previous},
        {"--webbot-prev--", LinkCommand::Previous},
        {"下一页", LinkCommand::Next},
        {"后一页", LinkCommand::Next},
        {"--webbot-next--", LinkCommand::Next},
        {"首页", LinkCommand::Home},
        {"返回父目录", LinkCommand::Parent},
        {"goparent", LinkCommand::Parent},
        {"返回父目录6", LinkCommand::ParentOnly},
        {"goparent6", LinkCommand::ParentOnly},
        {"pretree", LinkCommand::SelectedParent},
        {"nexttree", LinkCommand::SelectedFirstChild},
        {"后退", LinkCommand::Back},
        {"goback", LinkCommand::Back},
        {"前进", LinkCommand::Forward},
        {"gopre", LinkCommand::Forward},
        {"返回顶部", LinkCommand::Top},
        {"顶部", LinkCommand::Top},
        {"top", LinkCommand::Top},
    };
    for (const auto& [word, command] : commands)
        if (t == word) return command;
    return LinkCommand::None;
}

std::string directoryLinkTarget(std::string_view id, std::string_view searchWord) {
    std::string out(id);
    // Example: the ID "12" with the word "abc" gives "12 ##abc".
    if (!searchWord.empty()) out += " ##" + std::string(searchWord);
    return out;
}

std::string fileLinkTarget(std::string_view path, bool playInside) {
    std::string out(path);
    // "##3" is appended only when it appears nowhere in the path.
    if (playInside && out.find("##3") == std::string::npos) out += "##3";
    return out;
}

bool isLinkColour(std::uint32_t rgb) {
    // The four values are exactly kAnnotationColour, kDirectoryLinkColour, kWebLinkColour and
    // kFileLinkColour.
    return rgb == 0x0203FD || rgb == 0x0303FD || rgb == 0x0304FC || rgb == 0x0305FA;
}

std::uint32_t textColour(std::uint32_t rgb) {
    return isLinkColour(rgb) ? 0x0000FD : rgb;
}

int raiseFromDialog(double spacing) {
    // Truncates toward zero: 1.9 gives 1 and -1.5 gives -1.
    return static_cast<int>(spacing);
}

int raiseFromDefaults(double spacing) {
    // nearbyint follows the current floating-point rounding mode; halves go to even only under the
    // default mode.
    return static_cast<int>(std::nearbyint(spacing));
}

}  // namespace qz::pages
