#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "settings/FactoryPresets.h"
#include "settings/PresetLibrary.h"
#include "settings/PresetSelection.h"
#include "settings/SettingsReader.h"
#include "settings/SublevelTree.h"
#include "support/PresetCategoryTree.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

using testsupport::buildCategoryTree;

// Built-in test presets: name and the groups they hold.
struct TestPreset {
    const char* name;
    const char* text;
};

const TestPreset kPresets[] = {
    {"Dense Repair", "[Preset info]\nName=Dense Repair\nContains Repair settings=1\n"},
    {"Monster Dense", "[Preset info]\nName=Monster Dense\nContains Processing settings=1\n"},
    {"Monster Open", "[Preset info]\nName=Monster Open\nContains Processing settings=1\n"},
    {"Loud", "[Preset info]\nName=Loud\nContains Processing settings=1\nContains Broadcasting settings=1\n"},
    {"Bass", "[Preset info]\nName=Bass\nContains Processing settings=1\n"},
    {"Bass Boost", "[Preset info]\nName=Bass Boost\nContains Broadcasting settings=1\n"},
    {"Louder", "[Preset info]\nName=Louder\nContains Processing settings=1\n"},
};

bool lookUpTestPreset(const char* name, std::string_view* text)
{
    for (const TestPreset& p : kPresets)
        if (std::strcmp(p.name, name) == 0) {
            *text = p.text;
            return true;
        }
    return false;
}

class PresetSelectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        buildCategoryTree(tree);
        setBuiltInSettingsLookup(lookUpTestPreset);
        for (int i = 0; i < static_cast<int>(std::size(kPresets)); ++i)
            ASSERT_TRUE(library.addBuiltInPreset(i, kPresets[i].name));
        out = std::tmpfile();
        ASSERT_NE(out, nullptr);
    }
    void TearDown() override
    {
        std::fclose(out);
        setBuiltInSettingsLookup(nullptr);
    }

    bool resolve(const char* value)
    {
        return resolvePresetOption("-p", value, library, tree, requests, "BANNER", out);
    }
    std::string printed() { return readAllFrom(out); }

    SublevelTree tree;
    PresetLibrary library{nullptr, nullptr};
    PresetRequestList requests;
    std::FILE* out = nullptr;
};

}  // namespace

TEST(PresetCategories, NamesAndRootPages)
{
    const char* names[] = {"All", "BIMP", "Repair", "Processing", "Broadcasting"};
    const int pages[] = {10178, 11295, 10177, 10707, 14604};
    for (int c = 0; c < 5; ++c) {
        EXPECT_STREQ(presetCategoryName(c), names[c]);
        EXPECT_EQ(presetCategorySublevel(c), pages[c]);
    }
    for (int c : {-1, 5, 100}) {
        EXPECT_STREQ(presetCategoryName(c), "Unknown category");
        EXPECT_EQ(presetCategorySublevel(c), -1);
    }
}

TEST(PresetCategories, ContainsIgnoreCaseFoldsOnlyAsciiLetters)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool found;
    };
    const Case cases[] = {
        {"Processing", "process", true},
        {"Processing", "PROC", true},
        {"Processing", "", true},
        {"", "", true},
        {"Repair", "x", false},
        {"Broadcasting", "r", true},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T", false},
        {"a_b", "A_B", true},
        {"ab", "abc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsIgnoreCase(c.text, c.pattern), c.found) << c.text << " / " << c.pattern;
}

TEST(PresetSelection, TheUsageExampleResolvesToTheFactoryPreset)
{
    SublevelTree tree;
    buildCategoryTree(tree);
    PresetLibrary library(nullptr, nullptr);
    library.registerFactoryPresets();
    PresetRequestList requests;
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(resolvePresetOption("-p", "process/dense", library, tree, requests, "BANNER", out));
    EXPECT_EQ(std::ftell(out), 0);  // nothing printed
    std::fclose(out);
    ASSERT_EQ(requests.count, 1);
    EXPECT_EQ(requests.requests[0].category, 3);
    EXPECT_EQ(requests.requests[0].kind, 1);
    EXPECT_STREQ(requests.requests[0].path, "Adaptive Bass Monster Dense");
    EXPECT_GE(findFactoryPreset(requests.requests[0].path), 0);
}

TEST_F(PresetSelectionTest, AnExactNameWinsOverPartsOfNames)
{
    ASSERT_TRUE(resolve("Processing/Loud"));  // "Louder" holds it too
    ASSERT_EQ(requests.count, 1);
    EXPECT_STREQ(requests.requests[0].path, "Loud");
    EXPECT_EQ(requests.requests[0].category, 3);
    // An exact match in Processing keeps the part round of Broadcasting from
    // running ("Bass Boost" holds "Bass").
    ASSERT_TRUE(resolve("ing/Bass"));
    ASSERT_EQ(requests.count, 2);
    EXPECT_STREQ(requests.requests[1].path, "Bass");
    EXPECT_EQ(printed(), "");
}

TEST_F(PresetSelectionTest, PartsOfNamesAreMatchedWithoutCase)
{
    ASSERT_TRUE(resolve("REP/dense"));
    ASSERT_EQ(requests.count, 1);
    EXPECT_STREQ(requests.requests[0].path, "Dense Repair");
    EXPECT_EQ(requests.requests[0].category, 2);
}

TEST_F(PresetSelectionTest, AmbiguousMatchesEndTheProgram)
{
    EXPECT_FALSE(resolve("process/monster"));
    EXPECT_EQ(printed(),
              "BANNER\n\nPreset name is ambiguous. Use -p without arguments to get a list of allowed "
              "presets. Aborting.\nMatch 1: Processing/Monster Dense\nMatch 2: Processing/Monster Open\n");
}

TEST_F(PresetSelectionTest, TheSamePresetInTwoMatchingCategoriesIsAmbiguous)
{
    // "r" is in Repair, Processing and Broadcasting; Loud is in the last two.
    EXPECT_FALSE(resolve("r/Loud"));
    const std::string text = printed();
    EXPECT_NE(text.find("Match 1: Processing/Loud\nMatch 2: Broadcasting/Loud\n"), std::string::npos) << text;
}

TEST_F(PresetSelectionTest, ACategoryAloneListsItsPresets)
{
    EXPECT_FALSE(resolve("broad"));
    EXPECT_EQ(printed(), "BANNER\n\nPreset name not specified; listing all presets in category.\n"
                         "  Broadcasting/Loud\n  Broadcasting/Bass Boost\n");
    EXPECT_EQ(requests.count, 0);
}

TEST_F(PresetSelectionTest, CategoryAllListsBuiltInAndUserPresets)
{
    // A user preset of the folder is listed and chosen like a built-in one.
    const std::string folder = std::string(std::getenv("HOME")) + "/all-presets/";
    ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
    std::ofstream(folder + "mine.vnx") << "[Preset info]\nName=Mine\nContains Processing settings=1\n";
    PresetLibrary withUser(nullptr, folder.c_str());
    for (int i = 0; i < static_cast<int>(std::size(kPresets)); ++i)
        ASSERT_TRUE(withUser.addBuiltInPreset(i, kPresets[i].name));
    withUser.rescan(nullptr);
    ASSERT_EQ(withUser.entries().size(), std::size(kPresets) + 1);

    EXPECT_FALSE(resolvePresetOption("-p", "all/", withUser, tree, requests, "BANNER", out));
    const std::string listed = printed();
    EXPECT_EQ(listed.rfind("BANNER\n\nPreset name not specified; listing all presets in category.\n", 0), 0u);
    for (const TestPreset& p : kPresets)
        EXPECT_NE(listed.find(std::string("  All/") + p.name + "\n"), std::string::npos) << p.name;
    EXPECT_NE(listed.find("  All/Mine\n"), std::string::npos) << listed;

    std::rewind(out);
    ASSERT_TRUE(resolvePresetOption("-p", "all/Mine", withUser, tree, requests, "BANNER", out));
    ASSERT_EQ(requests.count, 1);
    EXPECT_EQ(requests.requests[0].kind, 0) << "a user preset is read from its file";
    EXPECT_EQ(std::string(requests.requests[0].path), folder + "mine.vnx");
}

TEST_F(PresetSelectionTest, AnEmptyCategoryListsTheCategories)
{
    for (const char* value : {"/", "/Loud"}) {
        SCOPED_TRACE(value);
        std::rewind(out);
        EXPECT_FALSE(resolve(value));
        const std::string listed = printed();
        EXPECT_EQ(listed.rfind("BANNER\n\n-p: No preset name specified, listing all preset categories.\n\n"
                               "Category: All\nCategory: BIMP\nCategory: Repair\nCategory: Processing\n"
                               "Category: Broadcasting\n\n",
                               0),
                  0u)
            << listed;
        for (const TestPreset& p : kPresets)
            EXPECT_EQ(listed.find(std::string("  ") + p.name + "/\n"), std::string::npos) << p.name;
        EXPECT_EQ(requests.count, 0);
    }
}

TEST_F(PresetSelectionTest, NoValueListsTheCategoriesWithTheExample)
{
    EXPECT_FALSE(resolvePresetOption("--preset", nullptr, library, tree, requests, "BANNER", out));
    EXPECT_EQ(
        printed(),
        "BANNER\n\n--preset: No preset name specified, listing all preset categories.\n\n"
        "Category: All\nCategory: BIMP\nCategory: Repair\nCategory: Processing\nCategory: Broadcasting\n\n"
        "To select a preset, specify the category name and the preset name, separated\n"
        "by a / . Preset names may be abbreviated, but must be unambiguous.\n"
        "For example: -p process shows all processing presets.\n"
        "             -p process/dense resolves to\n"
        "                Processing/Adaptive Bass Monster Dense\n");
}

TEST_F(PresetSelectionTest, NoMatchEndsTheProgram)
{
    EXPECT_FALSE(resolve("process/xyz"));
    EXPECT_EQ(printed(), "No preset found matching xyz. Aborting.\n");
    EXPECT_FALSE(resolve("nocategory/Loud"));
    EXPECT_EQ(requests.count, 0);
}

// Preset names come from files: their control bytes reach the terminal
// escaped, in the listing, the ambiguity message and the no-match message.
TEST_F(PresetSelectionTest, NamesWithControlBytesArePrintedEscaped)
{
    setBuiltInSettingsLookup([](const char* name, std::string_view* text) {
        static const std::string kOdd =
            "[Preset info]\nName=Odd\x1b[2J\x07\nContains Processing settings=1\n";
        static const std::string kOdder =
            "[Preset info]\nName=Odder\x1b]0;x\nContains Processing settings=1\n";
        *text = std::strcmp(name, "odd") == 0 ? kOdd : kOdder;
        return true;
    });
    PresetLibrary odd(nullptr, nullptr);
    ASSERT_TRUE(odd.addBuiltInPreset(0, "odd"));
    ASSERT_TRUE(odd.addBuiltInPreset(1, "odder"));

    EXPECT_FALSE(resolvePresetOption("-p", "proc", odd, tree, requests, "BANNER", out));
    EXPECT_EQ(printed(), "BANNER\n\nPreset name not specified; listing all presets in category.\n"
                         "  Processing/Odd\\x1B[2J\\x07\n  Processing/Odder\\x1B]0;x\n");
    std::rewind(out);
    EXPECT_FALSE(resolvePresetOption("-p", "proc/odd", odd, tree, requests, "BANNER", out));
    const std::string ambiguous = printed();
    EXPECT_NE(ambiguous.find("Match 1: Processing/Odd\\x1B[2J\\x07\n"), std::string::npos) << ambiguous;
    EXPECT_NE(ambiguous.find("Match 2: Processing/Odder\\x1B]0;x\n"), std::string::npos) << ambiguous;
    std::rewind(out);
    EXPECT_FALSE(resolvePresetOption("-p", "proc/zz\x07", odd, tree, requests, "BANNER", out));
    EXPECT_NE(printed().find("No preset found matching zz\\x07. Aborting.\n"), std::string::npos);
}

TEST_F(PresetSelectionTest, AtMostThirtyTwoRequests)
{
    for (int i = 0; i < kMaxPresetRequests; ++i) ASSERT_TRUE(resolve("processing/Loud")) << i;
    EXPECT_EQ(requests.count, kMaxPresetRequests);
    EXPECT_STREQ(requests.requests[31].path, "Loud");
    EXPECT_FALSE(resolve("processing/Loud"));
    EXPECT_EQ(printed(), "Too many presets given, maximum is 32. Aborting.\n");
    EXPECT_EQ(requests.count, kMaxPresetRequests);
}

TEST_F(PresetSelectionTest, ABusyLibraryEndsTheProgramInsteadOfReadingWithoutTheLock)
{
    library.lockTimeoutMs = 20;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        ASSERT_TRUE(library.lock());
        held = true;
        while (!release) std::this_thread::yield();
        library.unlock();
    });
    while (!held) std::this_thread::yield();
    EXPECT_FALSE(resolve("processing/Loud"));
    release = true;
    holder.join();
    EXPECT_EQ(printed(), "The preset library is busy. Aborting.\n");
    EXPECT_EQ(requests.count, 0);
}

}  // namespace velorin
