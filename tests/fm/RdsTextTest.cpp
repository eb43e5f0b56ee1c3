// RDS texts: the templates (screens, durations, scrolling, clock fields,
// RadioText Plus links), the character conversion from the input encodings,
// and junk that must never break the parser.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RdsEncoderRig.h"
#include "fm/RdsCharset.h"
#include "fm/RdsDefaultTexts.h"
#include "fm/RdsTextTemplate.h"

namespace velorin {

using namespace rdstest;

namespace {

std::string hhmmss(int64_t ms, int32_t offsetHalfHours, char separator)
{
    const int64_t s = ms / 1000 + 1800 * offsetHalfHours;
    const int64_t t = s % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%2d%c%02d:%02d", static_cast<int>(t / 3600), separator,
                  static_cast<int>(t / 60 % 60), static_cast<int>(t % 60));
    return text;
}

std::vector<std::string> renderAll(const RdsTextList& list, const RdsLocalTime& time, int32_t width)
{
    std::vector<std::string> out;
    for (const RdsTextEntry& e : list.entries) {
        uint8_t buffer[kRdsMaxRendered];
        const int32_t n = renderRdsEntry(list, e, time, buffer, e.scroll ? kRdsMaxRendered : width);
        out.emplace_back(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

// The default PS at 12:34:56 local time: the name for 2 s, the web address
// scrolled (1.5 s, then two transmissions per position, 1.5 s at the end),
// then three 1 s clock screens; every screen holds its length within one
// group.
TEST(RdsText, DefaultPsTemplateAtAFixedTime)
{
    const int64_t origin = (k20250101 + 11 * 3600 + 34 * 60 + 56) * 1000;
    EncoderRig rig(origin, 2);
    rig.encoder->setTextTemplate(kRdsTextPs, kRdsDefaultPsTemplate);
    rig.settle();
    rig.pull(static_cast<int64_t>(40 * kRdsBitsPerSecond));
    const Receiver r = rig.receive();
    std::vector<std::string> expected = {"VELORIN "};
    const std::string address = "WWW.VELORIN.EXAMPLE";
    for (size_t p = 0; p + 8 <= address.size(); ++p) expected.push_back(address.substr(p, 8));
    ASSERT_GE(r.psScreens.size(), expected.size() + 4);
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(r.psScreens[k].text, expected[k]) << k;
    // The clock screens show the time at which they come up.
    const char separators[3] = {':', '.', ':'};
    for (size_t k = 0; k < 3; ++k) {
        const PsScreen& s = r.psScreens[expected.size() + k];
        EXPECT_EQ(s.text, hhmmss(msAtBit(origin, s.startBit), 2, separators[k])) << k;
    }
    EXPECT_EQ(r.psScreens[expected.size() + 3].text, "VELORIN ");
    EXPECT_EQ(r.psScreens[expected.size()].text.substr(0, 5), "12:35");

    // Durations: seconds as bits, transmissions as four 0A groups each (all
    // groups are 0A here), within one group.
    std::vector<int64_t> duration = {2375, 1781};
    for (int p = 2; p <= 11; ++p) duration.push_back(2 * 4 * 104);
    duration.push_back(1781);
    for (int k = 0; k < 3; ++k) duration.push_back(1188);
    for (size_t k = 0; k < duration.size(); ++k) {
        const int64_t length = r.psScreens[k + 1].startBit - r.psScreens[k].startBit;
        EXPECT_NEAR(static_cast<double>(length), static_cast<double>(duration[k]), 104.0) << k;
    }
}

TEST(RdsText, RadioTextFlipsItsABFlagOncePerChangeAndMarksItsLink)
{
    EncoderRig rig;
    RdsEncoder& e = *rig.encoder;
    e.setRadioTextEnabled(true);
    // The third screen repeats the second's text: no change, no flip.
    e.setTextTemplate(kRdsTextRadioText,
                      "4s:First text/4s:Visit \\+Wwww.x.example\\- now/4s:Visit www.x.example now");
    rig.settle();
    rig.pull(static_cast<int64_t>(6 * kRdsBitsPerSecond));
    {
        // RadioText Plus: announced in 3A for 11A; the link's place in 11A.
        const Receiver r = rig.receive();
        EXPECT_EQ(r.odaAid, 0x4BD7);
        EXPECT_EQ(r.odaGroup, 0x16);
        ASSERT_EQ(r.rtPlusTags.size(), 1u);
        EXPECT_EQ(r.rtPlusTags[0].contentType, 29);
        EXPECT_EQ(r.rtPlusTags[0].start, 6);
        EXPECT_EQ(r.rtPlusTags[0].length, 13);
    }
    rig.pull(static_cast<int64_t>(30 * kRdsBitsPerSecond));
    const Receiver r = rig.receive();
    ASSERT_GE(r.rtMessages.size(), 6u);
    const double groupsPerSecond = kRdsBitsPerSecond / 104.0;
    for (size_t k = 1; k < r.rtMessages.size(); ++k) {
        const bool visit = r.rtMessages[k].text[0] == 'V';
        EXPECT_EQ(r.rtMessages[k].text, visit ? "Visit www.x.example now" : "First text") << k;
        EXPECT_NE(r.rtMessages[k].text, r.rtMessages[k - 1].text) << k;
        EXPECT_NE(r.rtMessages[k].ab, r.rtMessages[k - 1].ab) << k;
        if (k + 1 < r.rtMessages.size()) {
            const double seconds = visit ? 8.0 : 4.0;
            EXPECT_NEAR(static_cast<double>(r.rtMessages[k + 1].firstGroup - r.rtMessages[k].firstGroup),
                        seconds * groupsPerSecond, 3.0)
                << k;
        }
    }
}

TEST(RdsText, TemplatesParseDurationsScrollRulesEscapesAndLinks)
{
    RdsDuration fallback;
    fallback.bits = 4750;
    const RdsLocalTime time{9, 5, 7};
    auto list = parseRdsTemplate("2s:A\\/B/1.5s:\\T2h\\:\\T02m\\.\\T02s\\\\/3t:x\\+Wlink\\-y/plain/"
                                 "<1=1.5s,2..-2=2t,-1=1s:SCROLL/<bad:rule/",
                                 kRdsUtf8, 8, fallback);
    ASSERT_EQ(list->entries.size(), 7u);
    const std::vector<std::string> text = renderAll(*list, time, 8);
    EXPECT_EQ(text[0], "A/B");
    EXPECT_EQ(text[1], " 9:05.07");
    EXPECT_EQ(text[2], "xlinky");
    EXPECT_EQ(text[3], "plain");
    EXPECT_EQ(text[4], "SCROLL");
    EXPECT_EQ(text[5], "<bad:rul");  // not a rule: all of it is text
    EXPECT_EQ(text[6], " ");         // an empty entry is one blank
    EXPECT_EQ(list->entries[0].duration.bits, 2375);
    EXPECT_EQ(list->entries[1].duration.bits, 1781);
    EXPECT_EQ(list->entries[2].duration.transmissions, 3);
    EXPECT_EQ(list->entries[3].duration.bits, 4750);
    EXPECT_TRUE(list->entries[4].scroll);
    EXPECT_TRUE(list->hasLinks);
    // The scroll rules by position of a text with 6 positions.
    const RdsTextEntry& scroll = list->entries[4];
    EXPECT_EQ(rdsScrollDuration(*list, scroll, 1, 6).bits, 1781);
    EXPECT_EQ(rdsScrollDuration(*list, scroll, 3, 6).transmissions, 2);
    EXPECT_EQ(rdsScrollDuration(*list, scroll, 6, 6).bits, 1188);
    // The link's place in the rendered text.
    RdsLink links[kRdsMaxLinks];
    int32_t count = 0;
    uint8_t out[64];
    renderRdsEntry(*list, list->entries[2], time, out, 64, links, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(links[0].contentType, rdsLinkContentType('W'));
    EXPECT_EQ(links[0].start, 1);
    EXPECT_EQ(links[0].length, 4);
    // An empty template is one blank screen; a long one is read to 8,192
    // characters.
    EXPECT_EQ(renderAll(*parseRdsTemplate("", kRdsUtf8, 8, fallback), time, 8),
              std::vector<std::string>{" "});
    std::string big;
    while (big.size() < 3 * kRdsTemplateSize) big += "ab/";
    EXPECT_EQ(parseRdsTemplate(big.c_str(), kRdsUtf8, 8, fallback)->entries.size(),
              static_cast<size_t>(kRdsTemplateSize / 3 + 1));
}

TEST(RdsText, InputEncodingsMapToTheRdsCharacterTable)
{
    struct Case {
        const char* text;
        int32_t encoding;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC$", kRdsUtf8, {0x82, 't', 0x82, ' ', 0xA9, 0xAB}},
        {"\xE9t\x80\xFF", kRdsWindows1252, {0x82, 't', 0xA9, ' '}},
        {"\xE9\x01", kRdsRawCharacters, {0xE9, 0x01}},
        // A bad lead byte, a missing continuation, an overlong form, a
        // surrogate: one space per byte read; control characters: spaces.
        {"\xFF"
         "a\xC3"
         "b\xC0\xAF\xED\xA0\x80\t",
         kRdsUtf8,
         {' ', 'a', ' ', 'b', ' ', ' ', ' ', ' ', ' ', ' '}},
        {"^~\xE4\xB8\xAD", kRdsUtf8, {' ', ' ', ' '}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> got;
        const int32_t length = static_cast<int32_t>(std::strlen(c.text));
        for (int32_t i = 0; i < length;) {
            uint32_t codePoint = 0;
            i += readCharacter(c.text + i, length - i, c.encoding, &codePoint);
            got.push_back(rdsCharacterFor(codePoint, c.encoding));
        }
        EXPECT_EQ(got, c.codes);
    }
    for (uint32_t code = 0x20; code < 0x100; ++code) {
        const uint32_t u = unicodeOfRdsCharacter(static_cast<uint8_t>(code));
        if (u != 0) {
            EXPECT_EQ(rdsCharacterOf(u), code) << std::hex << code;
        }
    }
    // The long PS is cut to 32 bytes, never inside a character.
    char out[32];
    std::string accents;
    for (int k = 0; k < 17; ++k) accents += "\xC3\xA9";
    EXPECT_EQ(copyUtf8Cut(accents.c_str(), static_cast<int32_t>(accents.size()), out, 32), 32);
    const std::string threes = std::string(30, 'a') + "\xE2\x82\xAC";
    EXPECT_EQ(copyUtf8Cut(threes.c_str(), static_cast<int32_t>(threes.size()), out, 32), 30);
    EXPECT_EQ(copyUtf8Cut("a\xFF"
                          "b",
                          3, out, 32),
              3);
    EXPECT_EQ(std::string(out, 3), "a b");
}

TEST(RdsText, JunkTemplatesNeverBreakTheParserOrTheBuilder)
{
    std::mt19937 random(2025);
    const char alphabet[] = "\\/:<>=.,-+T0123456789hmst WAZ\xC3\xA9\xFF\x80";
    RdsDuration fallback;
    fallback.transmissions = 1;
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 300, ' ');
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        for (int32_t width : {8, 64}) {
            auto list = parseRdsTemplate(text.c_str(), static_cast<int32_t>(random() % 3), width, fallback);
            ASSERT_FALSE(list->entries.empty());
            for (const RdsTextEntry& e : list->entries) {
                ASSERT_GT(e.tokenCount, 0);
                ASSERT_TRUE(e.duration.bits > 0 || e.duration.transmissions > 0);
                uint8_t out[kRdsMaxRendered];
                RdsLink links[kRdsMaxLinks];
                int32_t count = 0;
                const int32_t n = renderRdsEntry(*list, e, RdsLocalTime{23, 59, 59}, out, width, links,
                                                 &count);
                ASSERT_GE(n, 0);
                ASSERT_LE(n, width);
                for (int32_t k = 0; k < count; ++k) ASSERT_LE(links[k].start + links[k].length, n);
            }
        }
    }
    // Through the encoder: junk as PS and RadioText while the bits go out.
    EncoderRig rig;
    rig.encoder->setRadioTextEnabled(true);
    for (int round = 0; round < 20; ++round) {
        std::string text(random() % 500, ' ');
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        rig.encoder->setTextTemplate(kRdsTextPs, text.c_str());
        rig.encoder->setTextTemplate(kRdsTextRadioText, text.c_str());
        rig.settle();
        rig.pull(104 * 50);
    }
    Decoded d;
    rig.receive(&d);
    EXPECT_EQ(d.blockErrors, 0);
}

}  // namespace velorin
