#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "settings/Translation.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

std::string translationOf(const TranslationTable& table, const char* english)
{
    const std::string* t = table.find(english);
    return t ? *t : std::string("<none>");
}

}  // namespace

TEST(TranslationTable, LanguageTextLinesSplitAtTheFirstUnescapedEquals)
{
    TranslationTable table;
    const std::string text = "\xEF\xBB\xBF"
                             "Presets        = Voreinstellungen\r\n"
                             "Output level= Ausgangspegel\n"
                             "a\\=b = x\\\\y\\nz\n"
                             "no separator here\n"
                             "Empty = \n"
                             " = nothing\n"
                             "Spaced =  two blanks\n"
                             "Presets = Vorgaben\n"
                             "last = no line end";
    EXPECT_EQ(table.parseLanguageText(text), 6u);
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(translationOf(table, "Presets"), "Vorgaben");  // a later line wins
    EXPECT_EQ(translationOf(table, "Output level"), "Ausgangspegel");
    EXPECT_EQ(translationOf(table, "a=b"), "x\\y\nz");
    EXPECT_EQ(translationOf(table, "Spaced"), " two blanks");
    EXPECT_EQ(translationOf(table, "last"), "no line end");
    EXPECT_EQ(translationOf(table, "Empty"), "<none>");
    EXPECT_EQ(translationOf(table, "no separator here"), "<none>");
    table.clear();
    EXPECT_EQ(table.size(), 0u);
}

TEST(TranslateText, CopiesTheTranslationOrTheEnglishTextAndTellsWhetherTheBufferChanged)
{
    TranslationTable table;
    table.set("Presets", "Voreinstellungen");
    char buffer[192] = "Presets";

    struct Case {
        const char* english;
        bool translatable;
        const char* expected;
        bool changed;
    };
    const Case cases[] = {
        {"Presets", true, "Voreinstellungen", true},
        {"Presets", true, "Voreinstellungen", false},
        {"Presets", false, "Presets", true},
        {"Unknown", true, "Unknown", true},
        {nullptr, true, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translateText(&table, buffer, sizeof buffer, c.english, c.translatable), c.changed)
            << (c.english ? c.english : "null");
        EXPECT_STREQ(buffer, c.expected);
    }
    EXPECT_TRUE(translateTextPlain(&table, buffer, sizeof buffer, "Presets"));
    EXPECT_STREQ(buffer, "Voreinstellungen");
    EXPECT_TRUE(translateText(nullptr, buffer, sizeof buffer, "Presets", true));
    EXPECT_STREQ(buffer, "Presets");
    EXPECT_FALSE(translateText(&table, buffer, 0, "Presets", true));
}

TEST(TranslateText, ATranslationThatDoesNotFitIsCutAtACharacterAndReported)
{
    TranslationTable table;
    table.set("Bands", "B\xC3\xA4nder und mehr");  // "Bänder und mehr": 16 bytes
    char buffer[3] = {};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(translateText(&table, buffer, sizeof buffer, "Bands", true));
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(buffer, "B");  // "Bä" would need three bytes
    EXPECT_EQ(message, "Translated text is too long (16 bytes, max 2): B\xC3\xA4nder und mehr\n");

    char fits[6] = {};
    EXPECT_TRUE(translateText(&table, fits, sizeof fits, "Bands", true));
    EXPECT_STREQ(fits, "B\xC3\xA4nd");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(translateText(&table, fits, sizeof fits, "Presets", true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // English is cut quietly
    EXPECT_STREQ(fits, "Prese");
}

// A language line loses the blanks at the ends of its English text, so a
// text such as "Medium " finds the translation of "Medium" and keeps its
// blanks; a translation of the text as it is still comes first.
TEST(TranslateText, ATextWithBlanksAtItsEndsTakesTheTranslationOfItsTrimmedForm)
{
    TranslationTable table;
    table.parseLanguageText("Medium                   = Mittel\nIN = EIN\nLow = Niedrig\n");
    table.set("Low ", "Tief ");  // a translation of its own (set by hand)
    struct Case {
        const char* english;
        const char* expected;
    } cases[] = {
        {"Medium ", "Mittel "}, {"Medium", "Mittel"},     {" IN  ", " EIN  "}, {"Low ", "Tief "},
        {"Low  ", "Niedrig  "}, {"Mediums ", "Mediums "}, {"   ", "   "},
    };
    for (const Case& c : cases) {
        char buffer[32] = "x";
        translateText(&table, buffer, sizeof buffer, c.english, true);
        EXPECT_STREQ(buffer, c.expected) << '"' << c.english << '"';
    }
    char buffer[32] = {};
    translateText(&table, buffer, sizeof buffer, "Medium ", false);
    EXPECT_STREQ(buffer, "Medium ");

    // The template carries the translation found that way, and reads back.
    const std::string folder = homeFolder() + "/blanks";
    ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
    TranslationTemplate tmpl;
    ASSERT_TRUE(tmpl.open(folder.c_str(), nullptr));
    EXPECT_TRUE(writeTranslationLine(tmpl.file(), tmpl.written(), &table, "Medium "));
    EXPECT_TRUE(tmpl.close());
    char expected[128];
    std::snprintf(expected, sizeof expected, "%-50s= %s\n", "Medium ", "Mittel ");
    EXPECT_EQ(readFile(folder + "/Export.vnl"), expected);
}

TEST(TranslateText, NumberedTextsKeepTheirNumbers)
{
    TranslationTable table;
    table.set("Band # threshold #", "Schwelle # von Band #");
    table.set("Band 1 threshold 2", "Sonderfall");
    EXPECT_EQ(numberedTranslationKey("Band 10 threshold 3 dB"), "Band # threshold # dB");

    std::string translated;
    EXPECT_TRUE(translateNumberedText(&table, translated, "Band 7 threshold 12", true));
    EXPECT_EQ(translated, "Schwelle 7 von Band 12");
    EXPECT_FALSE(translateNumberedText(&table, translated, "Band 7 threshold 12", true));
    EXPECT_TRUE(translateNumberedText(&table, translated, "Band 1 threshold 2", true));
    EXPECT_EQ(translated, "Sonderfall");
    EXPECT_TRUE(translateNumberedText(&table, translated, "Band 7 threshold 12", false));
    EXPECT_EQ(translated, "Band 7 threshold 12");
    EXPECT_TRUE(translateNumberedText(&table, translated, "Gain 3", true));
    EXPECT_EQ(translated, "Gain 3");
}

TEST(TranslationTemplate, LinesArePaddedEscapedWrittenOnceAndReadBack)
{
    TranslationTable table;
    table.set("Presets", "Voreinstellungen");
    table.set("a=b", "c\\d\ne");
    const std::string folder = homeFolder() + "/template";
    ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
    TranslationTemplate tmpl;
    ASSERT_TRUE(tmpl.open(folder.c_str(), nullptr));
    EXPECT_EQ(tmpl.path(), folder + "/Export.vnl");
    EXPECT_TRUE(writeTranslationLine(tmpl.file(), tmpl.written(), &table, "Presets"));
    EXPECT_FALSE(writeTranslationLine(tmpl.file(), tmpl.written(), &table, "Presets"));
    EXPECT_FALSE(writeTranslationLine(tmpl.file(), tmpl.written(), &table, "%+.1 12"));
    EXPECT_FALSE(writeTranslationLine(tmpl.file(), tmpl.written(), &table, ""));
    EXPECT_TRUE(writeTranslationLine(tmpl.file(), tmpl.written(), &table, "a=b"));
    EXPECT_TRUE(writeTranslationLine(tmpl.file(), tmpl.written(), &table, "Untranslated"));
    const std::string longText(60, 'L');
    EXPECT_TRUE(writeTranslationLine(tmpl.file(), tmpl.written(), nullptr, longText.c_str()));
    EXPECT_TRUE(tmpl.close());

    char expected[512];
    std::snprintf(expected, sizeof expected, "%-50s= %s\n%-50s= %s\n%-50s= %s\n%s= %s\n", "Presets",
                  "Voreinstellungen", "a\\=b", "c\\\\d\\ne", "Untranslated", "Untranslated", longText.c_str(),
                  longText.c_str());
    const std::string written = readFile(folder + "/Export.vnl");
    EXPECT_EQ(written, expected);

    TranslationTable back;
    EXPECT_EQ(back.parseLanguageText(written), 4u);
    EXPECT_EQ(translationOf(back, "Presets"), "Voreinstellungen");
    EXPECT_EQ(translationOf(back, "a=b"), "c\\d\ne");
    EXPECT_EQ(translationOf(back, longText.c_str()), longText);
}

TEST(TranslationTemplate, FallsBackToTheSecondFolder)
{
    const std::string fallback = homeFolder();
    TranslationTemplate tmpl;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(tmpl.open((fallback + "/missing-folder").c_str(), fallback.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing-folder/Export.vnl"), std::string::npos);
    EXPECT_EQ(tmpl.path(), fallback + "/Export.vnl");
    EXPECT_TRUE(tmpl.close());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tmpl.open((fallback + "/missing-folder").c_str(), nullptr));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tmpl.file(), nullptr);
}

TEST(Languages, TwentyFiveBuiltInLanguagesNamedWithTheirNativeNames)
{
    ASSERT_EQ(builtInLanguageCount(), 25);
    std::set<std::string> names;
    for (int i = 0; i < builtInLanguageCount(); ++i) {
        const BuiltInLanguage& language = builtInLanguage(i);
        std::string name = language.fileName;
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second);
        ASSERT_GT(name.size(), 4u);
        EXPECT_EQ(name.substr(name.size() - 4), ".vnl");
        size_t open = name.find(" (");
        ASSERT_NE(open, std::string::npos);
        EXPECT_EQ(name[name.size() - 5], ')');
        TranslationTable table;
        EXPECT_GT(table.parseLanguageText(language.text), 0u);
        EXPECT_EQ(findBuiltInLanguage(name.substr(0, name.size() - 4)), i);
        EXPECT_EQ(findBuiltInLanguage(name), i);
    }
    EXPECT_EQ(findBuiltInLanguage("German"), -1);

    TranslationTable table;
    ASSERT_TRUE(table.loadLanguage(nullptr, "German (Deutsch)"));
    char caption[192] = {};
    translateText(&table, caption, sizeof caption, "Output level", true);
    EXPECT_STREQ(caption, "Ausgangspegel");
}

TEST(Languages, LanguageFilesAreReadOnlyFromTheFolder)
{
    const std::string folder = homeFolder() + "/lang";
    ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
    writeFile(folder + "/Pirate.vnl", "Presets = Treasure maps\n");
    writeFile(homeFolder() + "/Outside.vnl", "Presets = Escaped\n");

    TranslationTable table;
    ASSERT_TRUE(table.loadLanguage(folder.c_str(), "Pirate"));
    EXPECT_EQ(translationOf(table, "Presets"), "Treasure maps");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(table.loadLanguage(folder.c_str(), "../Outside"));
    EXPECT_FALSE(table.loadLanguage(folder.c_str(), "..\\Outside"));
    EXPECT_FALSE(table.loadLanguage(folder.c_str(), "Missing"));
    EXPECT_FALSE(table.loadLanguage(nullptr, "Pirate"));
    EXPECT_FALSE(table.loadLanguage(folder.c_str(), ""));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(translationOf(table, "Presets"), "Treasure maps");
}

}  // namespace velorin
