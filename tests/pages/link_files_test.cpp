#include "pages/link_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qz::pages {
namespace {

namespace fs = std::filesystem;

TEST(LinkFiles, ParametersAsArguments) {
    const struct {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  -a  b ", {"-a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x;rm -rf ~ `y` $(z)", {"x;rm", "-rf", "~", "`y`", "$(z)"}},  // no shell: plain words
        {"\"\"", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(linkParameters(c.text), c.args) << c.text;
}

TEST(LinkFiles, ThePlacesInTheirOrder) {
    test::TempDir dir;
    const LinkPlaces at{dir / "book", dir / "program", dir / "import", dir / "work"};
    for (const char* f :
         {"book/Data/Sub/A.DOC", "program/name.pdf", "program/data/only.txt", "import/imported.rtf",
          "book/beside.txt", "program/moved/w.htm", "both/x.txt", "book/x.txt"}) {
        fs::create_directories((dir / f).parent_path());
        test::writeFile(dir / f, "x");
    }
    const struct {
        std::string target;
        std::optional<fs::path> found;
    } cases[] = {
        {"data\\sub\\a.doc", dir / "book/Data/Sub/A.DOC"},       // Book folder + path, any case
        {"c:\\docs\\name.pdf", dir / "program/name.pdf"},        // program folder + file name
        {"only.txt", dir / "program/data/only.txt"},             // program folder + sub-folder
        {"d:\\x\\imported.rtf", dir / "import/imported.rtf"},    // the import folder
        {"q:\\elsewhere\\beside.txt", dir / "book/beside.txt"},  // Book folder + file name
        {(dir / "work" / "moved" / "w.htm").string(), dir / "program/moved/w.htm"},
        {(dir / "both/x.txt").string(), dir / "both/x.txt"},  // as written comes first
        {"my%20file.txt", std::nullopt},
        {"http://www.example.org/a.htm", std::nullopt},  // a web address is no file
    };
    for (const auto& c : cases) EXPECT_EQ(getexistsfile(c.target, "data", at), c.found) << c.target;
    EXPECT_TRUE(isWebAddress("https://x.org"));
    EXPECT_FALSE(isWebAddress("data/a.htm"));
}

// A "…/folder" link opens a folder below the Book or the program folder, or
// one named in full; a name climbing out of them finds nothing.
TEST(LinkFiles, LinkedFolders) {
    test::TempDir dir;
    for (const char* f : {"book/Docs/Manuals", "program/tools", "outside"})
        fs::create_directories(dir / f);
    test::writeFile(dir / "book/plain.txt", "x");
    const LinkPlaces at{dir / "book", dir / "program", {}, {}};
    const struct {
        std::string target;
        std::optional<fs::path> found;
    } cases[] = {
        {"docs\\manuals", dir / "book/Docs/Manuals"},
        {"tools", dir / "program/tools"},
        {(dir / "outside").string(), dir / "outside"},
        {"../outside", std::nullopt},
        {"docs/../../outside", std::nullopt},
        {"plain.txt", std::nullopt},  // a file is no folder
        {"http://example.org/x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(linkedFolder(c.target, at), c.found) << c.target;
}

}  // namespace
}  // namespace qz::pages
