// The walkers' rules of the signal pages and the current RDS data page:
// what is shown follows the signal chain and the RDS settings, what is
// greyed follows the switches a row depends on.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "WalkersTestSupport.h"
#include "chain/HearSettings.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "params/PBandpassMini.h"

namespace velorin {

namespace {

using Values = std::initializer_list<std::pair<int32_t, double>>;

void set(WalkedTree& t, Values values)
{
    for (const auto& [id, value] : values) {
        Parameter* p = t.byId(id);
        ASSERT_NE(p, nullptr) << parameterIdName(id);
        setParameterValue(p, value);
    }
}

// Two visibility passes: a switch later in the walk reaches its dependants
// in the second.
void show(WalkedTree& t)
{
    t.walkers.updateVisibility();
    t.walkers.updateVisibility();
}

struct Expect {
    int32_t id;
    uint8_t value;
};

void expectShown(WalkedTree& t, std::initializer_list<Expect> cases)
{
    for (const Expect& c : cases) {
        Parameter* p = t.byId(c.id);
        ASSERT_NE(p, nullptr) << parameterIdName(c.id);
        EXPECT_EQ(p->enabled, c.value) << parameterIdName(c.id);
    }
}

void expectActive(WalkedTree& t, std::initializer_list<Expect> cases)
{
    for (const Expect& c : cases) {
        Parameter* p = t.byId(c.id);
        ASSERT_NE(p, nullptr) << parameterIdName(c.id);
        EXPECT_EQ(p->active, c.value) << parameterIdName(c.id);
    }
}

constexpr Values kLoudFm = {{PARAM_LoudnessOn, 1}, {PARAM_FM_Enabled, 1}};

}  // namespace

TEST(SignalWalkers, WithoutTransmitterOutputsNeitherFmNorAmIsOffered)
{
    WalkedTree t(TreeOptions{.fm = false});
    set(t, {{PARAM_FM_Enabled, 1}, {PARAM_AM_Enabled, 1}, {PARAM_FM_StereoEncoder, 1}});
    show(t);
    expectShown(t, {{PARAM_FM_Enabled, 0},
                    {PARAM_AM_Enabled, 0},
                    {PARAM_FM_StereoEncoder, 0},
                    {PARAM_AM_Stereo, 0},
                    {ID_OPEN_FM_MAIN, 0}});
}

// One table of switch settings and what they show on the signal pages.
TEST(SignalWalkers, SignalPagesFollowTheChain)
{
    struct Case {
        const char* name;
        Values values;
        std::initializer_list<Expect> shown;
    };
    const Case cases[] = {
        {"FM on hides the AM switch and pages",
         {{PARAM_FM_Enabled, 1}, {PARAM_AM_Enabled, 1}},
         {{PARAM_FM_Enabled, 1},
          {PARAM_AM_Enabled, 0},
          {PARAM_AM_Stereo, 0},
          {ID_OPEN_FM_MAIN, 1},
          {PARAM_FM_StereoEncoder, 1}}},
        {"FM off offers AM",
         {{PARAM_FM_Enabled, 0}, {PARAM_AM_Enabled, 1}},
         {{PARAM_AM_Enabled, 1}, {PARAM_AM_Stereo, 1}, {PARAM_FM_StereoEncoder, 0}, {ID_OPEN_FM_MAIN, 0}}},
        {"an encoder hides the pre-emphasised output and FM spike protection",
         {{PARAM_LoudnessOn, 1},
          {PARAM_FM_Enabled, 1},
          {PARAM_FM_StereoEncoder, 1},
          {PARAM_FM_PreemphasisEnabled, 1}},
         {{PARAM_FM_PreemphasizeOutput, 0},
          {PARAM_SpikeProtection_preemphasize_on_FM, 0},
          {PARAM_FM_PilotVolume, 1},
          {PARAM_FM_PreemphasisTime, 1}}},
        {"without encoders both are offered",
         {{PARAM_LoudnessOn, 1},
          {PARAM_FM_Enabled, 1},
          {PARAM_FM_StereoEncoder, 0},
          {PARAM_FM_RdsEncoder, 0},
          {PARAM_FM_PreemphasisEnabled, 1}},
         {{PARAM_FM_PreemphasizeOutput, 1},
          {PARAM_SpikeProtection_preemphasize_on_FM, 1},
          {PARAM_FM_PilotVolume, 0},
          {PARAM_FM_RdsVolume, 0}}},
        {"RDS2 needs a codec that is off or newer than version 2",
         {{PARAM_FM_Enabled, 1}, {PARAM_FM_RdsEncoder, 1}, {PARAM_CRVX_Encoder_Enabled, 0}},
         {{PARAM_FM_RdsEncoder, 1}, {PARAM_FM_Rds2Encoder, 1}}},
        {"no logo (255) hides the logo file",
         {{PARAM_FM_Enabled, 1},
          {PARAM_FM_RdsEncoder, 1},
          {PARAM_FM_Rds2Encoder, 1},
          {PARAM_FM_Rds2LogoType, 255}},
         {{PARAM_FM_Rds2LogoType, 1}, {PARAM_FM_Rds2LogoFile, 0}, {ID_FM_Rds2LogoStatus, 0}}},
        {"a logo type of 3 shows it",
         {{PARAM_FM_Enabled, 1},
          {PARAM_FM_RdsEncoder, 1},
          {PARAM_FM_Rds2Encoder, 1},
          {PARAM_FM_Rds2LogoType, 3}},
         {{PARAM_FM_Rds2LogoFile, 1}, {ID_FM_Rds2LogoStatus, 1}}},
        {"the overdrive bar only above 1.01",
         {{PARAM_FM_Enabled, 1},
          {PARAM_FM_StereoEncoder, 1},
          {PARAM_HardLimit, 1},
          {PARAM_FM_overdrive_volume, 1.0}},
         {{PARAM_FM_overdrive_volume, 1}, {ID_OVERDRIVE_bar, 0}}},
        {"the overdrive bar above 1.01",
         {{PARAM_FM_Enabled, 1},
          {PARAM_FM_StereoEncoder, 1},
          {PARAM_HardLimit, 1},
          {PARAM_FM_overdrive_volume, 1.5}},
         {{PARAM_FM_overdrive_volume, 1}, {ID_OVERDRIVE_bar, 1}}},
        {"the RF limiter without composite clipping keeps its fine settings hidden",
         {{PARAM_LoudnessOn, 1},
          {PARAM_FM_Enabled, 1},
          {PARAM_FM_StereoEncoder, 1},
          {PARAM_always_encode_for_high_sample_rate, 1},
          {PARAM_composite_clipper_on, 0},
          {PARAM_clipper_zezararoze, 1}},
         {{PARAM_composite_clipper_on, 1},
          {PARAM_clipper_zezararoze, 0},
          {PARAM_trevik_UseArea, 0},
          {PARAM_Loudness_composite, 0}}},
        {"composite clipping with the RF limiter",
         {{PARAM_LoudnessOn, 1},
          {PARAM_FM_Enabled, 1},
          {PARAM_FM_StereoEncoder, 1},
          {PARAM_always_encode_for_high_sample_rate, 1},
          {PARAM_composite_clipper_on, 1},
          {PARAM_clipper_zezararoze, 1},
          {PARAM_bass_clipping_delay_legacy_mode, 0}},
         {{PARAM_clipper_zezararoze, 1},
          {PARAM_trevik_UseArea, 1},
          {PARAM_zezararoze_before902_legacy_mode, 0},
          {PARAM_force_zezararoze_even_if_no_composite_bad, 0},
          {PARAM_multipath_clipper_on, 0},
          {PARAM_clipper_quality_composite_orvo, 1},
          {PARAM_clipper_quality_composite, 0}}},
        {"AM asymmetry and brilliance",
         {{PARAM_FM_Enabled, 0},
          {PARAM_AM_Enabled, 1},
          {PARAM_AM_AsymmetryEnabled, 1},
          {PARAM_AMBRIGHTNESS_on, 1}},
         {{PARAM_AM_AsymmetryEnabled, 1},
          {PARAM_AM_AsymmetryHeadroom, 1},
          {PARAM_AM_Asymmetry_AlsoForFM, 0},
          {ID_OPEN_GENCOM_AM2, 1},
          {PARAM_AMBRIGHTNESS_on, 1},
          {PARAM_AMBRIGHTNESS_effectStrength, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        set(t, c.values);
        show(t);
        expectShown(t, c.shown);
    }
}

// An HD signal goes out unless a transmitter output is on (this tree has no
// HD output type to choose): the HD signal pages follow, and the note that
// none goes out is greyed while one does.
TEST(SignalWalkers, HdSignalRowsFollowTheHdOutput)
{
    struct Case {
        const char* name;
        Values values;
        bool hd;
        uint8_t amLowpass;  // AM brilliance's early low-pass: AM pages only, without HD
    };
    const Case cases[] = {
        {"no transmitter output", {{PARAM_FM_Enabled, 0}, {PARAM_AM_Enabled, 0}}, true, 0},
        {"FM output", {{PARAM_FM_Enabled, 1}}, false, 0},
        {"AM output", {{PARAM_FM_Enabled, 0}, {PARAM_AM_Enabled, 1}}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        uint8_t hdFlag = 1;
        t.parSet().hdOutputFlag = &hdFlag;
        set(t, {{PARAM_LoudnessOn, 1}, {PARAM_AMBRIGHTNESS_on, 1}});
        set(t, c.values);
        show(t);
        t.walkers.updateGreying(true);
        EXPECT_EQ(t.parSet().isOutputtingHdSignal(1), c.hd);
        EXPECT_FALSE(t.parSet().isOutputtingHdSignal(0));
        expectShown(t, {{PARAM_override_optimize_for_lossy_codec, c.hd},
                        {PARAM_MAIN_loudness_oversampling_on, c.hd},
                        {PARAM_StreamingStereo_on, c.hd}});
        expectShown(t, {{PARAM_AMBRIGHTNESS_AM_LPF, c.amLowpass}});
        expectActive(t, {{ID_NO_HD_MESSAGE, !c.hd}});
    }
}

// The two bandpass mini displays after a walk: the filter frequencies
// rounded to whole hertz, the transmitter low-pass of the AM or FM output
// whose low-pass switch is shown and on (AM first), and the note naming it.
TEST(SignalWalkers, BandpassDisplaysFollowTheTransmitterLowpass)
{
    struct Case {
        const char* name;
        Values values;
        int32_t transmitterLowpass;
        int32_t transmitter;
        const char* note;
    };
    const Case cases[] = {
        {"no transmitter output", {{PARAM_FM_Enabled, 0}, {PARAM_AM_Enabled, 0}}, 15000, 0, ""},
        {"FM on without its low-pass",
         {{PARAM_FM_Enabled, 1}, {PARAM_FM_LowpassFilterFrequency_Enabled, 0}},
         15000,
         0,
         ""},
        {"FM low-pass",
         {{PARAM_FM_Enabled, 1},
          {PARAM_FM_LowpassFilterFrequency_Enabled, 1},
          {PARAM_FM_LowpassFilterFrequency, 14999.5}},
         15000,
         2,
         "FM transmitter is removing audio above 15000 Hz"},
        {"AM low-pass",
         {{PARAM_FM_Enabled, 0},
          {PARAM_AM_Enabled, 1},
          {PARAM_AM_LowpassFilterFrequency_Enabled, 1},
          {PARAM_AM_LowpassFilterFrequency, 4500.25},
          {PARAM_FM_LowpassFilterFrequency_Enabled, 1}},
         4500,
         1,
         "AM transmitter is removing audio above 4500 Hz"},
        {"the AM switch hidden while FM is on",
         {{PARAM_FM_Enabled, 1},
          {PARAM_AM_Enabled, 1},
          {PARAM_AM_LowpassFilterFrequency_Enabled, 1},
          {PARAM_FM_LowpassFilterFrequency_Enabled, 0}},
         15000,
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        set(t, {{PARAM_HighpassFilterFrequency, 30.5}, {PARAM_LowpassFilterFrequency, 15000.375}});
        set(t, c.values);
        show(t);
        for (int32_t id : {ID_BANDPASSMINI_HPF, ID_BANDPASSMINI_MiniInfo}) {
            auto* display = dynamic_cast<PBandpassMini*>(t.byId(id));
            ASSERT_NE(display, nullptr);
            EXPECT_EQ(display->lowHz, 31);
            EXPECT_EQ(display->highHz, 15000);
            EXPECT_EQ(display->transmitterLowpassHz, c.transmitterLowpass);
            EXPECT_EQ(display->transmitterKind, c.transmitter);
            EXPECT_EQ(display->noteShown, c.transmitter != 0);
            EXPECT_STREQ(display->noteText(), c.note);
        }
    }
}

// Every walker refreshes the displays; mode 0 leaves them alone.
TEST(SignalWalkers, EveryWalkerRefreshesTheBandpassDisplays)
{
    WalkedTree t;
    auto* display = dynamic_cast<PBandpassMini*>(t.byId(ID_BANDPASSMINI_HPF));
    ASSERT_NE(display, nullptr);
    set(t, {{PARAM_HighpassFilterFrequency, 40}});
    t.parSet().updateBandpassMiniDisplays(0);
    EXPECT_NE(display->lowHz, 40);
    t.walkers.updateGreying(true);
    EXPECT_EQ(display->lowHz, 40);
    set(t, {{PARAM_HighpassFilterFrequency, 50}});
    t.walkers.storeParametersInSettings();
    EXPECT_EQ(display->lowHz, 50);
    t.tree.settings->bandpass.filter[0].highPassHz = 60.0f;
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(parameterValue(t.byId(PARAM_HighpassFilterFrequency)), 60.0);
    EXPECT_EQ(display->lowHz, 60);
}

TEST(SignalWalkers, Rds2IsHiddenWithAnOldCodecEncoder)
{
    WalkedTree t;
    set(t, {{PARAM_FM_Enabled, 1}, {PARAM_FM_RdsEncoder, 1}, {PARAM_CRVX_Encoder_Enabled, 1}});
    struct Case {
        double version;
        uint8_t shown;
    } cases[] = {{2, 0}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        set(t, {{PARAM_CRVX_Version, c.version}});
        show(t);
        ASSERT_EQ(t.byId(PARAM_CRVX_Encoder_Enabled)->enabled, 1);
        EXPECT_EQ(t.byId(PARAM_FM_Rds2Encoder)->enabled, c.shown);
    }
}

TEST(SignalWalkers, BrillianceOnlyAfterTheHeardStage)
{
    WalkedTree t;
    set(t, {{PARAM_FM_Enabled, 0}, {PARAM_AM_Enabled, 1}});
    struct Case {
        int32_t heard;
        uint8_t shown;
    } cases[] = {{38, 0}, {39, 1}, {kHearNone, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        t.tree.settings->hear.hearIndex = c.heard;
        show(t);
        EXPECT_EQ(t.byId(PARAM_AMBRIGHTNESS_on)->enabled, c.shown);
    }
}

// The asymmetry heading reads the switch's byte as the previous pass left
// it.
TEST(SignalWalkers, AsymmetryHeadingFollowsOnePassLater)
{
    WalkedTree t;
    set(t, {{PARAM_FM_Enabled, 0}, {PARAM_AM_Enabled, 1}});
    show(t);
    ASSERT_EQ(t.byId(ID_OPEN_GENCOM_AM2)->enabled, 1);
    set(t, {{PARAM_AM_Enabled, 0}});
    t.walkers.updateVisibility();
    EXPECT_EQ(t.byId(PARAM_AM_AsymmetryEnabled)->enabled, 0);
    EXPECT_EQ(t.byId(ID_OPEN_GENCOM_AM2)->enabled, 1);
    t.walkers.updateVisibility();
    EXPECT_EQ(t.byId(ID_OPEN_GENCOM_AM2)->enabled, 0);
}

// Greying reads values as clients left them, and changes no value and no
// enabled byte.
TEST(SignalWalkers, GreyingFollowsClientChangesAndChangesNothingElse)
{
    WalkedTree t;
    set(t, {{PARAM_LoudnessOn, 1},
            {PARAM_FM_Enabled, 1},
            {PARAM_FM_StereoEncoder, 1},
            {PARAM_always_encode_for_high_sample_rate, 1},
            {PARAM_composite_clipper_on, 0},
            {PARAM_bass_clipping_delay_legacy_mode, 0}});
    show(t);
    t.walkers.updateGreying(true);
    expectActive(t, {{ID_NEEDS_COMPOSITE_CLIPPER, 1},
                     {ID_NEEDS_COMPOSITE_CLIPPER_FM, 1},
                     {ID_NEEDS_STEREO_ENCODING, 0},
                     {PARAM_zezararoze_before902_legacy_mode, 0},
                     {PARAM_clipper_quality_composite, 0}});
    set(t, {{PARAM_composite_clipper_on, 1},
            {PARAM_bass_clipping_delay_legacy_mode, 1},
            {PARAM_FM_StereoEncoder, 0}});
    std::vector<uint8_t> enabled;
    std::vector<double> values;
    for (Parameter* p : t.parSet().creationOrder) {
        enabled.push_back(p->enabled);
        values.push_back(parameterValue(p));
    }
    t.walkers.updateGreying(true);
    expectActive(t, {{ID_NEEDS_COMPOSITE_CLIPPER, 0},
                     {ID_NEEDS_COMPOSITE_CLIPPER_FM, 0},
                     {ID_NEEDS_STEREO_ENCODING, 1},
                     {PARAM_zezararoze_before902_legacy_mode, 1},
                     {PARAM_clipper_quality_composite, 1}});
    for (size_t i = 0; i < enabled.size(); ++i) {
        const Parameter* p = t.parSet().creationOrder[i];
        ASSERT_EQ(p->enabled, enabled[i]) << parameterIdName(p->id);
        const double v = parameterValue(p);
        ASSERT_TRUE(v == values[i] || (std::isnan(v) && std::isnan(values[i]))) << parameterIdName(p->id);
    }
}

// Loading the settings gives the rows without a setting their builder
// value again, and chooses the programme types and AF frequencies by the
// pre-emphasis.
TEST(SignalWalkers, LoadSetsBuilderValuesAndListsByPreemphasis)
{
    struct Case {
        double preemphasis;
        const char* pty;
        const char* af;
    } cases[] = {{0, "Information (Info)", "792"}, {1, "Sports", "820"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preemphasis);
        WalkedTree t;
        set(t, {{PARAM_FM_PreemphasisTime, c.preemphasis},
                {PARAM_FM_RDS_PTY, 3},
                {PARAM_FM_RDS_AltFreq1, 249},
                {PARAM_FM_MPX_oversampling, 1},
                {PARAM_clipper_zezararoze_loosen, 1.5},
                {PARAM_FM_RDS_TA_DISPLAY, 0}});
        t.walkers.storeParametersInSettings();
        t.walkers.setParametersFromSettings();
        EXPECT_EQ(parameterValue(t.byId(PARAM_FM_MPX_oversampling)), 2.0);
        EXPECT_FLOAT_EQ(static_cast<float>(parameterValue(t.byId(PARAM_clipper_zezararoze_loosen))), 1.0f);
        EXPECT_EQ(parameterValue(t.byId(PARAM_FM_RDS_TA_DISPLAY)), 1.0);
        EXPECT_EQ(parameterValue(t.byId(PARAM_FM_PreemphasisTime)), c.preemphasis);
        EXPECT_STREQ(t.byId(PARAM_FM_RDS_PTY)->displayText(-1, ValueCopy::Current), c.pty);
        EXPECT_STREQ(t.byId(PARAM_FM_RDS_AltFreq1)->displayText(-1, ValueCopy::Current), c.af);
    }
}

// ---- current RDS data ----

TEST(SignalWalkers, RdsPageFollowsTheEncoder)
{
    struct Case {
        double rds;
        uint8_t data;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rds);
        WalkedTree t;
        set(t, kLoudFm);
        set(t, {{PARAM_FM_RdsEncoder, c.rds},
                {PARAM_FM_RDS_TP, 1},
                {PARAM_FM_RDS_AFAB, 0},
                {PARAM_UECP_Enable, 1},
                {PARAM_UECP_Mode, 0},
                {PARAM_UECP_Specific, 1},
                {PARAM_UECP_EonPsnSelection_on, 1},
                {PARAM_UECP_EonOn_S000, 1}});
        show(t);
        expectShown(t, {{OUTPUT_FM_RDS_PI, c.data},
                        {PARAM_FM_RDS_PI, c.data},
                        {PARAM_FM_RDS_TA, c.data},
                        {PARAM_FM_RDS_AltFreq1, c.data},
                        {PARAM_UECP_EonPsnPi_S000, c.data},
                        {PARAM_UECP_SFilter0, c.data},
                        {PARAM_UECP_Mode, c.data},
                        {NOSAVEPARAM_UECP_COUNT, c.data},
                        {NOSAVEPARAM_UECP_CONNECTED, c.data},
                        {ID_OPEN_RDS_GROUPCOUNT_A, c.data},
                        // these follow the FM switch or are always there
                        {ID_OPEN_FMRDS, 1},
                        {ID_OPEN_UECP_CONNECTED, 1},
                        {ID_OPEN_RDS_GROUPCOUNT_B, 1},
                        {NOSAVEPARAM_RDS_COUNT_0A, 1},
                        {PARAM_RDS_RESET_COUNTERS, 1},
                        // never shown
                        {PARAM_FM_RDS_TA_DISPLAY, 0}});
    }
}

// The setting offers method A (0) and method B with several lists (2);
// method B with one list (1) is no option of the list, and its group shows
// only for that value.
TEST(SignalWalkers, TheAfMethodShowsOneGroup)
{
    struct Case {
        int32_t method;
        uint8_t a, b, multiple;
    } cases[] = {{0, 1, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        WalkedTree t;
        set(t, kLoudFm);
        set(t, {{PARAM_FM_RdsEncoder, 1}});
        static_cast<PEnum*>(t.byId(PARAM_FM_RDS_AFAB))->storeValue(c.method);
        show(t);
        expectShown(t, {{ID_OPEN_RDS_AF_A_FREQS, c.a},
                        {PARAM_FM_RDS_AltFreq1 + 24, c.a},
                        {PARAM_FM_RDS_AFB_TUNINGFREQ, c.b},
                        {PARAM_RDS_AFB_SAME_875, c.b},
                        {PARAM_RDS_AFB_LOCAL_875 + kAfCodes - 1, c.b},
                        {ID_OPEN_RDS_AF_B_MULTIPLE, c.multiple},
                        {NOSAVEPARAM_Rds_AFBMULTIPLE_STRING_REGIONAL_0 + 4, c.multiple}});
        t.walkers.updateGreying(true);
        EXPECT_EQ(t.byId(NOSAVEPARAM_Rds_AFBMULTIPLE_STRING_MAIN_0)->active, c.multiple);
    }
}

// Method A offers the filled entries and the first empty one.
TEST(SignalWalkers, AlternativeFrequencyEntriesInUse)
{
    struct Case {
        double method;
        int filled;
        int active;
    } cases[] = {{0, 3, 4}, {0, 0, 1}, {0, 25, 25}, {2, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filled);
        WalkedTree t;
        set(t, {{PARAM_FM_RDS_AFAB, c.method}});
        for (int i = 0; i < 25; ++i) set(t, {{PARAM_FM_RDS_AltFreq1 + i, i < c.filled ? 10.0 : -1.0}});
        t.walkers.updateGreying(true);
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(t.byId(PARAM_FM_RDS_AltFreq1 + i)->active, i < c.active ? 1 : 0) << i;
    }
}

TEST(SignalWalkers, EonItemsAndUecpInputs)
{
    WalkedTree t;
    set(t, kLoudFm);
    set(t, {{PARAM_FM_RdsEncoder, 1},
            {PARAM_UECP_Enable, 1},
            {PARAM_UECP_Mode, 0},
            {PARAM_UECP_Enable_1, 0},
            {PARAM_UECP_EonPsnSelection_on, 1},
            {PARAM_UECP_EonFilterOnPSN, 1},
            {PARAM_UECP_EonOn_S000 + 1, 0},
            {PARAM_UECP_EonOn_S000 + 2, 1},
            {PARAM_PSN_SendPIN_S000 + 2, 0},
            {PARAM_PSN_SendLinkage_S000 + 2, 1}});
    show(t);
    expectShown(t, {// an item switched off shows only its PSN, which follows the PSN filter
                    {PARAM_UECP_EonPsnPi_S000 + 1, 0},
                    {PARAM_UECP_EonPsnAf_S000 + 1, 0},
                    {PARAM_UECP_EonPsnSelection_S000 + 1, 1},
                    {PARAM_UECP_EonPsnPi_S000 + 2, 1},
                    {PARAM_UECP_EonPsnPin_S000 + 2, 0},
                    {PARAM_UECP_EonPsnLink_S000 + 2, 1},
                    // an input switched off hides its rows
                    {PARAM_UECP_Mode, 1},
                    {PARAM_UECP_Port, 1},
                    {PARAM_UECP_HackProtection_0, 1},
                    {PARAM_UECP_Mode_1, 0},
                    {PARAM_UECP_TCPUDP_1, 0},
                    {PARAM_UECP_Port_1, 0},
                    {PARAM_UECP_HackProtection_0 + 1, 0},
                    {NOSAVEPARAM_UECP_COUNT_1, 0},
                    {NOSAVEPARAM_UECP_CONNECTED_1, 0},
                    {ID_OPEN_UECP_MORE_PORTS, 1},
                    {PARAM_UECP_EonFilterOnPSN, 1},
                    {PARAM_UECP_Specific, 1}});
    // Every enabled input in ASCII mode: the UECP-only settings go.
    set(t, {{PARAM_UECP_Mode, 1}});
    show(t);
    expectShown(t, {{PARAM_UECP_EonFilterOnPSN, 0},
                    {PARAM_dorazod_block_access_to_slow_labeling_groups, 0},
                    {PARAM_UECP_Specific, 0},
                    {PARAM_UECP_SFilter0, 0},
                    {PARAM_UECP_EFilter3, 0},
                    {PARAM_UECP_DSN, 0},
                    {PARAM_UECP_PSN, 0},
                    {PARAM_UECP_EonPsnSelection_S000, 0}});
}

}  // namespace velorin
