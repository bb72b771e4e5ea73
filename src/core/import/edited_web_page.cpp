#include "import/edited_web_page.h"

#include "pages/html_text.h"
#include "text/atomic_file.h"

namespace qz::import {

namespace fs = std::filesystem;

namespace {

// The page and its side folder copied to `target` as they are (the copy is
// made ready for storing, never the page shown); the page's text.
Result<std::string> copiedAsItIs(const fs::path& page, const fs::path& target) {
    auto html = text::readWholeFile(page);
    if (!html) return makeError(ErrorCode::Io, "cannot read " + page.string());
    if (!text::writeFileAtomically(target, *html))
        return makeError(ErrorCode::Write, "cannot write " + target.string());
    // Links and special files of the side folder stay behind, as at import.
    if (auto side = storableSideFolder(page, target.parent_path())) {
        const fs::path copy = target.parent_path() / side->filename();
        std::error_code ec;
        if (*side != copy)
            fs::copy(*side, copy,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) return makeError(ErrorCode::Write, "cannot copy " + side->string());
    }
    return std::move(*html);
}

}  // namespace

Status storeEditedWebPage(store::OpenBook& book, std::size_t index, const fs::path& page,
                          const fs::path& scratch, const CaptureOptions& options, bool capture) {
    if (index >= book.tree().main().size()) return makeError(ErrorCode::Index, "no such Directory");
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    const fs::path target = scratch / page.filename();
    auto stored = [&]() -> Status {
        auto captured = capture ? savehtml(page, target, options) : copiedAsItIs(page, target);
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
