#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "settings/FactoryPresets.h"
#include "settings/PresetEntry.h"
#include "settings/PresetLibrary.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsTree.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The name hash computed the long way: 64-bit sums, reduced at the end.
int32_t referenceHash(const std::string& name)
{
    int64_t h = 0;
    for (char c : name) h = (h * 37 + static_cast<signed char>(c)) & 0xFFFFFFFFll;
    return static_cast<int32_t>(h & 0xFFFFFF);
}

constexpr const char* kGoodPreset =
    "[Preset info]\nName=Good one\nAuthor=Ann\nDate=1704067200\n"
    "Description=Nice\nContains Processing settings=1\n[Multiband Compressor 3]\nDrive=2\n";

class PresetFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A folder per test, so that the tests may also share one process.
        const std::string base = homeFolder() + "/" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(mkdir(base.c_str(), 0770), 0);
        folder = base + "/.presets/";
        ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
    }
    std::string folder;
};

}  // namespace

TEST(FactoryPresets, TableIsContiguousAndEveryTextIsAValidPresetOfItsCategory)
{
    const char* categoryGroups[] = {nullptr, "BIMP", "Repair", "Processing", "Broadcasting"};

    ASSERT_GT(factoryPresetCount(), 0);
    uint32_t offset = 0;
    std::set<std::string> seen;
    for (int i = 0; i < factoryPresetCount(); ++i) {
        const FactoryPreset& p = factoryPreset(i);
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.offset, offset);
        offset += p.length;
        EXPECT_TRUE(seen.insert(p.name).second);
        EXPECT_EQ(findFactoryPreset(p.name), i);
        std::string_view text = factoryPresetTextOf(i);
        EXPECT_EQ(text, std::string_view(factoryPresetText() + p.offset, p.length));

        SettingsTree tree;
        SettingsReadReport report;
        ASSERT_TRUE(parseSettingsText(text, tree, &report));
        EXPECT_EQ(report.skippedLines, 0u);
        PresetInfo info;
        readPresetInfo(p.name, tree, info);
        EXPECT_STREQ(info.name, p.name);
        ASSERT_GE(p.category, 0);
        ASSERT_LE(p.category, 4);
        EXPECT_TRUE(info.contentsListed);
        if (categoryGroups[p.category]) {
            EXPECT_TRUE(info.containsGroup(categoryGroups[p.category], false));
        }
        // Every preset sets something besides its header.
        EXPECT_GT(tree.sections().size(), 1u);
        // The library reads the header alone, with the same counts.
        SettingsTree header;
        SettingsReadReport headerReport;
        ASSERT_TRUE(parseSettingsText(text, header, &headerReport, kPresetInfoSection));
        EXPECT_EQ(headerReport.skippedLines, 0u);
        ASSERT_EQ(header.sectionCount(), 1u);
        EXPECT_EQ(*header.findSection(kPresetInfoSection), *tree.findSection(kPresetInfoSection));
    }
    EXPECT_EQ(std::strlen(factoryPresetText()), offset);
    EXPECT_EQ(findFactoryPreset("No such preset"), -1);
    std::string_view text;
    EXPECT_FALSE(lookUpFactoryPreset("No such preset", &text));
    EXPECT_TRUE(lookUpFactoryPreset("Adaptive Bass Monster Dense", &text));
    EXPECT_EQ(text, factoryPresetTextOf(findFactoryPreset("Adaptive Bass Monster Dense")));
}

TEST(PresetEntry, NameHashUsesThePartAfterTheLastSeparatorAsSignedBytes)
{
    EXPECT_EQ(presetNameHash("ab"), 97 * 37 + 98);
    for (const char* name : {"Speech Clear", "Adaptive Bass Monster Dense", "\xC3\xA9t\xC3\xA9", ""})
        EXPECT_EQ(presetNameHash(name), referenceHash(name)) << name;
    EXPECT_EQ(presetNameHash("/home/u/.presets/x.vnx"), referenceHash("x.vnx"));
    EXPECT_EQ(presetNameHash("one/x.vnx"), presetNameHash("two\\x.vnx"));
    EXPECT_STREQ(presetFileName("a/b\\c.vnx"), "c.vnx");
    EXPECT_STREQ(presetFileName("plain"), "plain");
}

TEST(PresetEntry, HeaderDefaultsAndLimits)
{
    SettingsTree tree;
    PresetInfo info;
    readPresetInfo("/x/y/My preset.vnx", tree, info);
    EXPECT_STREQ(info.name, "My preset");
    EXPECT_STREQ(info.author, "Unknown author");
    EXPECT_EQ(info.date, 0);
    EXPECT_FALSE(info.contentsListed);
    EXPECT_TRUE(info.containsGroup("Anything", false));
    readPresetInfo("", tree, info);
    EXPECT_STREQ(info.name, "New preset");

    tree.setValue(kPresetInfoSection, kPresetInfoName, std::string(100, 'n'));
    tree.setValue(kPresetInfoSection, kPresetInfoDescription, std::string(500, 'd'));
    tree.setValue(kPresetInfoSection, kPresetInfoDate, "1704067200");
    tree.setValue(kPresetInfoSection, kPresetInfoSoftwareVersion, "1.2");
    tree.setValue(kPresetInfoSection, "Contains Repair settings", "1");
    tree.setValue(kPresetInfoSection, "Contains other Repair settings", "0");
    tree.setValue(kPresetInfoSection, "Contains AGC settings", "yes");
    readPresetInfo("p.vnx", tree, info);
    EXPECT_EQ(std::strlen(info.name), 64u);
    EXPECT_EQ(std::strlen(info.description), 384u);
    EXPECT_EQ(info.date, 1704067200);
    EXPECT_STREQ(info.softwareVersion, "1.2");
    EXPECT_TRUE(info.contentsListed);
    EXPECT_TRUE(info.containsGroup("Repair", false));
    EXPECT_FALSE(info.containsGroup("Repair", true));
    EXPECT_FALSE(info.containsGroup("AGC", false));
    EXPECT_EQ(presetContentsKey("Repair", true), "Contains other Repair settings");

    PresetEntry entry(-1, 0);
    entry.setDate(1704067200 + 3723);
    EXPECT_STREQ(entry.dateText, "2024-01-01");
    EXPECT_STREQ(entry.timeText, "01:02:03");
    entry.setDate(0);
    EXPECT_STREQ(entry.dateText, "");
    entry.setNumber(12345);
    EXPECT_STREQ(entry.numberText, "12345");
    EXPECT_FALSE(entry.setPath(std::string(400, 'p')));
    EXPECT_EQ(std::strlen(entry.path), 384u);
}

TEST(PresetLibrary, FactoryPresetsComeFirstWithTheirIndexKindAndHash)
{
    PresetLibrary library(nullptr, nullptr);
    EXPECT_EQ(library.registerFactoryPresets(), factoryPresetCount());
    EXPECT_EQ(library.factoryCount, factoryPresetCount());
    ASSERT_EQ(static_cast<int>(library.entries().size()), factoryPresetCount());
    for (int i = 0; i < factoryPresetCount(); ++i) {
        const PresetEntry* e = library.entryAt(i);
        EXPECT_EQ(e->value, i);
        EXPECT_EQ(e->kind(), 1);
        EXPECT_STREQ(e->path, factoryPreset(i).name);
        EXPECT_EQ(library.factoryNames[static_cast<size_t>(i)], factoryPreset(i).name);
        EXPECT_EQ(e->nameHash, referenceHash(factoryPreset(i).name));
        EXPECT_EQ(library.findByFileName(factoryPreset(i).name), e);
    }
    // Without a folder there are no user presets, and a rescan keeps the factory set.
    EXPECT_EQ(library.rescan(nullptr), nullptr);
    EXPECT_EQ(static_cast<int>(library.entries().size()), factoryPresetCount());
    // A built-in preset whose text is unknown is not added.
    EXPECT_FALSE(library.addBuiltInPreset(99, "Missing"));
}

TEST_F(PresetFolderTest, RescanListsReadablePresetFilesOnlyFromTheFolder)
{
    writeFile(folder + "b.vnx", kGoodPreset);
    writeFile(folder + "a.VNQ", "[Multiband Compressor 3]\nDrive=1\n");
    writeFile(folder + "junk.vnx", std::string("\x01\x02\x03 no settings\0", 16));
    writeFile(folder + "notes.txt", kGoodPreset);
    writeFile(folder + "c.vnx.up", kGoodPreset);
    writeFile(folder + ".vnx", kGoodPreset);
    ASSERT_EQ(mkdir((folder + "sub.vnx").c_str(), 0770), 0);
    // A link to a preset outside the folder is not followed.
    writeFile(folder + "../outside.vnx", kGoodPreset);
    ASSERT_EQ(symlink((folder + "../outside.vnx").c_str(), (folder + "link.vnx").c_str()), 0);

    std::string withoutSeparator = folder.substr(0, folder.size() - 1);
    PresetLibrary library(nullptr, withoutSeparator.c_str());
    EXPECT_STREQ(library.folder(), folder.c_str());
    int changes = 0;
    PresetLibrary::Listener listener;
    listener.listChanged = [](void* c) { ++*static_cast<int*>(c); };
    listener.context = &changes;
    library.setListener(listener);
    library.registerFactoryPresets();

    testing::internal::CaptureStderr();
    PresetEntry* b = library.rescan((folder + "b.vnx").c_str());
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("junk.vnx"), std::string::npos) << messages;
    EXPECT_EQ(changes, 1);

    const size_t factory = static_cast<size_t>(factoryPresetCount());
    ASSERT_EQ(library.entries().size(), factory + 2);
    const PresetEntry* a = library.entries()[factory];
    EXPECT_EQ(library.entries()[factory + 1], b);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->displayName(), "a");
    EXPECT_STREQ(a->info.author, "Unknown author");
    EXPECT_EQ(a->kind(), 0);
    EXPECT_STREQ(b->displayName(), "Good one");
    EXPECT_STREQ(b->info.author, "Ann");
    EXPECT_STREQ(b->info.description, "Nice");
    EXPECT_STREQ(b->dateText, "2024-01-01");
    EXPECT_EQ(b->nameHash, referenceHash("b.vnx"));
    EXPECT_EQ(library.findByFileName("b.vnx"), b);
    EXPECT_EQ(library.findByPath((folder + "b.vnx").c_str()), b);
    EXPECT_EQ(library.rescan((folder + "nothing.vnx").c_str()), nullptr);
}

// The scan needs only a preset's header: it reads up to the end of the first
// "[Preset info]" section, and refuses files above the size limit unread.
TEST_F(PresetFolderTest, RescanReadsOnlyUpToThePresetInfoSection)
{
    writeFile(folder + "first.vnx",
              "[A band]\nDrive=1\n[Preset info]\nName=First\nAuthor=Ann\n[Z band]\nDrive=2\n"
              "[Preset info]\nName=Second\nAuthor=Bob\n");
    writeFile(folder + "huge.vnx", kGoodPreset);
    ASSERT_EQ(truncate((folder + "huge.vnx").c_str(), 100 * 1024 * 1024), 0);
    PresetLibrary library(nullptr, folder.c_str());
    testing::internal::CaptureStderr();
    library.rescan(nullptr);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("huge.vnx is too large (104857600 bytes"), std::string::npos) << messages;
    ASSERT_EQ(library.entries().size(), 1u);
    EXPECT_STREQ(library.entries()[0]->displayName(), "First");
    EXPECT_STREQ(library.entries()[0]->info.author, "Ann");
}

TEST_F(PresetFolderTest, RescanKeepsSurvivingEntriesWithTheirRecentNumbers)
{
    writeFile(folder + "one.vnx", kGoodPreset);
    writeFile(folder + "two.vnx", kGoodPreset);
    PresetLibrary library(nullptr, folder.c_str());
    PresetEntry* one = library.rescan((folder + "one.vnx").c_str());
    ASSERT_NE(one, nullptr);
    library.markRecentlyUsed(one);
    PresetEntry* two = library.findByFileName("two.vnx");
    library.markRecentlyUsed(two);
    EXPECT_EQ(one->number, 0);
    EXPECT_STREQ(two->numberText, "1");

    writeFile(folder + "one.vnx", "[Preset info]\nName=Renamed\n");
    ASSERT_EQ(unlink((folder + "two.vnx").c_str()), 0);
    EXPECT_EQ(library.rescan((folder + "one.vnx").c_str()), one);
    EXPECT_STREQ(one->displayName(), "Renamed");
    EXPECT_EQ(one->number, 0);
    EXPECT_EQ(library.entries().size(), 1u);

    library.clearRecent();
    EXPECT_EQ(one->number, -1);
    EXPECT_STREQ(one->numberText, "-1");
    EXPECT_EQ(library.recentCounter, -1);
}

TEST_F(PresetFolderTest, DeleteMovesTheFileAsideAndEditRewritesItsInformation)
{
    writeFile(folder + "keep.vnx", kGoodPreset);
    writeFile(folder + "gone.vnx", kGoodPreset);
    PresetLibrary library(nullptr, folder.c_str());
    library.registerFactoryPresets();
    PresetEntry* keep = library.rescan((folder + "keep.vnx").c_str());
    ASSERT_NE(keep, nullptr);

    std::snprintf(keep->info.name, sizeof keep->info.name, "%s", "Edited");
    std::snprintf(keep->info.author, sizeof keep->info.author, "%s", "Bob");
    std::snprintf(keep->info.description, sizeof keep->info.description, "%s", "Two\nlines");
    EXPECT_TRUE(keep->saveInfo(library));
    EXPECT_EQ(library.findByFileName("keep.vnx"), keep);
    SettingsTree saved;
    ASSERT_TRUE(readSettingsFileSimple((folder + "keep.vnx").c_str(), saved));
    EXPECT_EQ(*saved.findValue(kPresetInfoSection, kPresetInfoName), "Edited");
    EXPECT_EQ(*saved.findValue(kPresetInfoSection, kPresetInfoAuthor), "Bob");
    EXPECT_EQ(*saved.findValue(kPresetInfoSection, kPresetInfoDescription), "Two lines");
    EXPECT_EQ(*saved.findValue("Multiband Compressor 3", "Drive"), "2");
    EXPECT_EQ(*saved.findValue(kPresetInfoSection, "Contains Processing settings"), "1");

    PresetEntry* builtIn = library.entryAt(0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(builtIn->saveInfo(library));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(library.deletePresetFile(builtIn));
    PresetEntry stranger(-1, 0);
    stranger.setPath(folder + "keep.vnx");
    EXPECT_FALSE(library.deletePresetFile(&stranger));

    PresetEntry* gone = library.findByFileName("gone.vnx");
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(library.deletePresetFile(gone));
    EXPECT_FALSE(exists(folder + "gone.vnx"));
    EXPECT_EQ(readFile(folder + "gone.vnx.bak"), kGoodPreset);
    EXPECT_EQ(library.findByFileName("gone.vnx"), nullptr);
    EXPECT_EQ(library.findByFileName("keep.vnx"), keep);
}

TEST_F(PresetFolderTest, PathsFromClientsStayInTheFolder)
{
    PresetLibrary library(nullptr, folder.c_str());
    char out[PresetEntry::kPathSize];
    EXPECT_TRUE(library.userPresetPath("x.vnx", out, sizeof out));
    EXPECT_EQ(out, folder + "x.vnx");
    for (const char* bad : {"", ".", "..", "../x.vnx", "a/b.vnx", "a\\b.vnx", "/etc/passwd"})
        EXPECT_FALSE(library.userPresetPath(bad, out, sizeof out)) << bad;
    EXPECT_FALSE(library.userPresetPath(std::string(400, 'x').c_str(), out, sizeof out));

    EXPECT_TRUE(library.isUserPresetPath((folder + "x.vnx").c_str()));
    EXPECT_FALSE(library.isUserPresetPath((folder + "../x.vnx").c_str()));
    EXPECT_FALSE(library.isUserPresetPath((folder + "..").c_str()));
    EXPECT_FALSE(library.isUserPresetPath(folder.c_str()));
    EXPECT_FALSE(library.isUserPresetPath("/tmp/x.vnx"));

    PresetLibrary noFolder(nullptr, "");
    EXPECT_FALSE(noFolder.isUserPresetPath("x.vnx"));
    EXPECT_FALSE(noFolder.userPresetPath("x.vnx", out, sizeof out));
    testing::internal::CaptureStderr();
    PresetLibrary tooLong(nullptr, std::string(300, 'f').c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(tooLong.folder(), "");
}

TEST_F(PresetFolderTest, DatedPathsAreFilteredCappedAndNeverReused)
{
    const int64_t date = 1704067200 + 45296;  // 2024-01-01 12:34:56 UTC
    char out[PresetEntry::kPathSize];
    ASSERT_TRUE(makeDatedPresetPath(out, sizeof out, folder.c_str(), "Ann", "Loud", date));
    EXPECT_EQ(out, folder + "Ann_-_Loud_-_2024-01-01_12-34-56.vnx");
    ASSERT_TRUE(makeDatedPresetPath(out, sizeof out, folder.c_str(), nullptr, "Loud", date));
    EXPECT_EQ(out, folder + "Loud_-_2024-01-01_12-34-56.vnx");

    // Names from clients and files cannot leave the folder.
    PresetLibrary library(nullptr, folder.c_str());
    ASSERT_TRUE(makeDatedPresetPath(out, sizeof out, folder.c_str(), "../../x", "a/b\\c:d\n", date));
    EXPECT_EQ(out, folder + ".._.._x_-_a_b_c_d__-_2024-01-01_12-34-56.vnx");
    EXPECT_TRUE(library.isUserPresetPath(out));

    // Long names are shortened; the stamp stays.
    ASSERT_TRUE(
        makeDatedPresetPath(out, sizeof out, folder.c_str(), "Ann", std::string(500, 'n').c_str(), date));
    std::string path = out;
    EXPECT_EQ(std::strlen(presetFileName(out)), 248u + 4u);
    EXPECT_EQ(path.substr(path.size() - 26), "_-_2024-01-01_12-34-56.vnx");
    EXPECT_EQ(path.substr(folder.size(), 6), "Ann_-_");
    writeFile(path, kGoodPreset);
    EXPECT_TRUE(exists(path));
    // A long folder leaves less room: the whole stays within 377 characters and the extension.
    const std::string deep = folder + std::string(200, 'd') + "/";
    ASSERT_EQ(mkdir(deep.c_str(), 0770), 0);
    ASSERT_TRUE(
        makeDatedPresetPath(out, sizeof out, deep.c_str(), "Ann", std::string(500, 'n').c_str(), date));
    EXPECT_EQ(std::strlen(out), 377u + 4u);

    // An existing preset is never overwritten.
    ASSERT_TRUE(makeDatedPresetPath(out, sizeof out, folder.c_str(), "Ann", "Loud", date));
    writeFile(out, kGoodPreset);
    ASSERT_TRUE(makeDatedPresetPath(out, sizeof out, folder.c_str(), "Ann", "Loud", date));
    EXPECT_EQ(out, folder + "Ann_-_Loud_-_2024-01-01_12-34-56_2.vnx");

    // Date 0 stamps the current time.
    ASSERT_TRUE(makeDatedPresetPath(out, sizeof out, folder.c_str(), nullptr, "Now", 0));
    EXPECT_EQ(std::string(out).find("_-_1970"), std::string::npos);
    EXPECT_FALSE(makeDatedPresetPath(out, sizeof out, std::string(380, 'f').c_str(), nullptr, "x", date));
}

TEST(PresetLibrary, ActivePresetsFollowTheirEntriesAndAreResolvedByHash)
{
    static const std::pair<const char*, const char*> texts[] = {
        {"p/Same", "[Preset info]\nName=First\n"},
        {"q/Same", "[Preset info]\nName=Second\n"},
        {"Other", "[Preset info]\nName=Other\n"},
    };
    setBuiltInSettingsLookup([](const char* name, std::string_view* text) {
        for (const auto& [n, t] : texts)
            if (std::strcmp(n, name) == 0) {
                *text = t;
                return true;
            }
        return false;
    });
    PresetLibrary library(nullptr, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(library.addBuiltInPreset(i, texts[i].first));
    std::vector<int> classes;
    PresetLibrary::Listener listener;
    listener.activeChanged = [](void* c, int presetClass) {
        static_cast<std::vector<int>*>(c)->push_back(presetClass);
    };
    listener.context = &classes;
    library.setListener(listener);

    const PresetEntry* second = library.entryAt(1);
    ASSERT_EQ(second->nameHash, library.entryAt(0)->nameHash);  // same file name part
    library.markActive(second, kPresetClassProcessing);
    EXPECT_STREQ(library.activeNames[3], "Second");
    EXPECT_EQ(library.activeHashes[3], second->nameHash);
    EXPECT_STREQ(library.currentName, "Second");
    library.markActive(library.entryAt(2), 2);
    EXPECT_STREQ(library.currentName, "Second");
    library.markActive(second, 7);  // ignored
    EXPECT_EQ(classes, (std::vector<int>{3, 2}));

    // Resolving prefers the entry whose name is the active name.
    library.currentName[0] = 0;
    EXPECT_EQ(library.resolveActive(3), second);
    EXPECT_STREQ(library.currentName, "Second");
    std::snprintf(library.activeNames[3], PresetLibrary::kActiveNameSize, "%s", "Renamed");
    EXPECT_EQ(library.resolveActive(3), library.entryAt(0));
    library.activeHashes[3] = 42;
    EXPECT_EQ(library.resolveActive(3), nullptr);
    EXPECT_STREQ(library.currentName, "Renamed");

    library.markActive(nullptr, 3);
    EXPECT_STREQ(library.activeNames[3], "");
    EXPECT_EQ(library.activeHashes[3], 0);
    EXPECT_STREQ(library.currentName, "");
    setBuiltInSettingsLookup(nullptr);
}

}  // namespace velorin
