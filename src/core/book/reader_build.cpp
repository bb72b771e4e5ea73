#include "book/reader_build.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include "book/ebook_info.h"
#include "book/save_temporary.h"
#include "format/book_format.h"
#include "format/embedded_book.h"
#include "format/icon_file.h"
#include "format/page_kinds.h"
#include "text/gbk_codec.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

std::optional<std::uint64_t> freeBytes(const fs::path& folder) {
    struct statvfs s {};
    if (::statvfs(folder.c_str(), &s) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

}  // namespace

std::uint64_t buildSpaceNeeded(const tree::BookTree& tree) {
    std::uint64_t need = kBuildSpareBytes;
    for (const auto* t : {&tree.main(), &tree.hidden()})
        for (const auto& n : t->nodes()) {
            const auto& r = n.record;
            need += std::uint64_t{r.linkLength()} + r.flen() + r.musicLength() + r.htl();
        }
    return need;
}

int countPageable(const tree::BookTree& tree) {
    int count = 0;
    for (const auto& n : tree.main().nodes()) {
        const auto& r = n.record;
        const TurningPage turning = turningPage(r.istxt());
        if (turning == TurningPage::Text && r.flen() > 30) return 6;
        const bool web =
            turning == TurningPage::Web && r.linkLength() >= 11 && r.templateFlag() == 0;
        const bool picture = turning == TurningPage::Picture && r.flen() >= 11;
        if (web || picture) ++count;
        if (count > 4) break;
    }
    return count;
}

fs::path buildForImportedFile(const fs::path& programFolder, const fs::path& importedFile) {
    std::string name = importedFile.stem().string();
    std::string ext = importedFile.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // An imported program keeps its own name free.
    name += ext == ".exe" ? "_y1.exe" : ".exe";
    return programFolder / "data" / name;
}

BuildInfo defaultBuildInfo(std::string_view title, const fs::path& target) {
    BuildInfo info;
    // A name GBK cannot hold keeps what converts.
    const std::string name = text::pathToGbk(target.filename()).text;
    const std::string stem = text::pathToGbk(target.stem()).text;
    info.set("ProductName", title.empty() ? stem : title);
    info.set("FileDescription", title.empty() ? stem : title);
    info.set("InternalName", stem);
    info.set("OriginalFilename", name);
    info.set("ProductVersion", format::kCurrentVersion);
    info.set(kFixedVersionKey, std::string(format::kCurrentVersion) + ".0");
    return info;
}

Result<std::vector<std::uint8_t>> loadBuildIcon(const fs::path& file, int image) {
    if (auto info = readBuildInfo(file)) {
        if (info->icon.empty()) return makeError(ErrorCode::Missing, "the build carries no icon");
        return info->icon;
    }
    auto f = DataFile::open(file, DataFile::Mode::Read);
    if (!f) return makeError(ErrorCode::Missing, "cannot read " + file.string());
    // Icon files are small; anything far larger is not one.
    if (f->size() > (16u << 20)) return makeError(ErrorCode::Damaged, "not an icon file");
    std::vector<std::uint8_t> bytes(f->size());
    if (!f->readAt(0, bytes)) return makeError(ErrorCode::Io, "cannot read " + file.string());
    auto one = extractIconImage(bytes, image);
    if (!one) return makeError(ErrorCode::Damaged, "not an icon file: " + file.string());
    return *one;
}

Status buildReader(OpenBook& book, const ReaderBuild& request, Progress* progress) {
    Prompter* p = book.context().prompter;
    auto refuse = [&](ErrorCode code, const std::string& text) -> Error {
        if (p) p->message(text);
        return shownError(code, text);
    };
    auto step = [&](const char* text) {
        if (progress) progress->setText(text);
        if (p) p->progress(text);
    };
    if (book.tree().main().empty()) return refuse(ErrorCode::Empty, msg::kNothingToSave);
    if (request.directory && *request.directory >= book.tree().main().size())
        return makeError(ErrorCode::Index, "no such Directory");

    const fs::path real = realTarget(request.target);
    fs::path folder = real.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (fs::exists(real, ec) && (fs::is_directory(real, ec) || ::access(real.c_str(), W_OK) != 0))
        return refuse(ErrorCode::ReadOnly, msg::kTargetBusy);
    // Held from here to the rename: no device or FIFO replaced, and no
    // second build of the same target reported as done.
    auto claim = TargetClaim::take(real);
    if (!claim) {
        if (claim.error().code == ErrorCode::OpenTarget) return claim.error();
        return refuse(claim.error().code, claim.error().message);
    }
    if (::access(folder.c_str(), W_OK) != 0) return refuse(ErrorCode::ReadOnly, msg::kTargetBusy);
    // The free room is known before anything is written.
    if (auto room = freeBytes(folder); room && *room < buildSpaceNeeded(book.tree()))
        return refuse(ErrorCode::NoSpace, folder.string() + msg::kNoRoomSuffix);

    auto program = DataFile::open(request.reader, DataFile::Mode::Read);
    if (!program)
        return makeError(ErrorCode::Missing, "cannot read the reader " + request.reader.string());
    // Built beside the target under a staging name, then renamed. A staging
    // file that another build holds locked is that build's: refused, as a
    // target held open is; one nobody holds is a dead build's and is reused.
    // The program part is written there once and the Book appended after
    // it: the file is flushed once, complete, before the rename.
    const fs::path staging = folder / ("." + real.filename().string() + ".reader-build");
    const std::string cannotCopy = folder.string() + msg::kCopyFailedSuffix;
    auto out = SaveTemporary::openNamed(staging);
    if (!out) {
        if (out.error().code == ErrorCode::AlreadyOpen)
            return refuse(ErrorCode::AlreadyOpen, msg::kAlreadyOpen);
        return refuse(
            out.error().code == ErrorCode::Write ? ErrorCode::Write : ErrorCode::OpenTarget,
            cannotCopy);
    }
    auto fail = [&](Error e) -> Error {
        out->discard();
        return e;
    };
    step("正在生成初始文件");
    {
        // A build made from a build carries only its program.
        if (!out->file.copyFrom(*program, 0, programPartLength(*program), 0))
            return fail(refuse(ErrorCode::Write, cannotCopy));
        BuildInfo info = request.info;
        // The author's e-book information, when the Book has it, names the
        // build.
        if (book.takeBookSettings())
            if (auto own = readEbookInfo(book.session().folder())) applyEbookInfo(info, *own);
        if (!info.icon.empty()) {
            step("正在更换EXE图标");
            // Too large an icon: the build keeps the program's own.
            if (!iconFits(info.icon.size()) || !iconImageCount(info.icon)) info.icon.clear();
        }
        if (!info.empty())
            if (auto w = appendBuildInfo(out->file, info); !w) return fail(w.error());
    }
    if (progress && progress->cancelled())
        return fail(makeError(ErrorCode::Cancelled, "cancelled"));
    step("正在保存数据");
    // A target taken meanwhile is refused there, with its message.
    return book.saveIntoBuild(std::move(*out), real, *claim, request.directory, request.openMode,
                              progress);
}

}  // namespace qz::store
