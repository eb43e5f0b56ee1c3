#include <gtest/gtest.h>

#include <string>

#include "model/ParameterKinds.h"
#include "params/GraphBuffer.h"
#include "params/PObjectDisplays.h"
#include "params/PString.h"

namespace velorin {

namespace {

std::string jsonOf(Parameter& p)
{
    static char buffer[kJsonReplyCapacity];
    buffer[0] = 0;
    JsonReply reply{buffer};
    p.writeJson(reply);
    return buffer;
}

}  // namespace

TEST(PString, InitialTextKeepsWholeCharacters)
{
    PString five(nullptr, ~0ull, 1, 4, "abcde", "Key", nullptr, nullptr, "Name", "%s");
    EXPECT_STREQ(five.text(), "abcd");
    EXPECT_EQ(five.kind, TYPE_STRING);
    // Two letters and a two-byte letter: the letter would reach the limit.
    PString utf8(nullptr, ~0ull, 2, 3, "ab\xC3\xA9", "Key", nullptr, nullptr, "Name", "%s");
    EXPECT_STREQ(utf8.text(), "ab");
    PString fits(nullptr, ~0ull, 3, 4, "ab\xC3\xA9", "Key", nullptr, nullptr, "Name", "%s");
    EXPECT_STREQ(fits.text(), "ab\xC3\xA9");
    EXPECT_STREQ(fits.defaultValue(), "ab\xC3\xA9");
}

TEST(PString, SetTextEmptiesDependents)
{
    PString station(nullptr, ~0ull, 1, 16, "Radio", "Station", nullptr, nullptr, "Station", "%s");
    PString derived(nullptr, ~0ull, 2, 16, "derived", "Derived", nullptr, nullptr, "Derived", "%s");
    station.addDependent(&derived);
    EXPECT_FALSE(station.setText("Radio"));  // unchanged
    EXPECT_STREQ(derived.text(), "derived");
    EXPECT_TRUE(station.setText("Radio One"));
    EXPECT_STREQ(station.text(), "Radio One");
    EXPECT_STREQ(derived.text(), "");
    EXPECT_EQ(station.state, 1);
    EXPECT_EQ(station.refreshCounter, 10);
    EXPECT_EQ(station.lastChangeKind, kChangeKindValueSet);
    EXPECT_EQ(station.valueChanged[kSummaryIndex], 1);
    EXPECT_TRUE(station.setText(""));
    EXPECT_EQ(station.refreshCounter, 0);

    // An entry that cannot be changed keeps its text.
    station.changeable = 0;
    EXPECT_FALSE(station.setText("Other"));
    EXPECT_STREQ(station.text(), "");
}

TEST(PString, JsonValue)
{
    PString s(nullptr, ~0ull, 1, 32, "say \"hi\"", "Key", nullptr, nullptr, "Caption", "%s");
    const std::string json = jsonOf(s);
    EXPECT_NE(json.find(", \"value\": \"say \\\"hi\\\"\", \"type\": \"string\""), std::string::npos) << json;
    s.hidden = 1;
    EXPECT_NE(jsonOf(s).find(", \"value\": \"\", \"type\": \"string\""), std::string::npos);
}

TEST(GraphBuffer, GrowsAndStopsAtTheLimit)
{
    EXPECT_EQ(GraphBuffer::grownSize(1000), 33768);
    EXPECT_EQ(GraphBuffer::grownSize(262152), 262152 + 32769);
    EXPECT_EQ(GraphBuffer::grownSize(8000000), 7680000);
    GraphBuffer g;
    ASSERT_TRUE(g.reserve(1000, false));
    EXPECT_EQ(g.sampleCapacity, 33768);
    EXPECT_EQ(g.columns, nullptr);
    float* first = g.samples;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    EXPECT_EQ(first[33767], 0.0f);
    ASSERT_TRUE(g.reserve(500, true));  // big enough: kept
    EXPECT_EQ(g.samples, first);
    EXPECT_EQ(g.columnCapacity, 33268);
    EXPECT_EQ(g.useCount, 2);
}

TEST(ObjectDisplays, Kinds)
{
    PRds rds(nullptr, ~0ull, 1, nullptr, 3);
    PRf rf(nullptr, ~0ull, 2, nullptr);
    PSpectrum spectrum(nullptr, ~0ull, 3, nullptr, 7);
    EXPECT_EQ(rds.kind, TYPE_RDS);
    EXPECT_EQ(rds.lastStatus, -1);
    EXPECT_EQ(rf.kind, TYPE_RF);
    EXPECT_EQ(rf.viewCounters[0], -1);
    EXPECT_EQ(rf.viewCounters[1], 0);
    EXPECT_EQ(spectrum.kind, TYPE_SPECTRUM);
    EXPECT_EQ(spectrum.half, 7);
    EXPECT_STREQ(spectrum.captionText, "");
}

}  // namespace velorin
