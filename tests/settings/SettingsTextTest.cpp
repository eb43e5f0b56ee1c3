#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/SettingsReader.h"
#include "settings/SettingsTree.h"
#include "settings/SettingsWriter.h"

namespace velorin {

namespace {

SettingsTree parse(std::string_view text, SettingsReadReport* report = nullptr)
{
    SettingsTree tree;
    EXPECT_TRUE(parseSettingsText(text, tree, report)) << text;
    return tree;
}

std::string format(const SettingsTree& tree)
{
    std::string text;
    formatSettingsText(tree, text);
    return text;
}

void writeFile(const char* path, std::string_view text)
{
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(text.data(), 1, text.size(), f), text.size());
    ASSERT_EQ(fclose(f), 0);
}

}  // namespace

TEST(SettingsTree, SectionsAndKeysKeepNameOrderAndCreateIsIdempotent)
{
    SettingsTree tree;
    tree.setValue("b", "z", "1");
    tree.setValue("b", "a", "2");
    tree.setValue("Preset info", "Name", "x");
    SettingsTree::Section& info = tree.createSectionNode("Preset info");
    EXPECT_EQ(info.size(), 1u);  // the existing section comes back unchanged
    tree.createSectionNode("a");
    std::string names;
    for (const auto& [name, section] : tree.sections()) names += name + "|";
    EXPECT_EQ(names, "Preset info|a|b|");  // byte order: 'P' < 'a'
    EXPECT_EQ(tree.sections().at("b").begin()->first, "a");
    ASSERT_NE(tree.findValue("b", "z"), nullptr);
    EXPECT_EQ(*tree.findValue("b", "z"), "1");
    EXPECT_EQ(tree.findValue("b", "missing"), nullptr);
    EXPECT_EQ(tree.findValue("missing", "z"), nullptr);
    EXPECT_EQ(tree.valueCount(), 3u);
    EXPECT_TRUE(tree.eraseValue("b", "z"));
    EXPECT_FALSE(tree.eraseValue("b", "z"));
    EXPECT_TRUE(tree.eraseSection("a"));
    EXPECT_FALSE(tree.eraseSection("a"));
    tree.eraseNodes();
    EXPECT_TRUE(tree.empty());
}

TEST(SettingsText, FormatWritesSortedSectionsAndKeysWithLineFeeds)
{
    SettingsTree tree;
    tree.setValue("Zeta", "b", "2");
    tree.setValue("Zeta", "a", "1");
    tree.setValue("Alpha", "Key with blanks", " value = with = signs ");
    tree.setValue("Alpha", "empty", "");
    tree.createSectionNode("Empty");
    EXPECT_EQ(format(tree), "[Alpha]\n"
                            "Key with blanks= value = with = signs \n"
                            "empty=\n"
                            "[Empty]\n"
                            "[Zeta]\n"
                            "a=1\n"
                            "b=2\n");
    EXPECT_EQ(format(SettingsTree()), "");
}

TEST(SettingsText, LineBreaksInsideValuesCannotStartNewLines)
{
    SettingsTree tree;
    tree.setValue("S", "text", "first\n[Injected]\r\nx=1");
    tree.setValue("S", "z", "last");
    const std::string text = format(tree);
    EXPECT_EQ(text, "[S]\ntext=first [Injected]  x=1\nz=last\n");
    SettingsTree back = parse(text);
    EXPECT_EQ(back.sectionCount(), 1u);
    EXPECT_EQ(*back.findValue("S", "z"), "last");
}

TEST(SettingsText, EveryLineEndingReadsTheSameTree)
{
    const SettingsTree expected = parse("[A]\nk=v\nk2=\n[B]\nx=y=z\n");
    EXPECT_EQ(*expected.findValue("B", "x"), "y=z");  // split at the first '='
    for (const char* text : {
             "[A]\r\nk=v\r\nk2=\r\n[B]\r\nx=y=z\r\n", "[A]\rk=v\rk2=\r[B]\rx=y=z\r",
             "[A]\r\nk=v\nk2=\r[B]\r\nx=y=z",              // mixed, no final line end
             "\n\n[A]\n\nk=v\n  \t\nk2=\n[B]\nx=y=z\n\n",  // blank lines
         }) {
        SettingsReadReport report;
        EXPECT_EQ(parse(text, &report), expected) << text;
        EXPECT_EQ(report.skippedLines, 0u) << text;
        EXPECT_EQ(report.values, 3u) << text;
    }
}

TEST(SettingsText, LaterLineForTheSameKeyWinsAndSectionsMerge)
{
    SettingsTree tree = parse("[A]\nk=1\n[B]\nq=0\n[A]\nk=2\nm=3\n");
    EXPECT_EQ(tree.sectionCount(), 2u);
    EXPECT_EQ(*tree.findValue("A", "k"), "2");
    EXPECT_EQ(*tree.findValue("A", "m"), "3");
}

TEST(SettingsText, BadLinesAreSkippedAndCounted)
{
    struct Case {
        const char* text;
        size_t skipped;
        const char* expected;  // formatted tree
    };
    const Case cases[] = {
        {"[A]\nno equals sign\nk=v\n", 1, "[A]\nk=v\n"},
        {"before=section\n[A]\nk=v\n", 1, "[A]\nk=v\n"},
        // Keys after an unterminated section line are not put into the section before it.
        {"[A]\nk=v\n[Broken\nlost=1\nlost2=2\n[B]\nx=1\n", 3, "[A]\nk=v\n[B]\nx=1\n"},
        {"[A]\nk=v\n[B\r\n", 1, "[A]\nk=v\n"},
        {"[A]\n   [indented]\nk=v\n", 1, "[A]\nk=v\n"},
        {"[A]\n[]\nk=v\n", 0, "[]\nk=v\n[A]\n"},
        {"[A]trailing junk\nk=v\n", 0, "[A]\nk=v\n"},
        {"[a]b]\nk=v\n", 0, "[a]b]\nk=v\n"},
    };
    for (const Case& c : cases) {
        SettingsReadReport report;
        SettingsTree tree = parse(c.text, &report);
        EXPECT_EQ(report.skippedLines, c.skipped) << c.text;
        EXPECT_EQ(format(tree), c.expected) << c.text;
    }
}

TEST(SettingsText, NulBytesAndBinaryJunk)
{
    const std::string withNul("[A]\nk\0ey=v\nok=1\n[B\0]\nx=1\n", 25);
    SettingsReadReport report;
    SettingsTree tree = parse(withNul, &report);
    EXPECT_EQ(format(tree), "[A]\nok=1\n");
    EXPECT_EQ(report.skippedLines, 3u);

    // A text with content but no section is not a settings text.
    SettingsTree junk;
    junk.setValue("old", "k", "v");
    const std::string binary("\x7f"
                             "ELF\x02\x01\x01\0\0\0=\xff\xfe\0",
                             14);
    EXPECT_FALSE(parseSettingsText(binary, junk));
    EXPECT_TRUE(junk.empty());
    EXPECT_FALSE(parseSettingsText("just some words\nand=more\n", junk));
    EXPECT_TRUE(parseSettingsText("", junk));
    EXPECT_TRUE(parseSettingsText("\r\n\n  \n", junk));

    // Random bytes biased towards the structural characters never crash, and
    // whatever is read writes back to a text that reads the same again.
    std::mt19937 rng(12345);
    const char alphabet[] = "[]=\r\n\0ab \xff";
    for (int round = 0; round < 300; ++round) {
        std::string text(rng() % 400, ' ');
        for (char& ch : text)
            ch = (rng() % 3) ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
        SettingsTree t;
        if (!parseSettingsText(text, t)) {
            EXPECT_TRUE(t.empty());
            continue;
        }
        SettingsTree again;
        ASSERT_TRUE(parseSettingsText(format(t), again));
        EXPECT_EQ(again, t);
    }
}

// A parse that keeps one section gives the whole text's result and counts,
// and that section as the whole parse has it, merged and overwritten alike.
TEST(SettingsText, OneSectionParseCountsAsTheWholeText)
{
    static const char withNuls[] = "[A]\nk\0ey=v\nok=1\n[P\0]\nx=1\n[P]\ny\0=1\nz=2\n";
    std::vector<std::string> texts = {
        "[A]\nno equals sign\nk=v\n[P]\nn=1\n",
        "before=section\n[P]\nk=v\n",
        "[P]\nk=v\n[Broken\nlost=1\n[A]\nx=1\nno equals\n[P]\nk=w\nm=2\n",
        "[A]\nk=v\n[P\r\nk=1\r\n",
        std::string(withNuls, sizeof withNuls - 1),
        "just some words\nand=more\n",
        "[A]\n[]\nk=v\n[P]trailing\nq=1\n",
        "",
        "\r\n\n  \n",
    };
    std::mt19937 rng(271828);
    const char alphabet[] = "[]=\r\nP\0a \xff";
    for (int round = 0; round < 300; ++round) {
        std::string text(rng() % 300, ' ');
        for (char& ch : text)
            ch = (rng() % 4) ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        SettingsTree whole;
        SettingsReadReport wholeReport;
        const bool wholeRead = parseSettingsText(text, whole, &wholeReport);
        SettingsTree only;
        SettingsReadReport onlyReport;
        EXPECT_EQ(parseSettingsText(text, only, &onlyReport, "P"), wholeRead);
        EXPECT_EQ(onlyReport.lines, wholeReport.lines);
        EXPECT_EQ(onlyReport.sections, wholeReport.sections);
        EXPECT_EQ(onlyReport.skippedLines, wholeReport.skippedLines);
        SettingsTree expected;
        if (const SettingsTree::Section* p = whole.findSection("P")) expected.createSectionNode("P") = *p;
        EXPECT_EQ(only, expected);
    }
}

TEST(SettingsText, HugeLinesAreReadWhole)
{
    std::string value(12u * 1024u * 1024u, 'x');
    value[100] = '=';
    const std::string text = "[A]\nbig=" + value + "\r\nafter=1\n[" + std::string(100000, 's') + "]\nk=v\n";
    SettingsTree tree = parse(text);
    ASSERT_NE(tree.findValue("A", "big"), nullptr);
    EXPECT_EQ(*tree.findValue("A", "big"), value);
    EXPECT_EQ(*tree.findValue("A", "after"), "1");
    EXPECT_NE(tree.findValue(std::string(100000, 's'), "k"), nullptr);
}

TEST(SettingsText, FilesRoundTripThroughWriterAndReader)
{
    const char* path = "settings_text_roundtrip.vnx";
    SettingsTree tree;
    tree.setValue("Preset info", "Name", "Test preset");
    tree.setValue("Preset info", "Date", "1700000000");
    tree.setValue("AGC", "Target level", "-18.5");
    tree.setValue("AGC", "Mode", "Slow");
    ASSERT_TRUE(writeSettingsFile(path, tree));
    SettingsTree back;
    SettingsReadReport report;
    ASSERT_TRUE(readSettingsFile(kSettingsTextFile, path, back, &report));
    EXPECT_EQ(back, tree);
    EXPECT_EQ(report.values, 4u);
    SettingsTree simple;
    ASSERT_TRUE(readSettingsFileSimple(path, simple));
    EXPECT_EQ(simple, tree);
    remove(path);
    remove((std::string(path) + ".bak").c_str());
}

TEST(SettingsText, UnreadableFilesFailAndLeaveTheTreeEmpty)
{
    SettingsTree tree;
    tree.setValue("stale", "k", "v");
    EXPECT_FALSE(readSettingsFileSimple("no_such_settings_file.vnx", tree));
    EXPECT_TRUE(tree.empty());

    tree.setValue("stale", "k", "v");
    EXPECT_FALSE(readSettingsFileSimple(".", tree));  // a folder
    EXPECT_TRUE(tree.empty());
    EXPECT_FALSE(readSettingsFileSimple("", tree));

    const char* junkPath = "settings_text_junk.vnx";
    writeFile(junkPath, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    tree.setValue("stale", "k", "v");
    EXPECT_FALSE(readSettingsFileSimple(junkPath, tree));
    EXPECT_TRUE(tree.empty());
    remove(junkPath);

    // Larger than the limit: refused from its size, without reading it (sparse file).
    const char* bigPath = "settings_text_big.vnx";
    int fd = open(bigPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxSettingsFileSize) + 1), 0);
    close(fd);
    EXPECT_FALSE(readSettingsFileSimple(bigPath, tree));
    remove(bigPath);
}

// A real settings file is well below a megabyte; texts of many megabytes
// are refused before they become a tree (which takes about 17 times the
// text's size in memory).
TEST(SettingsText, FilesAboveTheSizeLimitAreRefusedWithAMessage)
{
    const char* path = "settings_text_limit.vnx";
    auto makeFile = [&](off_t size) {
        writeFile(path, "[A]\nk=v\n");
        ASSERT_EQ(truncate(path, size), 0);  // zeros: one skipped line
    };
    SettingsTree tree;
    makeFile(2 * 1024 * 1024);
    EXPECT_TRUE(readSettingsFileSimple(path, tree));
    EXPECT_NE(tree.findValue("A", "k"), nullptr);

    makeFile(9 * 1024 * 1024);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readSettingsFileSimple(path, tree));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("Settings file settings_text_limit.vnx is too large (9437184 bytes, at most"),
              std::string::npos)
        << message;
    EXPECT_TRUE(tree.empty());
    remove(path);
}

namespace {

bool lookupFactoryText(const char* name, std::string_view* text)
{
    if (std::string_view(name) != "Factory/Plain") return false;
    *text = "[Preset info]\r\nName=Plain\r\n";
    return true;
}

}  // namespace

TEST(SettingsText, KindByteSelectsBuiltInTexts)
{
    SettingsTree tree;
    setBuiltInSettingsLookup(nullptr);
    EXPECT_FALSE(readSettingsFile(kSettingsTextBuiltIn, "Factory/Plain", tree));
    setBuiltInSettingsLookup(lookupFactoryText);
    ASSERT_TRUE(readSettingsFile(kSettingsTextBuiltIn, "Factory/Plain", tree));
    EXPECT_EQ(*tree.findValue("Preset info", "Name"), "Plain");
    ASSERT_TRUE(readSettingsFile(7, "Factory/Plain", tree));  // any non-zero kind
    EXPECT_FALSE(readSettingsFile(kSettingsTextBuiltIn, "Factory/Other", tree));
    EXPECT_TRUE(tree.empty());
    // Kind 0 never consults the lookup.
    EXPECT_FALSE(readSettingsFile(kSettingsTextFile, "Factory/Plain", tree));
    setBuiltInSettingsLookup(nullptr);
}

}  // namespace velorin
