#include "import/edited_web_page.h"

#include "pages/html_text.h"

namespace qz::import {

namespace fs = std::filesystem;

Status storeEditedWebPage(store::OpenBook& book, std::size_t index, const fs::path& page,
                          const fs::path& scratch, const CaptureOptions& options) {
    if (index >= book.tree().main().size()) return makeError(ErrorCode::Index, "no such Directory");
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    const fs::path target = scratch / page.filename();
    auto stored = [&]() -> Status {
        auto captured = savehtml(page, target, options);
        if (!captured) return captured.error();
        if (auto ready = prepareForStoring(target, options.programFolder); !ready) return ready;
        // The page's text goes along, so that searches and word counts read
        // it without unpacking the page.
        auto appended =
            book.appendWebPage(target, existingSideFolder(target), pages::htmltostr(*captured));
        if (!appended) return appended.error();
        return book.adoptPage(index, *appended);
    }();
    fs::remove_all(scratch, ec);
    if (stored) book.tree().dataChanged(index);
    return stored;
}

}  // namespace qz::import
