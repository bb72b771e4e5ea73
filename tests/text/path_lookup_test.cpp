/*
 * Checks resolveNoCase, which finds an existing file under a base folder from a path written in
 * any letter case and returns it with the spelling found on disk.
 */
#include "text/path_lookup.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// A "." part is skipped, but a ".." part fails the lookup even when it would land back in the same
// folder.
TEST(PathLookup, NamesFromWindowsFoundWhateverTheirCase) {
    test::TempDir dir;
    fs::create_directories(dir / "Data" / "Sub");
    test::writeFile(dir.path() / "Data" / "Sub" / "Report.PDF", "x");
    const struct {
        const char* relative;
        bool found;
    } cases[] = {
        {"data/sub/report.pdf", true},   {"DATA/SUB/REPORT.PDF", true},
        {"./Data/Sub/Report.PDF", true}, {"data/../Data/Sub/Report.PDF", false},  // no climbing
        {"data/sub/missing.pdf", false},
    };
    for (const auto& c : cases) {
        auto r = resolveNoCase(dir.path(), c.relative);
        EXPECT_EQ(r.has_value(), c.found) << c.relative;
        if (r) {
            EXPECT_EQ(*r, dir.path() / "Data" / "Sub" / "Report.PDF") << c.relative;
        }
    }
    // An absolute path is looked up from its root.
    const auto absolute = (dir.path() / "data" / "sub" / "report.pdf").string();
    // An absolute path ignores the base "/elsewhere" and is matched from its root, so its
    // lower-case parts still find Data/Sub/Report.PDF.
    EXPECT_TRUE(resolveNoCase("/elsewhere", absolute).has_value());
}

}  // namespace
}  // namespace qz
