#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "PagesTestSupport.h"
#include "model/TestTree.h"
#include "params/PEnum.h"
#include "settings/Translation.h"

namespace velorin {

namespace {

struct Option {
    int32_t value;
    const char* key;
    const char* text;
};

struct ListCase {
    const char* name;
    const StaticOptionList* list;
    int count;
    Option first;
    Option last;
};

const char* const kRulesText =
    "\"Rules Are Meant To Be Broken\" mode, may change sound of existing presets (louder, punchier, cleaner)";

// Every static list in building order: its option count and its first and
// last options.
const ListCase kLists[] = {
    {"crvxBitrateV1Options",
     &crvxBitrateV1Options,
     5,
     {320, "320", "320 kbit/s (standard)"},
     {400, "400", "400 kbit/s"}},
    {"crvxBitrateV2Options",
     &crvxBitrateV2Options,
     12,
     {320, "320", "320 kbit/s (standard)"},
     {800, "800", "800 kbit/s (Version 4+)"}},
    {"crvxPlusBitrateOptions",
     &crvxPlusBitrateOptions,
     14,
     {176, "176", "176 kbit/s (low quality, may exceed ITU-R.1268)"},
     {800, "800", "800 kbit/s, compatible with non-Corvex+ decoders"}},
    {"crvxVbrMaxBitrateOptions",
     &crvxVbrMaxBitrateOptions,
     15,
     {0, "0", "Follow main"},
     {800, "800", "800 kbit/s"}},
    {"crvxVbrNoiseThresholdOptions",
     &crvxVbrNoiseThresholdOptions,
     17,
     {256, "-48 dB", "-48 dB (8 bits, cassette tape without noise reduction)"},
     {1, "-96 dB", "-96 dB (16 bits, CD)"}},
    {"crvxVersionOptions", &crvxVersionOptions, 4, {0, "1", "1"}, {3, "4", "4"}},
    {"crvxRistModeOptions",
     &crvxRistModeOptions,
     3,
     {21, "Static IPs", "Main profile - Encoder sends to decoders with static IPs"},
     {23, "Expert", "Expert mode: Specify RIST URL"}},
    {"gpsDeviceOptions",
     &gpsDeviceOptions,
     8,
     {-1, "Other input", "Custom device name"},
     {-2, "System clock", "Use system clock (enable NTP)"}},
    {"gpsBaudrateOptions", &gpsBaudrateOptions, 11, {2400, "2400", "2400"}, {256000, "256000", "256000"}},
    {"crvxPortOptions", &crvxPortOptions, 2, {8854, "8854", "8854"}, {8855, "8855", "8855"}},
    {"cpuThreadOptions", &cpuThreadOptions, 7, {1, "1", "1"}, {7, "7", "7"}},
    {"rdsAfMethodOptions", &rdsAfMethodOptions, 2, {0, "A", "A"}, {2, "B multiple", "B"}},
    {"rdsPinDayOptions", &rdsPinDayOptions, 31, {1, "1", "1"}, {31, "31", "31"}},
    {"rdsPinHourOptions", &rdsPinHourOptions, 24, {0, "0", "0"}, {23, "23", "23"}},
    {"rdsPinMinuteOptions", &rdsPinMinuteOptions, 60, {0, "0", "0"}, {59, "59", "59"}},
    {"rdsAfFrequencyOptions", &rdsAfFrequencyOptions, 341, {-1, "0", "--.-"}, {339, "1602", "1602"}},
    {"rdsAfTuningFrequencyOptions",
     &rdsAfTuningFrequencyOptions,
     206,
     {-1, "0", "--.-"},
     {204, "107.9", "107.9"}},
    {"rdsAfFrequency10kHzOptions",
     &rdsAfFrequency10kHzOptions,
     341,
     {-1, "0", "--.-"},
     {339, "1602", "1720"}},
    {"rdsPtyOptions", &rdsPtyOptions, 32, {0, "0", "None"}, {31, "31", "Alarm - Alarm ! (Alarm !)"}},
    {"rbdsPtyOptions", &rbdsPtyOptions, 32, {0, "0", "None"}, {31, "31", "Emergency"}},
    {"rdsTextEncodingOptions", &rdsTextEncodingOptions, 3, {0, "0", "UTF-8"}, {1, "1", "Windows-1252"}},
    {"uecpPsnOptions", &uecpPsnOptions, 256, {-1, "OFF", "-"}, {255, "255", "255"}},
    {"uecpModeOptions", &uecpModeOptions, 2, {0, "UECP", "UECP"}, {1, "ASCII", "ASCII"}},
    {"uecpTransportOptions", &uecpTransportOptions, 2, {0, "TCP", "TCP/IP"}, {1, "UDP", "UDP/IP"}},
    {"preemphasisTimeOptions", &preemphasisTimeOptions, 2, {0, "50", "50 \u00B5s"}, {1, "75", "75 \u00B5s"}},
    {"mpxOversamplingOptions",
     &mpxOversamplingOptions,
     3,
     {0, "Never", "Never oversample (Non-compliant FM)"},
     {2, "Always", "Always use oversampling"}},
    {"compositeSsbTypeOptions",
     &compositeSsbTypeOptions,
     4,
     {1, "Standard", "Normal steepness"},
     {4, "Hilbert", "Extreme (pure Hilbert) - bad!"}},
    {"rds2LogoTypeOptions",
     &rds2LogoTypeOptions,
     5,
     {0, "0", "Ratio 1:1, at most 3000 bytes"},
     {255, "Random", "No logo, send random bits for modulation testing"}},
    {"amAsymmetryDirectionOptions",
     &amAsymmetryDirectionOptions,
     2,
     {0, "Top", "Top"},
     {1, "Bottom", "Bottom"}},
    {"watchcatOutputTargetOptions",
     &watchcatOutputTargetOptions,
     7,
     {1, "Nothing", "Nothing (causes problems in SAM)"},
     {2, "Unprocessed input", "Input without processing"}},
    {"latencyBlockSizeOptions",
     &latencyBlockSizeOptions,
     6,
     {7, "128", "128 samples"},
     {12, "4096", "4096 samples"}},
    {"heavyProcessingLimitOptions",
     &heavyProcessingLimitOptions,
     6,
     {5, "1", "Very low (Pi 3)"},
     {0, "Limitless", "Limitless, follow preset"}},
    {"cpuPreferenceOptions",
     &cpuPreferenceOptions,
     4,
     {1, "Throughput", "Optimize for throughput"},
     {0, "None", "Only use one thread"}},
    {"webResetCommandOptions",
     &webResetCommandOptions,
     3,
     {10384, "Reset all audio settings", "Reset all audio settings"},
     {10386, "Reset all settings (factory reset)", "Reset all settings (factory reset)"}},
    {"dehummerPlaceOptions",
     &dehummerPlaceOptions,
     2,
     {0, "0", "Before Declipper"},
     {1, "1", "After Declipper"}},
    {"declipIfOptions", &declipIfOptions, 4, {1, "1", "Short term"}, {4, "4", "Both"}},
    {"dequantizerBlockSizeOptions",
     &dequantizerBlockSizeOptions,
     3,
     {0, "Big only", "Big only (worst quality)"},
     {2, "All", "All (best quality)"}},
    {"topEndGenerationOptions",
     &topEndGenerationOptions,
     3,
     {1, "Smart", "Smart, based on audio"},
     {2, "Always", "Always generate top end"}},
    {"detectionTypeOptions",
     &detectionTypeOptions,
     7,
     {0, "Peak", "Peak"},
     {1, "RMS", "  Averaging (deprecated, compatibility +2.3 dB)"}},
    {"digitalDetectionTypeOptions",
     &digitalDetectionTypeOptions,
     7,
     {0, "Peak", "Peak"},
     {1, "RMS", "RMS (compatibility +2.3 dB) (Averaging +2.3 dB in Analog mode)"}},
    {"compressorTypeOptions", &compressorTypeOptions, 2, {1, "Old", "Digital"}, {2, "New", "Analog"}},
    {"compressorTypeAdaptiveOptions",
     &compressorTypeAdaptiveOptions,
     3,
     {1, "Old", "Digital"},
     {3, "Dynamic", "Adaptive"}},
    {"multiband2TypeOptions",
     &multiband2TypeOptions,
     3,
     {2, "New", "Analog"},
     {7, "Dynamic (Full)", "Adaptive (fully) - for parallel compression"}},
    {"agcTypeOptions", &agcTypeOptions, 3, {1, "AGC 1", "Legacy AGC"}, {3, "Adaptive", "Adaptive AGC"}},
    {"bandCountOptions", &bandCountOptions, 9, {1, "1", "1"}, {9, "9", "9"}},
    {"agcBandCountOptions", &agcBandCountOptions, 3, {1, "1", "1"}, {3, "3", "3"}},
    {"agc2BandCountOptions", &agc2BandCountOptions, 4, {1, "1", "1"}, {4, "4", "4"}},
    {"agcBlockSizeOptions",
     &agcBlockSizeOptions,
     4,
     {512, "512", "512"},
     {16384, "Follow latency", "Follow latency"}},
    {"adaptivePeakModeOptions", &adaptivePeakModeOptions, 2, {0, "0", "RMS"}, {1, "1", "Peak"}},
    {"windowShapeOptions",
     &windowShapeOptions,
     5,
     {0, "0", "V shape"},
     {5, "V for attack, U for release", "U shape for release, V shape for attack"}},
    {"releaseTypeOptions",
     &releaseTypeOptions,
     4,
     {0, "Standard", "Standard release"},
     {1, "Progressive only for variable speed", "Progressive release, but not for maximum speed"}},
    {"softLinkingOptions", &softLinkingOptions, 3, {0, "0", "Off"}, {2, "Upwards", "Upwards only"}},
    {"limitTypeOptions",
     &limitTypeOptions,
     4,
     {2, "2", "Follow RMS/Ratio of Compressor"},
     {3, "3", "Traditional limiter"}},
    {"highpassLinearityOptions",
     &highpassLinearityOptions,
     3,
     {0, "Auto", "Automatic selection - phase linear if it does not cause artifacts"},
     {2, "No", "Never phase linear"}},
    {"highpassOrderOptions", &highpassOrderOptions, 4, {2, "2", "2"}, {8, "8", "8"}},
    {"phaseRotatorPlaceOptions",
     &phaseRotatorPlaceOptions,
     2,
     {1, "1", "Before all processing"},
     {0, "0", "Before the final clipper"}},
    {"equalizerPlaceOptions",
     &equalizerPlaceOptions,
     5,
     {0, "Before Multibands", "Before Multibands"},
     {4, "Before Clipper", "Before Clipper"}},
    {"parametricEqOptions",
     &parametricEqOptions,
     2,
     {0, "0", "Draw by hand"},
     {1, "1", "Use parametric settings"}},
    {"reverbTypeOptions", &reverbTypeOptions, 2, {0, "Room", "Room (3D)"}, {1, "Plate", "Plate (2D)"}},
    {"bassEqPlaceOptions",
     &bassEqPlaceOptions,
     2,
     {0, "Before Multibands", "Before Multibands"},
     {1, "Between Multibands", "Between Multibands"}},
    {"bassEqModeOptions",
     &bassEqModeOptions,
     2,
     {0, "0", "Adjust bass bands relative to each other (ignore top band levels)"},
     {1, "1", "Adjust bass bands relative to top band"}},
    {"bassEqBandCountOptions", &bassEqBandCountOptions, 8, {2, "2", "1"}, {9, "9", "8"}},
    {"immersiveBassPlaceOptions",
     &immersiveBassPlaceOptions,
     6,
     {0, "Before Phase Delay", "Before Auto EQ"},
     {5, "After Multibands", "After Multibands"}},
    {"multibandPlaceOptions",
     &multibandPlaceOptions,
     3,
     {0, "Before Multibands", "Before Multibands"},
     {2, "After Multibands", "After Multibands"}},
    {"highsExciterPlaceOptions",
     &highsExciterPlaceOptions,
     3,
     {0, "Before Multibands", "Before Multibands"},
     {2, "After Multibands", "After Multibands"}},
    {"highsExciterOversamplingOptions",
     &highsExciterOversamplingOptions,
     3,
     {0, "No", "Not oversampled"},
     {2, "4", "4x oversampled"}},
    {"basstardizerPlaceOptions",
     &basstardizerPlaceOptions,
     2,
     {1, "Between Multibands", "Between Multibands"},
     {2, "After Multibands", "After Multibands"}},
    {"bassExciterQualityOptions",
     &bassExciterQualityOptions,
     4,
     {1, "High", "High (100%)"},
     {4, "Very low", "Very low (25%)"}},
    {"bs412PlaceOptions",
     &bs412PlaceOptions,
     2,
     {0, "Legacy", "Before bass clipper; also affects HD output (bad, for compatibility)"},
     {1, "New", "Before final clipper (optimal)"}},
    {"bassClipperPlaceOptions",
     &bassClipperPlaceOptions,
     2,
     {0, "Before clipper", "Before clipper"},
     {1, "Before singleband compressor", "Before singleband compressor"}},
    {"bassClipperShapeOptions",
     &bassClipperShapeOptions,
     4,
     {0, "Hard", "Hard"},
     {3, "Configurable", "Asymptotic (configurable)"}},
    {"harmonicsRemovalOptions",
     &harmonicsRemovalOptions,
     2,
     {1, "Limit below thesholds", "Limit harmonics below thresholds"},
     {0, "Reduce by specified amount", "Reduce all harmonics by a specified amount"}},
    {"legacyLoudnessModeOptions",
     &legacyLoudnessModeOptions,
     3,
     {0, "0", kRulesText},
     {1, "1", "Legacy mode, don't use this"}},
    {"preLimiterBandsOptions", &preLimiterBandsOptions, 9, {4, "8", "8 bands"}, {12, "2048", "2048 bands"}},
    {"highsGapProtectionMethodOptions",
     &highsGapProtectionMethodOptions,
     3,
     {0, "Legacy", "Legacy (bad, for compatibility)"},
     {2, "Moving slopes Composite",
      "Improved protection (slightly better, higher CPU when using Composite Clipper)"}},
};

void expectOption(const OptionItem* item, const Option& expected, const char* list, int position)
{
    SCOPED_TRACE(std::string(list) + " position " + std::to_string(position));
    EXPECT_EQ(item->value, expected.value);
    EXPECT_STREQ(item->key(), expected.key);
    EXPECT_STREQ(item->text(), expected.text);
}

bool hasEdgeBlank(const std::string& s)
{
    return !s.empty() && (s.front() == ' ' || s.back() == ' ');
}

}  // namespace

TEST(OptionLists, EveryListWithItsCountEndsAndInvariants)
{
    ensurePageStatics();
    ASSERT_EQ(staticOptionListCount(), 75);
    ASSERT_EQ(std::size(kLists), 75u);
    for (int i = 0; i < staticOptionListCount(); ++i) {
        const ListCase& c = kLists[i];
        const NamedOptionList named = staticOptionList(i);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(named.name, c.name);  // building order
        EXPECT_EQ(named.list, c.list);
        const StaticOptionList& list = *c.list;
        ASSERT_EQ(list.count(), c.count);
        expectOption(list.item(0), c.first, c.name, 0);
        expectOption(list.item(c.count - 1), c.last, c.name, c.count - 1);

        std::set<int32_t> values;
        std::set<std::string> keys;
        for (int p = 0; p < list.count(); ++p) {
            const OptionItem* item = list.item(p);
            const std::string key = item->key();
            const std::string text = item->text();
            SCOPED_TRACE("position " + std::to_string(p) + " key \"" + key + "\"");
            EXPECT_TRUE(values.insert(item->value).second) << "value repeats";
            EXPECT_TRUE(keys.insert(key).second) << "key repeats";
            EXPECT_NE(item->value, kEnumUnknown);
            EXPECT_FALSE(key.empty());
            EXPECT_EQ(key.find_first_of("=\"'"), std::string::npos);
            EXPECT_FALSE(hasEdgeBlank(key));
            EXPECT_LE(key.size(), 38u);
            EXPECT_FALSE(text.empty());
            EXPECT_LE(text.size(), 101u);
            EXPECT_EQ(item->level, 0);
            EXPECT_EQ(item->selectable, 1);
        }
    }
}

TEST(OptionLists, RuleMadeListsFollowTheirRules)
{
    ensurePageStatics();
    // Alternative frequencies: value = position - 1; FM, then LF and MF on the
    // 9 kHz raster; the 10 kHz list differs only in its MF texts.
    struct Af {
        int position;
        int32_t value;
        const char* key;
        const char* text;
        const char* text10k;
    } af[] = {
        {1, 0, "87.5", "87.5 (unsupported)", "87.5 (unsupported)"},
        {2, 1, "87.6", "87.6", "87.6"},
        {109, 108, "98.3", "98.3", "98.3"},
        {205, 204, "107.9", "107.9", "107.9"},
        {206, 205, "153", "153", "153"},
        {211, 210, "198", "198", "198"},
        {220, 219, "279", "279", "279"},
        {221, 220, "531", "531", "530"},
        {271, 270, "981", "981", "1030"},
        {328, 327, "1494", "1494", "1600"},
    };
    for (const Af& a : af) {
        expectOption(rdsAfFrequencyOptions.item(a.position), {a.value, a.key, a.text}, "AF", a.position);
        expectOption(rdsAfFrequency10kHzOptions.item(a.position), {a.value, a.key, a.text10k}, "AF 10 kHz",
                     a.position);
    }
    for (int p = 0; p < rdsAfFrequencyOptions.count(); ++p) {
        EXPECT_EQ(rdsAfFrequencyOptions.item(p)->value, p - 1);
        EXPECT_STREQ(rdsAfFrequency10kHzOptions.item(p)->key(), rdsAfFrequencyOptions.item(p)->key());
    }
    for (int p = 0; p < rdsAfTuningFrequencyOptions.count(); ++p) {
        const OptionItem* a = rdsAfFrequencyOptions.item(p);
        expectOption(rdsAfTuningFrequencyOptions.item(p), {a->value, a->key(), a->text()}, "tuning", p);
    }
    // Programme service numbers, band counts, pre-limiter bands, PTY keys.
    expectOption(uecpPsnOptions.item(1), {1, "1", "1"}, "PSN", 1);
    expectOption(uecpPsnOptions.item(200), {200, "200", "200"}, "PSN", 200);
    expectOption(bassEqBandCountOptions.item(2), {4, "4", "3"}, "Bass EQ bands", 2);
    expectOption(preLimiterBandsOptions.item(7), {11, "1024", "1024 bands"}, "pre-limiter bands", 7);
    expectOption(rdsPinMinuteOptions.item(7), {7, "7", "7"}, "minute", 7);
    for (int p = 0; p < 32; ++p) {
        EXPECT_EQ(rdsPtyOptions.item(p)->value, p);
        EXPECT_EQ(rbdsPtyOptions.item(p)->value, p);
        EXPECT_EQ(std::string(rdsPtyOptions.item(p)->key()), std::to_string(p));
        EXPECT_STREQ(rbdsPtyOptions.item(p)->key(), rdsPtyOptions.item(p)->key());
    }
    // The two detection lists share values and keys; the digital texts pad
    // their first word to twelve characters.
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(detectionTypeOptions.item(p)->value, digitalDetectionTypeOptions.item(p)->value);
        EXPECT_STREQ(detectionTypeOptions.item(p)->key(), digitalDetectionTypeOptions.item(p)->key());
        const std::string digital = digitalDetectionTypeOptions.item(p)->text();
        if (p >= 1 && p <= 5) {
            EXPECT_EQ(digital.find('('), 12u) << digital;
        }
        if (p >= 3) {
            EXPECT_EQ(std::string(detectionTypeOptions.item(p)->text()).find_first_not_of(' '), 2u);
        }
    }
    // The highs exciter's list is a list object of its own with equal options.
    EXPECT_NE(&highsExciterPlaceOptions, &multibandPlaceOptions);
    for (int p = 0; p < 3; ++p) {
        const OptionItem* a = multibandPlaceOptions.item(p);
        expectOption(highsExciterPlaceOptions.item(p), {a->value, a->key(), a->text()}, "highs exciter", p);
    }
    EXPECT_STREQ(heavyProcessingLimitOptions.item(3)->text(), "Medium ");
}

// Settings texts through an enumeration over the real lists: the value held,
// the key written back and the text shown.
TEST(OptionLists, SettingsTextsThroughAnEnumeration)
{
    ensurePageStatics();
    TestTree tree;
    struct Case {
        const char* what;
        const StaticOptionList* list;
        int32_t initial;
        const char* stored;   // the settings text read
        int32_t value;        // value held afterwards
        const char* written;  // settings text written back
        const char* shown;
    } cases[] = {
        {"noise threshold", &crvxVbrNoiseThresholdOptions, 256, "-58 dB", 80, "-58 dB",
         "-58 dB (cassette tape with Dolby B noise reduction)"},
        {"noise threshold", &crvxVbrNoiseThresholdOptions, 256, "-86 dB", 3, "-86 dB", "-86 dB"},
        {"AF", &rdsAfFrequencyOptions, -1, "98.3", 108, "98.3", "98.3"},
        {"AF", &rdsAfFrequencyOptions, -1, "1602", 339, "1602", "1602"},
        {"AF", &rdsAfFrequencyOptions, 1, "0", -1, "0", "--.-"},
        {"AF", &rdsAfFrequencyOptions, 1, "87.5", 0, "87.5", "87.5 (unsupported)"},
        {"AF 108.0", &rdsAfFrequencyOptions, 1, "108.0", 1, "87.6", "87.6"},
        {"AF 87.50", &rdsAfFrequencyOptions, 1, "87.50", 1, "87.6", "87.6"},
        {"minute 07", &rdsPinMinuteOptions, 30, "07", 30, "30", "30"},
        {"minute 7", &rdsPinMinuteOptions, 30, "7", 7, "7", "7"},
        {"logo", &rds2LogoTypeOptions, 0, "Random", 255, "Random",
         "No logo, send random bits for modulation testing"},
        {"heavy", &heavyProcessingLimitOptions, 0, "1", 5, "1", "Very low (Pi 3)"},
        {"heavy", &heavyProcessingLimitOptions, 5, "0", 1, "0", "Sane maximum"},
        {"AGC block", &agcBlockSizeOptions, 512, "Follow latency", 16384, "Follow latency", "Follow latency"},
        {"EQ place", &equalizerPlaceOptions, 0, "Between Multibands", 1, "Between Multibands",
         "Before Multibands"},
        {"EQ place", &equalizerPlaceOptions, 0, "Between Multibands new", 2, "Between Multibands new",
         "Between Multibands"},
        {"immersive", &immersiveBassPlaceOptions, 0, "After AGC", 2, "After AGC", "Before Multibands"},
        {"immersive", &immersiveBassPlaceOptions, 0, "Before Multibands", 3, "Before Multibands",
         "Before Multibands, after True Bass if set to Before Multibands (bad)"},
        {"latency", &latencyBlockSizeOptions, 7, "1024", 10, "1024", "1024 samples"},
        {"pre-limiter", &preLimiterBandsOptions, 4, "1024", 11, "1024", "1024 bands"},
        {"detection", &detectionTypeOptions, 0, "Symmetrical RMS", 9, "Symmetrical RMS", "Symmetric RMS"},
        {"detection", &digitalDetectionTypeOptions, 0, "Symmetrical RMS", 9, "Symmetrical RMS",
         "RMS         (Symmetrical RMS in Analog mode)"},
        {"trailing blanks", &agcBlockSizeOptions, 512, "2048  ", 2048, "2048", "2048"},
        {"leading blank", &agcBlockSizeOptions, 1024, " 2048", 1024, "1024", "1024"},
        {"case", &compositeSsbTypeOptions, 2, "standard", 2, "Optimal", "Probably optimal"},
        {"harmonics", &harmonicsRemovalOptions, 0, "Limit below thesholds", 1, "Limit below thesholds",
         "Limit harmonics below thresholds"},
        {"legacy", &legacyLoudnessModeOptions, 0, "Safe", 2, "Safe",
         "Improved legacy mode, changes that don't fundamentally change the sound of presets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " \"" + c.stored + "\"");
        PEnum e(&tree, kMask, 100, c.list, false, 1.0f, c.initial, "Key", nullptr, nullptr, "Caption", 0);
        e.translateCaptions();
        e.setValue(c.list->item(c.list->count() - 1)->value);  // away from the default first
        e.setFromSettingsText(0, c.stored);
        EXPECT_EQ(e.value(ValueCopy::Current), c.value);
        EXPECT_STREQ(e.settingsValueText(0), c.written);
        EXPECT_STREQ(e.valueText(), c.shown);
        EXPECT_FALSE(e.inUnknownState());
    }

    // A value chosen by a client: the Bass EQ option shown "3" stores "4";
    // watchcat position 0 holds 1.
    PEnum bands(&tree, kMask, 101, &bassEqBandCountOptions, false, 1.0f, 2, "NCBBands", nullptr, nullptr,
                "Bands", 0);
    bands.translateCaptions();
    bands.setValue(bassEqBandCountOptions.item(2)->value);
    EXPECT_STREQ(bands.valueText(), "3");
    EXPECT_STREQ(bands.settingsValueText(0), "4");
    EXPECT_EQ(bands.value(ValueCopy::Current), 4);
    EXPECT_EQ(watchcatOutputTargetOptions.item(0)->value, 1);
    EXPECT_EQ(watchcatOutputTargetOptions.item(1)->value, 0);
}

// The one list that admits unknown values keeps a key it does not know.
TEST(OptionLists, DestinationPortKeepsAnUnknownKey)
{
    ensurePageStatics();
    TestTree tree;
    PEnum port(&tree, kMask, 102, &crvxPortOptions, true, 1.0f, 8854, "CRVPo0", nullptr, nullptr, "Port", 0);
    port.translateCaptions();
    port.setFromSettingsText(0, "9000");
    EXPECT_TRUE(port.inUnknownState());
    EXPECT_EQ(port.value(ValueCopy::Current), kEnumUnknown);
    EXPECT_STREQ(port.settingsValueText(0), "9000");
    EXPECT_STREQ(port.valueText(), "9000 (not detected)");
    port.setFromSettingsText(0, "8855");
    EXPECT_FALSE(port.inUnknownState());
    EXPECT_EQ(port.value(ValueCopy::Current), 8855);
}

// Pre-emphasis switches: the alternative frequencies and the programme type
// keep value and key and show the other list's texts.
TEST(OptionLists, ListExchangeKeepsValueAndKey)
{
    ensurePageStatics();
    TestTree tree;
    PEnum af(&tree, kMask, 103, &rdsAfFrequencyOptions, false, 1.0f, -1, "FmRAF1", nullptr, nullptr, "AF", 0);
    af.translateCaptions();
    struct {
        const char* key;
        const char* at50;
        const char* at75;
    } frequencies[] = {{"531", "531", "530"}, {"1602", "1602", "1720"}, {"98.3", "98.3", "98.3"}};
    for (auto f : frequencies) {
        af.setOptionList(&rdsAfFrequencyOptions);
        af.setFromSettingsText(0, f.key);
        const int32_t value = af.value(ValueCopy::Current);
        af.setOptionList(&rdsAfFrequency10kHzOptions);
        af.translateCaptions();
        EXPECT_EQ(af.value(ValueCopy::Current), value);
        EXPECT_STREQ(af.settingsValueText(0), f.key);
        EXPECT_STREQ(af.valueText(), f.at75);
        af.setOptionList(&rdsAfFrequencyOptions);
        EXPECT_STREQ(af.valueText(), f.at50);
    }

    PEnum pty(&tree, kMask, 104, &rdsPtyOptions, false, 1.0f, 0, "FmRdsPty", nullptr, nullptr, "PTY", 0);
    pty.translateCaptions();
    pty.setValue(10);
    EXPECT_STREQ(pty.valueText(), "Pop Music (Pop M)");
    pty.setOptionList(&rbdsPtyOptions);
    pty.translateCaptions();
    EXPECT_EQ(pty.value(ValueCopy::Current), 10);
    EXPECT_STREQ(pty.valueText(), "Country");
    EXPECT_STREQ(pty.settingsValueText(0), "10");
}

// A position beyond a list is never read: the enumeration reports it and
// answers with its unknown text.
TEST(OptionLists, PositionsBeyondAListAreReported)
{
    ensurePageStatics();
    TestTree tree;
    PEnum e(&tree, kMask, 105, &uecpModeOptions, false, 1.0f, 0, "UECPMode", nullptr, nullptr, "Mode", 0);
    e.translateCaptions();
    e.parseValue("TCP");
    testing::internal::CaptureStderr();
    EXPECT_STREQ(e.optionText(&uecpModeOptions, 2), "TCP (not detected)");
    EXPECT_STREQ(e.optionText(&uecpModeOptions, 1), "ASCII");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Enum ID_105 index is 2/2 while unknown is not active"), std::string::npos) << err;
}

// Display texts are empty until the first translation; the translation
// buffer holds three times the English length, 128 to 256 bytes.
TEST(OptionLists, TranslationBuffers)
{
    ensurePageStatics();
    TestTree tree;
    // Texts of 10, 50 and 90 bytes, translated to something far longer.
    const std::string texts[] = {std::string(10, 'a'), std::string(50, 'b'), std::string(90, 'c')};
    const size_t capacities[] = {128, 150, 256};
    for (int i = 0; i < 3; ++i) {
        OwnedOptionItem item(i, "k", texts[i].c_str());
        EXPECT_STREQ(item.displayText(), "");
        tree.translations[texts[i]] = std::string(400, 'x');
        EXPECT_TRUE(item.translate(&tree, true));
        EXPECT_EQ(item.displayLength(), capacities[i]);
        EXPECT_EQ(std::strlen(item.displayText()), capacities[i]);
    }

    // A real list: empty until translated, then the English texts.
    OwnedOptionItem fresh(0, "50", "50 \u00B5s");
    EXPECT_STREQ(fresh.displayText(), "");
    PEnum e(&tree, kMask, 106, &preemphasisTimeOptions, false, 1.0f, 0, "FmPreTm", nullptr, nullptr, "Pre",
            0);
    e.translateCaptions();
    EXPECT_STREQ(preemphasisTimeOptions.item(1)->displayText(), "75 \u00B5s");
}

// The language template gets one line per distinct option text that holds a
// letter, whatever the number of lists that share it.
TEST(OptionLists, TemplateLinesPerDistinctText)
{
    ensurePageStatics();
    std::set<std::string> expected;
    for (int i = 0; i < staticOptionListCount(); ++i) {
        const StaticOptionList& list = *staticOptionList(i).list;
        for (int p = 0; p < list.count(); ++p) {
            const std::string text = list.item(p)->text();
            bool letter = false;
            for (unsigned char ch : text) letter = letter || std::isalpha(ch);
            if (letter) expected.insert(text);
        }
    }
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TranslationTextSet written;
    int lines = 0;
    for (int i = 0; i < staticOptionListCount(); ++i) {
        const StaticOptionList& list = *staticOptionList(i).list;
        for (int p = 0; p < list.count(); ++p) {
            if (writeTranslationLine(file, written, nullptr, list.item(p)->text())) ++lines;
        }
    }
    std::fclose(file);
    EXPECT_EQ(lines, static_cast<int>(expected.size()));
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_EQ(written.count("87.6"), 0u);  // purely numeric texts are skipped
    EXPECT_EQ(written.count("Before Multibands"), 1u);
}

}  // namespace velorin
