// Network texts as every output shows them, and the CSV field every export writes.
#include "quorvex/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quorvex::shownText;

struct ShownCase {
    std::string bytes;
    std::string shown;
};

class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, NoControlReachesTheOutputAndCharactersStay) {
    const std::string shown = shownText(GetParam().bytes);
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_TRUE(quorvex::isValidUtf8(shown));
    EXPECT_EQ(shownText(shown), shown) << "showing a shown text again changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Shown,
    ::testing::Values(ShownCase{"QVL0000001", "QVL0000001"}, ShownCase{"", ""},
                      ShownCase{"\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H"},                  // clears a terminal
                      ShownCase{std::string("a\0b", 3), "a\\x00b"},                   // a zero byte
                      ShownCase{"\a\b\t\n\r\x7F", "\\x07\\x08\\x09\\x0A\\x0D\\x7F"},  // BEL, CR, LF, DEL
                      ShownCase{"\x9B"
                                "2J",
                                "\\x9B2J"},                 // raw 8-bit CSI
                      ShownCase{"\x80\x9F", "\\x80\\x9F"},  // raw C1 bounds
                      ShownCase{"\xC2\x9B"
                                "2J",
                                "\\u009B2J"},                           // CSI as UTF-8
                      ShownCase{"\xC2\x80\xC2\x9F", "\\u0080\\u009F"},  // C1 bounds as UTF-8
                      ShownCase{"\xC2\x9D"
                                "52;c;aGk=\xC2\x9C",
                                "\\u009D52;c;aGk=\\u009C"},  // OSC 52
                      ShownCase{"\x1B]52;c;aGk=\a", "\\x1B]52;c;aGk=\\x07"},
                      ShownCase{"\xE2\x80\xAE"
                                "cba\xE2\x81\xA9",
                                "\\u202Ecba\\u2069"},  // bidi
                      ShownCase{"a\xE2\x80\xA8"
                                "b",
                                "a\\u2028b"},  // line separator
                      ShownCase{"\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA",
                                "\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA"},
                      ShownCase{"caf\xC3\xA9", "caf\xC3\xA9"},
                      ShownCase{"\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8"},      // four bytes
                      ShownCase{"\xB4\xF2\xD3\xA1", "\\xB4\\xF2\\xD3\\xA1"},  // GBK is not UTF-8
                      ShownCase{"\xC0\xAF", "\\xC0\\xAF"},                    // overlong "/"
                      ShownCase{"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
                      ShownCase{"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
                      ShownCase{"\xE6\x89", "\\xE6\\x89"},                    // cut short
                      ShownCase{"\xFF\xFE", "\\xFF\\xFE"}));

TEST(Shown, LongTextsAreCutAtACharacterWithAMark) {
    const struct {
        std::string bytes;
        std::size_t limit;
        std::string shown;
    } cases[] = {
        {std::string(1024, 'A'), quorvex::kShownTextLimit,
         std::string(quorvex::kShownTextLimit, 'A') + "..."},
        {std::string(160, 'A'), 160, std::string(160, 'A')},  // exactly the limit: whole
        {"abcdef", 4, "abcd..."},
        {"ab\x1B"
         "cd",
         4, "ab..."},                                          // an escape is never split
        {"a\xE6\x89\x93\xE5\x8D\xB0", 5, "a\xE6\x89\x93..."},  // nor a character
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownText(c.bytes, c.limit), c.shown) << c.bytes.size();
    const std::string hostile(1024, '\x9B');
    EXPECT_LE(shownText(hostile).size(), quorvex::kShownTextLimit + quorvex::kCutMark.size());
}

TEST(Shown, DeviceTextsKeepGbkCharactersAndEscapeEverythingElse) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"\xB4\xF2\xD3\xA1QV01", "\xB4\xF2\xD3\xA1QV01"},          // GBK stays for the GBK decoder
        {"\xE6\x89\x93\xE5\x8D\xB0", "\xE6\x89\x93\xE5\x8D\xB0"},  // so does UTF-8
        {"\xB4\xF2\x1B[2J", "\xB4\xF2\\x1B[2J"},
        {"\xB4\xF2\x9B"
         "2J",
         "\xB4\xF2\\x9B2J"},                         // a lone lead byte
        {"\x81\x40\x80\xFF", "\x81\x40\\x80\\xFF"},  // no GBK character at all
        {"\xC2\x9B"
         "2J",
         "\\u009B2J"},                     // valid UTF-8: its rules
        {"\xFF\xC2\x9B", "\\xFF\\u009B"},  // what is left reads as UTF-8: then its rules too
    };
    for (const auto& c : cases)
        EXPECT_EQ(quorvex::shownDeviceText(c.bytes), c.shown) << c.bytes;
}

TEST(Shown, ValidUtf8) {
    EXPECT_TRUE(quorvex::isValidUtf8(""));
    EXPECT_TRUE(quorvex::isValidUtf8("\xE8\xAE\xBE\xE7\xBD\xAE"));
    EXPECT_FALSE(quorvex::isValidUtf8("\xC9\xE8\xD6\xC3"));
    EXPECT_FALSE(quorvex::isValidUtf8("\xE8\xAE"));
}

TEST(Csv, FormulaStartsAreKeptAsTextAndFieldsQuotedAsRfc4180Asks) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"QVL0000001", "QVL0000001"},
        {"=1+2", "'=1+2"},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-5", "'-5"},
        {"a\nb", "\"a\nb\""},
        {"=x,y", "\"'=x,y\""},
        {"@SUM(1)", "'@SUM(1)"},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a=1", "a=1"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=1,\"2\"", "\"'=1,\"\"2\"\"\""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quorvex::csvField(c.text), c.field) << c.text;
}

}  // namespace
