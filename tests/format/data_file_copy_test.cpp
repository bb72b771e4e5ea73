// DataFile::copyFrom: the kernel copies where it can; where it cannot copy
// between the two files the data goes through memory, and where the copy
// itself fails, so does copyFrom.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "format/data_file.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace qz::store {
namespace {

// What the injected kernel copy does: copies up to `copiesFirst` bytes for
// real, then fails with `thenError` (0: returns 0, copying nothing).
std::size_t copiesFirst = 0;
int thenError = 0;
long injectedCopy(int in, std::int64_t* inOffset, int out, std::int64_t* outOffset,
                  std::size_t length) {
    if (copiesFirst > 0) {
        const std::size_t n = std::min(length, copiesFirst);
        copiesFirst -= n;
        return ::copy_file_range(in, reinterpret_cast<loff_t*>(inOffset), out,
                                 reinterpret_cast<loff_t*>(outOffset), n, 0);
    }
    if (thenError == 0) return 0;
    errno = thenError;
    return -1;
}

struct CopyCase {
    const char* what;
    std::size_t copiesFirst;
    int thenError;
    bool copied;
};

TEST(DataFileCopy, FallsBackThroughMemoryOnlyWhereTheKernelCannotCopy) {
    const CopyCase cases[] = {
        {"the kernel copies it all", SIZE_MAX, 0, true},
        {"another file system (EXDEV)", 0, EXDEV, true},
        {"no such call (ENOSYS)", 0, ENOSYS, true},
        {"not supported here (EOPNOTSUPP)", 0, EOPNOTSUPP, true},
        {"copies nothing (returns 0)", 0, 0, true},
        {"stops part-way, then EXDEV", (1 << 20) + 3, EXDEV, true},
        {"stops part-way, then returns 0", 4097, 0, true},
        {"an I/O error is the copy's own", 0, EIO, false},
        {"a full disk is the copy's own", (1 << 20), ENOSPC, false},
    };
    test::TempDir dir;
    const test::Bytes data = test::randomBytes(3 << 20, 9);
    auto source = DataFile::open(dir / "source", DataFile::Mode::ReadWrite);
    ASSERT_TRUE(source.ok());
    ASSERT_TRUE(source->writeAt(0, data));
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = DataFile::open(dir / "out", DataFile::Mode::ReadWrite);
        ASSERT_TRUE(out.ok());
        ASSERT_TRUE(out->truncate(0));
        ASSERT_TRUE(out->writeAt(0, test::asBytes("head")));
        copiesFirst = c.copiesFirst;
        thenError = c.thenError;
        const KernelCopy before = replaceKernelCopy(&injectedCopy);
        // From an odd place in the source to just after what is there.
        const bool ok = out->copyFrom(*source, 5, data.size() - 5, 4);
        replaceKernelCopy(before);
        EXPECT_EQ(ok, c.copied);
        if (!c.copied) continue;
        test::Bytes back(data.size() - 1);
        ASSERT_TRUE(out->readAt(0, back));
        EXPECT_EQ(out->size(), back.size());
        EXPECT_TRUE(std::equal(back.begin() + 4, back.end(), data.begin() + 5));
        EXPECT_EQ(std::string(back.begin(), back.begin() + 4), "head");
    }
}

// A source shorter than the range asked for is no copy, whichever way.
TEST(DataFileCopy, AShortSourceFails) {
    test::TempDir dir;
    auto source = DataFile::open(dir / "source", DataFile::Mode::ReadWrite);
    auto out = DataFile::open(dir / "out", DataFile::Mode::ReadWrite);
    ASSERT_TRUE(source.ok() && out.ok());
    ASSERT_TRUE(source->writeAt(0, test::textBytes(1000)));
    EXPECT_FALSE(out->copyFrom(*source, 10, 1000, 0));
    EXPECT_TRUE(out->copyFrom(*source, 10, 990, 0));
}

}  // namespace
}  // namespace qz::store
