#include <gtest/gtest.h>

#include <string>

#include "PagesTestSupport.h"
#include "model/ModelTestSupport.h"
#include "pages/SettingsSections.h"
#include "settings/SettingsTree.h"

namespace velorin {

using namespace modeltest;

TEST(SettingsSections, RowsAndTheirWrittenNames)
{
    ensurePageStatics();
    struct Row {
        SettingsSection section;
        int index;
        const char* name;
        const char* written;
    } rows[] = {
        {SettingsSection::UserRights, 0, "User rights", "User rights"},
        {SettingsSection::StreamingDabHd, 19, "Streaming/DAB/HD", "Lossy compression output optimization"},
        {SettingsSection::Configuration, 20, "TreskVNQ Configuration", "Velorin Configuration"},
        {SettingsSection::GlobalProcessing, 22, "Global processing settings", "Common"},
        {SettingsSection::Polling, 24, "Polling", "Velorin Dynamic Settings"},
        {SettingsSection::DirectSoundcardAccessFm, 25, "Direct soundcard access", "FM Transmitter"},
        {SettingsSection::DirectSoundcardAccess, 26, "Direct soundcard access", "Direct soundcard access"},
        {SettingsSection::FmSca, 27, "FM SCA", "Side Channels"},
        {SettingsSection::FmTransmitterCommon, 29, "FM Transmitter", "Common"},
        {SettingsSection::Bs412Singleband, 34, "BS412", "Singleband Compressor"},
        {SettingsSection::Agc, 39, "AGC", "Pre Compressor"},
        {SettingsSection::MultibandCompressor1, 53, "Multiband Compressor 1", "Multiband Compressor 3"},
        {SettingsSection::MultibandCompressor2, 54, "Multiband Compressor 2", "Multiband Compressor 5"},
        {SettingsSection::BandpassFilter, 66, "Bandpass Filter", "Output Filter"},
        {SettingsSection::ClipperCommon, 68, "Clipper", "Common"},
        {SettingsSection::ClipperLossy, 69, "Clipper", "Lossy compression output optimization"},
        {SettingsSection::MicrophoneSinglebandCompressor, 84, "Microphone - Singleband Compressor",
         "Microphone - Singleband Compressor"},
        {SettingsSection::PresetInfo, 86, "Preset info", "Preset info"},
        {SettingsSection::RecentPresets, 87, "Recent presets", "Recent presets"},
    };
    EXPECT_EQ(kSettingsSectionCount, 88);
    for (const Row& r : rows) {
        const LabelRecord& record = settingsSection(r.section);
        EXPECT_EQ(&record, &settingsSections[r.index]);
        EXPECT_STREQ(record.name, r.name);
        EXPECT_STREQ(record.writeName(), r.written);
        EXPECT_EQ(record.count, std::string(r.name) == r.written ? 1 : 2) << r.name;
    }
    // Every row is filled, none is cut, and alternatives are never empty.
    int alternatives = 0;
    for (const LabelRecord& record : settingsSections) {
        EXPECT_GE(record.count, 1);
        EXPECT_LE(std::string(record.name).size(), 37u);
        if (record.count == 2) {
            ++alternatives;
            EXPECT_NE(record.alternativeName[0], '\0');
        }
    }
    EXPECT_EQ(alternatives, 17);

    // The effective name is the alternative only when that is not empty.
    LabelRecord emptyAlternative;
    makeLabelRecord(emptyAlternative, "Name", "");
    EXPECT_STREQ(emptyAlternative.writeName(), "Name");
}

namespace {

// A small tree of settings bound to section rows that share file sections.
class SectionTree : public ::testing::Test {
protected:
    SectionTree()
    {
        ensurePageStatics();
        TreeBuilder b(*fixture.parSet);
        agc = bind(b, 1, SettingsSection::Agc, "AG12");
        global = bind(b, 2, SettingsSection::GlobalProcessing, "GlobA");
        clipper = bind(b, 3, SettingsSection::ClipperCommon, "ClipA");
        fmCommon = bind(b, 4, SettingsSection::FmTransmitterCommon, "FmComA");
        soundcardFm = bind(b, 5, SettingsSection::DirectSoundcardAccessFm, "DsaA");
        soundcard = bind(b, 6, SettingsSection::DirectSoundcardAccess, "DsaB");
        fm = bind(b, 7, SettingsSection::FmTransmitter, "FmA");
        bandpass = bind(b, 8, SettingsSection::BandpassFilter, "BpA");
        multiband = bind(b, 9, SettingsSection::MultibandCompressor1, "MbA");
        b.finish();
    }

    PEnum* bind(TreeBuilder& b, int id, SettingsSection section, const char* key)
    {
        LabelRecord keyLabel = makeLabel(key);
        return b.add(new PEnum(fixture.parSet, kViewMask, id, &agcTypeOptions, false, 1.0f, 1, key,
                               &settingsSection(section), &keyLabel, key, 0));
    }

    ModelFixture fixture;
    PEnum* agc;
    PEnum* global;
    PEnum* clipper;
    PEnum* fmCommon;
    PEnum* soundcardFm;
    PEnum* soundcard;
    PEnum* fm;
    PEnum* bandpass;
    PEnum* multiband;
};

}  // namespace

TEST_F(SectionTree, GroupsAreWrittenUnderTheirEffectiveNames)
{
    for (PEnum* p : {agc, global, clipper, fmCommon, soundcardFm, soundcard, fm, bandpass, multiband})
        p->setValue(2);
    SettingsTree tree;
    fixture.parSet->writeSettingsTree(tree, ID_SAVE_TOTALINI, 0, -1);
    const struct {
        const char* section;
        const char* key;
    } expected[] = {
        {"Pre Compressor", "AG12"}, {"Common", "GlobA"},        {"Common", "ClipA"},
        {"Common", "FmComA"},       {"FM Transmitter", "DsaA"}, {"Direct soundcard access", "DsaB"},
        {"FM Transmitter", "FmA"},  {"Output Filter", "BpA"},   {"Multiband Compressor 3", "MbA"},
    };
    for (auto e : expected) {
        const std::string* value = tree.findValue(e.section, e.key);
        ASSERT_NE(value, nullptr) << e.section << " " << e.key;
        EXPECT_EQ(*value, "AGC 2");
    }
    EXPECT_EQ(tree.findSection("AGC"), nullptr);
    EXPECT_EQ(tree.findSection("Clipper"), nullptr);
    EXPECT_EQ(tree.sectionCount(), 6u);
}

// Rows whose name is itself a file section ("FM Transmitter") read their
// values from the section they are written under.
TEST_F(SectionTree, SharedSectionsReadBackEveryGroup)
{
    SettingsTree tree;
    tree.setValue("Common", "FmComA", "Adaptive");
    tree.setValue("Common", "GlobA", "Adaptive");
    tree.setValue("FM Transmitter", "FmComA", "AGC 2");  // the same key elsewhere
    tree.setValue("FM Transmitter", "DsaA", "Adaptive");
    tree.setValue("Direct soundcard access", "DsaB", "AGC 2");
    tree.setValue("Pre Compressor", "AG12", "Adaptive");
    ASSERT_TRUE(fixture.parSet->applySettingsTree(tree, ID_SAVE_TOTALINI, false, -1));
    EXPECT_EQ(fmCommon->value(ValueCopy::Current), 3);
    EXPECT_EQ(global->value(ValueCopy::Current), 3);
    EXPECT_EQ(soundcardFm->value(ValueCopy::Current), 3);
    EXPECT_EQ(soundcard->value(ValueCopy::Current), 2);
    EXPECT_EQ(agc->value(ValueCopy::Current), 3);
}

}  // namespace velorin
