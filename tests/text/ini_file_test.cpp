/*
 * Checks the profile reader and writer on GBK bytes. IniFile::parse builds an in-memory document;
 * readString and readInt look up a section and key without regard to case; setValue edits the
 * document in place; serialize writes it back with CRLF line ends. The free functions
 * iniReadString, iniWriteString, iniWriteInt and iniReadInt work directly on a file path, and
 * parseIniInt is tested on its own.
 */
#include "text/ini_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qz::text {
namespace {

// GBK: section "音乐", key "路径", value "D:\音乐"
const std::string kSection = "\xD2\xF4\xC0\xD6";
const std::string kKey = "\xC2\xB7\xBE\xB6";
const std::string kValue = "D:\\\xD2\xF4\xC0\xD6";

// Only the first section of a name counts: "[file]" repeats "[File]" ignoring case, and its
// openqzdfile never wins. Unquoted values lose their surrounding spaces, while quoted ones lose
// only the quotes. A line without "=" yields the default.
TEST(IniFile, ReadsWithProfileSemantics) {
    IniFile ini = IniFile::parse(
        "; comment\r\n"
        "[File]\r\n"
        "  OpenQzdFile = C:\\a.qzd  \r\n"
        "quoted=\" padded \"\r\n"
        "novalue\r\n"
        "[file]\r\n"
        "openqzdfile=second section is ignored\r\n"
        "[" +
        kSection + "]\n" + kKey + "=" + kValue +
        "\n"
        "[Form7]\r\ntop=12\r\nleft=$1F\r\nwidth=abc\r\nheight=-3\r\n");
    const struct {
        std::string section, key, expected;
    } cases[] = {
        {"file", "openqzdfile", "C:\\a.qzd"},
        {"FILE", "OPENQZDFILE", "C:\\a.qzd"},
        {"file", "quoted", " padded "},
        {"file", "novalue", "<def>"},
        {"file", "missing", "<def>"},
        {"nosection", "x", "<def>"},
        {kSection, kKey, kValue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "<def>"), c.expected) << c.section << c.key;

    EXPECT_EQ(ini.readInt("form7", "top", 0), 12);
    // The "$" prefix reads hex, so $1F gives 31. Text that is no number, like "abc", yields the
    // given default 77 rather than 0.
    EXPECT_EQ(ini.readInt("form7", "left", 0), 31);
    EXPECT_EQ(ini.readInt("form7", "width", 77), 77);
    EXPECT_EQ(ini.readInt("form7", "height", 0), -3);
    EXPECT_EQ(ini.readInt("form7", "none", 5), 5);
}

TEST(IniFile, WritingKeepsEveryOtherLine) {
    const std::string original =
        "; keep me\r\n"
        "[a]\r\n"
        "x=1\r\n"
        "\r\n"
        "[b]\r\n"
        "y=2\r\n";
    IniFile ini = IniFile::parse(original);
    ini.setValue("A", "X", "10");  // replaced in place
    ini.setValue("a", "z", "3");   // added to its section, above the blank line
    ini.setValue("c", "w", "4");   // new section at the end
    // The matched line takes the key as spelled in the call, so x=1 becomes X=10. A new key goes
    // after the section's last key, before its blank line, and a new section follows everything
    // else.
    EXPECT_EQ(ini.serialize(),
              "; keep me\r\n"
              "[a]\r\n"
              "X=10\r\n"
              "z=3\r\n"
              "\r\n"
              "[b]\r\n"
              "y=2\r\n"
              "[c]\r\n"
              "w=4\r\n");
}

TEST(IniFile, AValueCannotForgeFurtherKeys) {
    IniFile ini;
    // The value is cut at its first line break, so the text after it can start neither section s2
    // nor the key evil.
    ini.setValue("s", "k", "v\r\n[s2]\r\nevil=1");
    EXPECT_EQ(ini.readString("s", "k", ""), "v");
    EXPECT_FALSE(ini.hasSection("s2"));
}

TEST(IniFile, FileRoundTripWithChineseKeysAndValues) {
    test::TempDir dir;
    auto file = dir / "sub" / "qzdinipz.ini";  // the folder is created
    EXPECT_EQ(iniReadString(file, kSection, kKey, "none"), "none");
    EXPECT_TRUE(iniWriteString(file, kSection, kKey, kValue));
    EXPECT_TRUE(iniWriteInt(file, "saopfile", "saopnum", 30));
    EXPECT_EQ(iniReadString(file, kSection, kKey, ""), kValue);
    EXPECT_EQ(iniReadInt(file, "SAOPFILE", "saopnum", 0), 30);
    // The file holds just the two sections in the order written, with CRLF ends. The lookup under
    // SAOPFILE found the section written as saopfile.
    EXPECT_EQ(test::readFile(file),
              "[" + kSection + "]\r\n" + kKey + "=" + kValue + "\r\n[saopfile]\r\nsaopnum=30\r\n");
}

TEST(IniFile, ParseIntForms) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},           {" 42 ", 42},          {"-7", -7},
        {"$ff", 255},       {"0x10", 16},          {"$FFFFFFFF", -1},
        {"", std::nullopt}, {"12a", std::nullopt}, {"99999999999", std::nullopt},
    };
    // Surrounding spaces are allowed, and both "$" and "0x" mark hex. A 32-bit hex form wraps into
    // the signed range, so $FFFFFFFF is -1. Empty text, trailing letters or a decimal beyond int32
    // give nullopt.
    for (const auto& c : cases) EXPECT_EQ(parseIniInt(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace qz::text
