// Locale-aware comparison of names for sorting the tree: Chinese by pinyin,
// letters without regard to case (names that differ only in case are equal).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qz::text {

class NameCollator {
  public:
    NameCollator();
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    // A key whose byte order is the collation order of the GBK name.
    std::string sortKey(std::string_view gbk) const;
    int compare(std::string_view a, std::string_view b) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qz::text
