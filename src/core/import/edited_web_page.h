// A web page edited in the browser's design mode, stored as the Page of a
// Directory: captured again (pictures and files it refers to go into its
// side folder, as for an imported page), appended to the session's Page
// file with its body text as the text part, and adopted by the Directory,
// which becomes a web Page.
#pragma once

#include <cstddef>
#include <filesystem>

#include "book/open_book.h"
#include "common/result.h"
#include "import/web_capture.h"

namespace qz::import {

// `page` is the edited page in the work folder; `scratch` a folder of the
// session this may fill and empties again. Without `capture` the page is
// stored as it is, with the side folder it has ("不对网页进行处理"). The
// Directory's old Page stays until the new one is wholly appended; once it
// is, the tree's views hear of the Directory's change.
Status storeEditedWebPage(store::OpenBook& book, std::size_t index,
                          const std::filesystem::path& page, const std::filesystem::path& scratch,
                          const CaptureOptions& options, bool capture = true);

}  // namespace qz::import
