#include <gtest/gtest.h>

#include <string>

#include "TestTree.h"
#include "params/GuiStream.h"
#include "params/JsonText.h"
#include "params/PBool.h"
#include "params/PDisplayText.h"
#include "params/PEnum.h"
#include "params/PInt.h"

namespace velorin {

namespace {

struct Reply {
    char buffer[kJsonReplyCapacity] = {};
    JsonReply reply{buffer, kJsonReplyCapacity, 0};
    std::string text() const { return buffer; }
};

}  // namespace

TEST(JsonText, AppendBoundedCutsAtTheCapacity)
{
    char buf[8] = "ab";
    EXPECT_EQ(appendBounded(buf, "cd", sizeof buf), 4u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(appendBounded(buf, "efghij", sizeof buf), 7u);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(appendBounded(buf, "x", sizeof buf), 7u);
    EXPECT_EQ(appendBounded(buf, nullptr, sizeof buf), 7u);
    EXPECT_EQ(appendBounded(buf, "x", 0), 0u);
}

TEST(JsonText, EscapesQuotesBackslashesAndControlCharacters)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\path", "C:\\\\path"},
        {"line\nnext\r\t", "line\\nnext\\r\\t"},
        {"\x01\x1f", "\\u0001\\u001f"},
        {"\b\f", "\\b\\f"},
        {"caf\xc3\xa9 \xc2\xb5s", "caf\xc3\xa9 \xc2\xb5s"},  // UTF-8 passes through
        {"</script>", "</script>"},
    };
    for (auto c : cases) {
        char buf[64] = "";
        appendJsonEscaped(buf, c.in, sizeof buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(JsonText, EscapesAreNeverSplitAtTheCapacity)
{
    char buf[6] = "abc";
    // Room for two more characters: the six-character escape does not fit.
    EXPECT_EQ(appendJsonEscaped(buf, "x\x01y", sizeof buf), 4u);
    EXPECT_STREQ(buf, "abcx");
    char small[5] = "abc";
    EXPECT_EQ(appendJsonEscaped(small, "\"", sizeof small), 3u);
    EXPECT_STREQ(small, "abc");
}

TEST(JsonText, BooleanValueTextFragment)
{
    TestTree tree;
    PBool b(&tree, kMask, 1, false, PBool::STYLE_CHECK, "On", nullptr, nullptr, "On", false);
    Reply r;
    jsonValueTextBool(b, r.reply);
    EXPECT_EQ(r.text(), ", \"value_text\": \"NO\"");
    b.setValue(true);
    Reply all;
    b.writeJson(all.reply);
    EXPECT_EQ(all.text(), ", \"value_text\": \"YES\", \"value\": \"YES\", \"type\": \"bool\"");
}

TEST(JsonText, IntegerFragment)
{
    TestTree tree;
    PInt p(&tree, kMask, 1, TYPE_INT, 0, 100, 1, 12, "Lvl", nullptr, nullptr, "Level", "%d %%");
    Reply r;
    p.writeJson(r.reply);
    EXPECT_EQ(r.text(), ", \"value_text\": \"12 %\", \"value\": \"12\", \"type\": \"int\"");
}

TEST(JsonText, ClientTextsAreEscapedInEveryWriter)
{
    TestTree tree;
    // A client's unknown key comes back in the unknown display text and as the
    // settings text.
    OwnedOptionItem items[] = {{0, "off", "Off"}, {1, "on", "On \"fast\""}};
    ItemArrayList<OwnedOptionItem> list(items, 2);
    PEnum e(&tree, kMask, 1, &list, true, 1.0f, 0, "Mode", nullptr, nullptr, "Mode", 0);
    e.translateCaptions();
    e.recomputeViewFlags();
    e.setFromClientText(0, "x\"}, \"injected\": {\"a\\");
    Reply r;
    e.writeJson(r.reply);
    EXPECT_EQ(r.text(), ", \"value_text\": \"x\\\"}, \\\"injected\\\": {\\\"a\\\\ (not detected)\", "
                        "\"value\": \"x\\\"}, \\\"injected\\\": {\\\"a\\\\\", \"type\": \"enum\"");

    e.setFromClientText(0, "on");
    Reply r2;
    jsonValueTextEnum(e, r2.reply);
    EXPECT_EQ(r2.text(), ", \"value_text\": \"On \\\"fast\\\"\"");

    PDisplayText t(&tree, kMask, 2, TYPE_DISPLAYTEXT, 64, "a\nb\"c", "%s", "");
    Reply r3;
    t.writeJson(r3.reply);
    EXPECT_EQ(r3.text(), ", \"value_text\": \"a\\nb\\\"c\", \"value\": \"a\\nb\\\"c\", \"type\": \"string\"");
}

TEST(JsonText, ReplyIsCutAtItsCapacity)
{
    TestTree tree;
    PDisplayText t(&tree, kMask, 2, TYPE_DISPLAYTEXT, 64, "abcdefgh", "%s", "");
    char buf[24] = "";
    JsonReply reply{buf, sizeof buf, 0};
    jsonValueTextText(t, reply);
    EXPECT_EQ(std::string(buf), ", \"value_text\": \"abcdef");
}

TEST(GuiStreamText, WordsAreBigEndianPairs)
{
    uint16_t words[8] = {};
    GuiStream s;
    s.words = words;
    s.capacity = 8;
    s.writeText("abcde");
    ASSERT_EQ(s.index, 4u);
    EXPECT_EQ(words[0], 5);
    EXPECT_EQ(words[1], 0x6162);
    EXPECT_EQ(words[2], 0x6364);
    EXPECT_EQ(words[3], 0x6500);
    s.writeInt32(-2);
    EXPECT_EQ(words[4], 0xFFFE);
    EXPECT_EQ(words[5], 0xFFFF);
    // Past the capacity nothing is written, the index still counts.
    s.writeText("abcd");
    EXPECT_EQ(s.index, 9u);
    EXPECT_EQ(words[6], 4);
    EXPECT_EQ(words[7], 0x6162);
}

}  // namespace velorin
