// Texts of files as messages show them: printable ASCII and well-formed
// UTF-8 as they are, everything a terminal could take as a control escaped.
#include <gtest/gtest.h>

#include <string>

#include "settings/PrintableText.h"

namespace velorin {

TEST(PrintableText, EscapesControlsAndMalformedUtf8)
{
    using namespace std::string_literals;
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"Plain key (dB) 1", "Plain key (dB) 1"},
        {"back\\slash", "back\\\\slash"},
        {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
        {"tab\tnul\0end\x7f"s, "tab\\x09nul\\x00end\\x7F"},
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"},  // C1 control (CSI) in UTF-8
        {"\x9b"
         "2J",
         "\\x9B2J"},                                   // the same as a lone byte
        {"\xc0\x80", "\\xC0\\x80"},                    // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {"cut \xe2\x82", "cut \\xE2\\x82"},            // a character cut by the end
        {"\xc2\xa0\xe2\x82\xac \xf0\x9f\x8e\xb5",
         "\xc2\xa0\xe2\x82\xac \xf0\x9f\x8e\xb5"},  // NBSP, euro, note
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printableText(c.text), c.shown);
    }
    EXPECT_EQ(printableText(std::string(250, 'k')), std::string(200, 'k') + "...");
    EXPECT_EQ(printableText("abc\x01", 3), "abc...");
}

}  // namespace velorin
