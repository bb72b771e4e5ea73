// The Book's Annotations: one text holding every entry as
//   ".." name CR LF  content CR LF  "...." CR LF
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz::pages {

// The box with the entry `name` added at the end. With `replace` an entry
// of exactly that name goes first (one whose name merely begins with it
// stays). Line ends of `content` become CR LF.
std::string addAnnotation(std::string_view box, std::string_view name, std::string_view content,
                          bool replace);

// The content of the entry `name`; nullopt when there is none.
std::optional<std::string> findAnnotation(std::string_view box, std::string_view name);

}  // namespace qz::pages
