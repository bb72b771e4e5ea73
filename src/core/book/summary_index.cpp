// The summary-search list ("zydata") of Books published for reading: one
// line per Directory, its summary upper-cased on one line, so that a
// reader's summary search decompresses nothing. It travels in the Book's
// side-folder image and is read back when such a Book is opened, as is
// the title-line format ("txtbt") of its text Pages.
#include "book/book_reader.h"
#include "book/interface_carry.h"
#include "book/open_book.h"
#include "book/screen_files.h"
#include "format/packed_folder.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/line_list.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {
constexpr const char* kSummaryIndexName = "zydata";
constexpr std::uint64_t kLargestSummaryIndex = 256u << 20;
constexpr const char* kTitleFormatName = "txtbt";
}  // namespace

Result<std::optional<std::string>> BookReader::summaryIndexText(
    std::span<const tree::TreeNode> nodes) const {
    std::string out;
    bool any = false;
    for (const tree::TreeNode& node : nodes) {
        std::string line;
        if (node.record.summaryLength() > 0) {
            auto summary = readSummary(node.record);
            if (!summary) return summary.error();
            for (char c : text::upperAscii(*summary))
                if (c != '\r' && c != '\n') line += c;
            any = any || !line.empty();
        }
        out += line + " \r\n";
    }
    if (!any) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(out)};
}

Result<std::vector<std::uint8_t>> BookReader::sideFolderImageWith(
    std::string_view zydata, bool keepOld, const fs::path& interfaceFolder) const {
    const fs::path work = session_.folder().empty() ? fs::temp_directory_path() : session_.folder();
    const fs::path scratch = work / "side-image";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    auto cleanUp = [&] { fs::remove_all(scratch, ec); };
    // The Book's own image, unpacked, keeps its files; the list is new.
    if (keepOld && layout_.sideFolderImage.present()) {
        auto unpacked = readPackedFolder(*file_, layout_.sideFolderImage.start,
                                         layout_.sideFolderImage.length, scratch);
        if (!unpacked) {
            cleanUp();
            return unpacked.error();
        }
    }
    // The side folder: the image's own, else one named after the Book.
    fs::path folder;
    for (auto& entry : fs::directory_iterator(scratch, ec))
        if (entry.is_directory()) {
            folder = entry.path();
            break;
        }
    if (folder.empty()) {
        folder =
            scratch / ((path_.empty() ? std::string("book") : path_.stem().string()) + ".files");
        fs::create_directories(folder, ec);
    }
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().filename() == kSummaryIndexName)
            fs::remove(it->path(), ec);
    // The opening and closing screens staged for this Book go with it.
    const fs::path screens = screenFolder(session_.folder());
    for (Screen which : {Screen::Opening, Screen::Closing}) {
        const auto staged = stagedScreen(screens, which);
        if (!staged) continue;
        for (const char* ext : {".bmp", ".jpg", ".gif", ".txt", ".swf", ".htm"})
            fs::remove(folder / (staged->stem().string() + ext), ec);
        fs::copy_file(*staged, folder / staged->filename(), fs::copy_options::overwrite_existing,
                      ec);
    }
    if (!zydata.empty() && !text::writeFileAtomically(folder / kSummaryIndexName, zydata)) {
        cleanUp();
        return makeError(ErrorCode::Write, "cannot write " + (folder / kSummaryIndexName).string());
    }
    if (!interfaceFolder.empty()) carryInterfaceFiles(interfaceFolder, folder);
    const fs::path packed = work / "side-image.bin";
    fs::remove(packed, ec);
    auto out = DataFile::open(packed, DataFile::Mode::ReadWrite);
    if (!out) {
        cleanUp();
        return out.error();
    }
    Result<std::uint64_t> written = writePackedFolder(*out, std::nullopt, folder);
    std::vector<std::uint8_t> bytes;
    if (written) {
        bytes.resize(static_cast<std::size_t>(out->size()));
        if (!out->readAt(0, bytes)) written = makeError(ErrorCode::Io, "cannot read the image");
    }
    *out = DataFile();
    fs::remove(packed, ec);
    cleanUp();
    if (!written) return written.error();
    return bytes;
}

void OpenBook::loadSummaryIndex() {
    if (!layout_.sideFolderImage.present()) return;
    auto list =
        packedFileNamed(*file_, layout_.sideFolderImage.start, layout_.sideFolderImage.length,
                        kSummaryIndexName, kLargestSummaryIndex);
    if (!list || !*list) return;  // a damaged image: summaries are read one by one
    const std::string bytes((*list)->begin(), (*list)->end());
    text::forEachLine(bytes, [&](std::string_view line) { summaryIndex_.emplace_back(line); });
}

void OpenBook::loadTitleFormat() {
    if (!layout_.sideFolderImage.present()) return;
    auto block = packedFileNamed(*file_, layout_.sideFolderImage.start,
                                 layout_.sideFolderImage.length, kTitleFormatName, 4096);
    if (block && *block) titleFormat_ = TitleFormat(**block);  // short: zeros after
}

}  // namespace qz::store
