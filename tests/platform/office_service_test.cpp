// The LibreOffice kept running for the session: a document converted by it,
// the same content later taken from the cache (also by a new service, as in
// a later session), a Page that must not be kept never is, a broken
// document fails without leaving a PDF, and a stop ends a conversion.
#include "platform/office_service.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/document_converter.h"
#include "support/temp_dir.h"

using namespace qz;
namespace fs = std::filesystem;

namespace {

std::string head(const fs::path& p, std::size_t n) {
    std::ifstream in(p, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

std::size_t filesIn(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
}

}  // namespace

TEST(OfficeService, ConvertsWarmKeepsByContentAndFailsCleanly) {
    if (!platform::officeConverterAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
    test::TempDir dir;
    const fs::path work = dir / "work", cache = dir / "cache";
    const fs::path doc = fs::path(QZ_SAMPLES_DIR) / "文档.docx";
    std::atomic<bool> stop{false};
    {
        platform::OfficeService service(work, cache);
        service.warmUp();
        ASSERT_TRUE(service.convert(doc, dir / "a.pdf", stop, true).ok());
        EXPECT_EQ(head(dir / "a.pdf", 5), "%PDF-");
        EXPECT_TRUE(service.warm()) << "converted by the running LibreOffice";
        EXPECT_EQ(filesIn(cache), 1u);

        // Not to be kept (a protected Book's Page): converted, not cached.
        fs::copy_file(doc, dir / "other.docx");
        std::ofstream(dir / "other.docx", std::ios::app | std::ios::binary) << "";
        const fs::path xlsx = fs::path(QZ_SAMPLES_DIR) / "表格.xlsx";
        ASSERT_TRUE(service.convert(xlsx, dir / "b.pdf", stop, false).ok());
        EXPECT_EQ(head(dir / "b.pdf", 5), "%PDF-");
        EXPECT_EQ(filesIn(cache), 1u);

        // Not a document: an error, no PDF, and the service still serves.
        std::ofstream(dir / "broken.docx", std::ios::binary) << "PK\x03\x04 not really a zip";
        EXPECT_FALSE(service.convert(dir / "broken.docx", dir / "c.pdf", stop, true).ok());
        EXPECT_FALSE(fs::exists(dir / "c.pdf"));
        ASSERT_TRUE(service.convert(xlsx, dir / "d.pdf", stop, false).ok());

        // Stopped before it began: nothing converted.
        std::atomic<bool> stopped{true};
        EXPECT_FALSE(service.convert(xlsx, dir / "e.pdf", stopped, false).ok());
        EXPECT_FALSE(fs::exists(dir / "e.pdf"));
    }
    // A later session: the same content comes from the cache, without
    // LibreOffice.
    platform::OfficeService later(work, cache);
    const fs::path copy = dir / "same content.docx";
    fs::copy_file(doc, copy);
    ASSERT_TRUE(later.convert(copy, dir / "f.pdf", stop, true).ok());
    EXPECT_FALSE(later.warm());
    EXPECT_EQ(head(dir / "f.pdf", 5), "%PDF-");
}
