// "文档整理": text pasted from elsewhere (hard line breaks inside sentences,
// indenting blanks) rebuilt into paragraphs. Works on GBK text with CR LF
// line breaks.
#pragma once

#include <string>
#include <string_view>

namespace qz::pages {

// The first line (a title) keeps its breaks; below it a
// break inside a sentence of double-byte text goes, a half-width blank
// after such a break brings it back, at most one empty line stays after a
// sentence end, and blanks stay only after a sentence end or single-byte
// text.
std::string tidyText(std::string_view gbk);

}  // namespace qz::pages
