// The floating collector's rules: the name of a Directory made from
// collected text, and which dropped files go to the batch import.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::tree {

// The name (GBK) of a Directory collected from `text` (GBK): its first
// sentence or line, at most 250 bytes, never a split double-byte
// character; "未命名" when nothing is left.
std::string collectedName(std::string_view text);

// Dropped files filtered by the batch import's file-type choice (1 all
// files, 2 web pages and pictures, 3 Office documents, 4 text and RTF;
// names compared in lower case); for 1 and 2 web pages go last.
std::vector<std::string> collectedFiles(const std::vector<std::string>& names, int choice);

}  // namespace qz::tree
