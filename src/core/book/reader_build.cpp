#include "book/reader_build.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "book/save_temporary.h"
#include "format/embedded_book.h"

namespace qz::store {

namespace fs = std::filesystem;

namespace {

bool syncFile(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

Status buildReader(OpenBook& book, const fs::path& reader, const fs::path& target,
                   Progress* progress) {
    auto program = DataFile::open(reader, DataFile::Mode::Read);
    if (!program) return makeError(ErrorCode::Missing, "cannot read the reader " + reader.string());
    // Built beside the target under a name of its own, then renamed.
    const fs::path real = realTarget(target);
    const fs::path staging =
        real.parent_path() / ("." + real.filename().string() + ".reader-build");
    std::error_code ec;
    fs::remove(staging, ec);
    auto fail = [&](Error e) -> Error {
        std::error_code ignored;
        fs::remove(staging, ignored);
        return e;
    };
    {
        auto out = DataFile::open(staging, DataFile::Mode::ReadWrite);
        if (!out) return fail(makeError(ErrorCode::OpenTarget, msg::kTargetOpenFailed));
        // A build made from a build carries only its program.
        if (!out->copyFrom(*program, 0, executablePartLength(*program), 0))
            return fail(makeError(ErrorCode::Write, "cannot copy the reader"));
    }
    if (auto saved = book.save(staging, SaveMode::ReaderBuild, progress); !saved)
        return fail(saved.error());
    fs::permissions(staging, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    if (ec || !syncFile(staging))
        return fail(makeError(ErrorCode::Write, "cannot finish " + staging.string()));
    if (::rename(staging.c_str(), real.c_str()) != 0)
        return fail(makeError(ErrorCode::Write, "cannot put the build in place: " + real.string()));
    (void)syncFile(real.parent_path().empty() ? fs::path(".") : real.parent_path());
    return Ok{};
}

}  // namespace qz::store
