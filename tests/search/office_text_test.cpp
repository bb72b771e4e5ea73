// The text of Office Open XML files: a small file that inflates to far more
// XML than any real document is read only up to its budget.
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "search/page_text.h"

namespace qz::search {
namespace {

// A zip of (name, content) parts, deflated, made with libzip in memory.
std::vector<std::uint8_t> zipOf(const std::vector<std::pair<std::string, std::string>>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    EXPECT_TRUE(z);
    for (const auto& [name, content] : parts) {
        zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
        EXPECT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    zip_stat_t st;
    zip_source_stat(out, &st);
    std::vector<std::uint8_t> bytes(st.size);
    zip_source_open(out);
    zip_source_read(out, bytes.data(), st.size);
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

std::string slide(char c, std::size_t n) {
    return "<p:sld><a:p><a:r><a:t>" + std::string(n, c) + "</a:t></a:r></a:p></p:sld>";
}

TEST(OfficeText, XmlIsReadUpToTheBudgetInPartOrder) {
    constexpr std::size_t kPart = 256u << 10;
    const std::string parts[] = {slide('a', kPart), slide('b', kPart), slide('c', kPart)};
    // Stored in another order than the slides': slide1 is read first.
    const auto pptx = zipOf({{"ppt/slides/slide3.xml", parts[2]},
                             {"ppt/slides/slide1.xml", parts[0]},
                             {"ppt/slides/slide2.xml", parts[1]}});
    ASSERT_LT(pptx.size(), 16u << 10);  // inflates fifty-fold

    const std::size_t whole = parts[0].size();  // 22 bytes of tags before the letters
    const struct {
        std::size_t budget;
        std::size_t a, b, c;  // letters of each slide in the text
    } cases[] = {
        {kMostOfficeXml, kPart, kPart, kPart},
        {3 * whole, kPart, kPart, kPart},
        {3 * kPart, kPart, kPart, 3 * kPart - 2 * whole - 22},  // the text up to the cut
        {2 * kPart + kPart / 2, kPart, kPart, kPart / 2 - 2 * (whole - kPart) - 22},
        {whole, kPart, 0, 0},
        {100, 100 - 22, 0, 0},
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto text = officeXmlText(pptx, c.budget);
        ASSERT_TRUE(text) << c.budget;
        EXPECT_LE(text->size(), c.budget + 3) << c.budget;  // and a line break per part
        EXPECT_EQ(static_cast<std::size_t>(std::count(text->begin(), text->end(), 'a')), c.a)
            << c.budget;
        EXPECT_EQ(static_cast<std::size_t>(std::count(text->begin(), text->end(), 'b')), c.b)
            << c.budget;
        EXPECT_EQ(static_cast<std::size_t>(std::count(text->begin(), text->end(), 'c')), c.c)
            << c.budget;
    }
}

}  // namespace
}  // namespace qz::search
