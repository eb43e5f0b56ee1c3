#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "app/StageRunFlags.h"
#include "chain/ChainControl.h"
#include "chain/ProcessorSettings.h"

namespace velorin {

namespace {

StageRunFlags run(const StageInputs& in)
{
    StageRunFlags out;
    std::memset(&out, 0xA5, sizeof out);  // every field must be written
    applyStageRules(in, out);
    return out;
}

// Byte position of a row's field inside the record.
size_t fieldOffset(const StageFlagRow& row)
{
    static StageRunFlags record;
    return std::visit(
        [](const auto& rule) {
            return static_cast<size_t>(reinterpret_cast<const char*>(&rule.field(record)) -
                                       reinterpret_cast<const char*>(&record));
        },
        row.rule);
}

StageInputs fmInputs()
{
    StageInputs in;
    in.sw.mpxAvailable = 1;
    in.mpxOutput = 1;
    return in;
}

}  // namespace

// A row takes only a rule of its field's type: a flag rule for a byte, an
// int rule for an int, a float rule for a float.
template <auto Member, class Rule>
concept TakesStageRule = requires(Rule rule)
{
    stageFlag<Member>("row", rule);
};
template <auto Member, class Rule>
concept TakesChainRule = requires(Rule rule)
{
    chainFlag<Member>("row", rule);
};

using FlagRule = bool (*)(const StageInputs&, const StageRunFlags&);
using IntRule = int32_t (*)(const StageInputs&, const StageRunFlags&);
using FloatRule = float (*)(const StageInputs&, const StageRunFlags&);
static_assert(TakesStageRule<&StageRunFlags::mpxOn, FlagRule>);
static_assert(!TakesStageRule<&StageRunFlags::mpxOn, IntRule>);
static_assert(!TakesStageRule<&StageRunFlags::mpxOn, FloatRule>);
static_assert(TakesStageRule<&StageRunFlags::cpuMode, IntRule>);
static_assert(!TakesStageRule<&StageRunFlags::cpuMode, FlagRule>);
static_assert(TakesStageRule<&StageRunFlags::preAmp, FloatRule>);
static_assert(!TakesStageRule<&StageRunFlags::preAmp, IntRule>);
static_assert(TakesChainRule<&ChainControl::preAmp, float (*)(const ChainFlagInputs&)>);
static_assert(!TakesChainRule<&ChainControl::preAmp, bool (*)(const ChainFlagInputs&)>);
static_assert(!TakesChainRule<&ChainControl::runDehummer, float (*)(const ChainFlagInputs&)>);

TEST(StageRunFlags, TableWritesEveryFieldOnceAndInBounds)
{
    std::set<size_t> offsets;
    for (size_t r = 0; r < kStageFlagRowCount; ++r) {
        const StageFlagRow& row = kStageFlagRows[r];
        EXPECT_TRUE(offsets.insert(fieldOffset(row)).second) << row.name;
        EXPECT_LT(fieldOffset(row), sizeof(StageRunFlags)) << row.name;
    }
    // A default input run leaves no byte flag outside 0/1 and no poison.
    const StageRunFlags out = run(StageInputs());
    EXPECT_EQ(out.cpuMode, 1);
    EXPECT_FLOAT_EQ(out.preAmp, 1.0f);
    EXPECT_FLOAT_EQ(out.clipperDrive, 0.0f);
    EXPECT_FLOAT_EQ(out.inputGain[0], 1.0f);
    EXPECT_FLOAT_EQ(out.inputGain[1], 1.0f);
}

// Each case: a change of the inputs and a check of the result.
struct FlagCase {
    const char* name;
    std::function<void(StageInputs&)> setup;
    std::function<void(const StageRunFlags&)> check;
};

TEST(StageRunFlags, RulesForATableOfCases)
{
    const FlagCase cases[] = {
        {"without the FM/MPX availability stereo and RDS are off",
         [](StageInputs& i) {
             i.mpxOutput = 1;
             i.stereoSwitch = i.rdsSwitch = i.bs412Switch = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.mpxOn, 0);
             EXPECT_EQ(o.stereo, 0);
             EXPECT_EQ(o.rds, 0);
             EXPECT_EQ(o.fmOptionByte, 0);
             EXPECT_EQ(o.rdsPath, 0);
         }},
        {"MPX on with stereo and RDS",
         [](StageInputs& i) {
             i = fmInputs();
             i.stereoSwitch = i.rdsSwitch = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.mpxOn, 1);
             EXPECT_EQ(o.stereo, 1);
             EXPECT_EQ(o.rds, 1);
             EXPECT_EQ(o.rdsPath, 1);
             EXPECT_EQ(o.bs412RateByte, 0);
             EXPECT_EQ(o.rmsHistoryOn, 1);
             EXPECT_EQ(o.levelHistoryStereo, 0);
         }},
        {"polar stereo turns RDS off",
         [](StageInputs& i) {
             i = fmInputs();
             i.stereoSwitch = i.rdsSwitch = i.polarStereoSwitch = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.rds, 0);
             EXPECT_EQ(o.polarStereo, 1);
         }},
        {"without MPX the RDS path follows the output de-emphasis",
         [](StageInputs& i) {
             i.fmDeemphasisOn = 1;
             i.polarStereoSwitch = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.rdsPath, 1);
             EXPECT_EQ(o.polarStereo, 1);
         }},
        {"codec enable gives codec composite, MPX to codec and oversampling",
         [](StageInputs& i) {
             i = fmInputs();
             i.codecEnabled = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.codecComposite, 1);
             EXPECT_EQ(o.mpxToCodec, 1);
             EXPECT_EQ(o.oversamplingAllowed, 1);
         }},
        {"forced codec without codec enable",
         [](StageInputs& i) {
             i = fmInputs();
             i.sw.codecForced = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.codecComposite, 0);
             EXPECT_EQ(o.mpxToCodec, 1);
         }},
        {"AM mode and asymmetry",
         [](StageInputs& i) {
             i.sw.mpxAvailable = 1;
             i.sw.amSignal = 1;
             i.sw.amAsymmetry = 1;
             i.sw.lossyEmphasisOn = 1;
             i.sw.lossyEmphasisTau = 50.0f;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.amMode, 1);
             EXPECT_EQ(o.amAsymmetry, 1);
             EXPECT_EQ(o.lossyActive, 0);
         }},
        {"lossy protection without MPX and AM",
         [](StageInputs& i) {
             i.sw.lossyEmphasisOn = 1;
             i.sw.lossyEmphasisTau = 50.0f;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.lossyActive, 1);
             EXPECT_EQ(o.limiterPath, 1);
         }},
        {"lossy protection needs a positive time constant", [](StageInputs& i) { i.sw.lossyEmphasisOn = 1; },
         [](const StageRunFlags& o) { EXPECT_EQ(o.lossyActive, 0); }},
        {"FM pre-emphasis makes the limiter path", [](StageInputs& i) { i = fmInputs(); },
         [](const StageRunFlags& o) { EXPECT_EQ(o.limiterPath, 1); }},
        {"no FM pre-emphasis type leaves the limiter path off",
         [](StageInputs& i) {
             i = fmInputs();
             i.fmPreemphasisType = -1;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.limiterPath, 0); }},
        {"Multiband 1 in mode 1 gives no band flags",
         [](StageInputs& i) {
             i.multiband1.on = 1;
             i.multiband1.mode = 1;
             i.multiband1.bandCount = 5;
             i.multiband1.bandByte[0] = 1;
             i.multiband1.bandValue[0] = 1.0f;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.multiband1Flags[0] | o.multiband1Flags[1] | o.multiband1Flags[2], 0);
             EXPECT_EQ(o.multiband1On, 1);
         }},
        {"Multiband 1 with 0 bands gives no band flags",
         [](StageInputs& i) {
             i.multiband1.on = 1;
             i.multiband1.bandByte[0] = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.multiband1Flags[0] | o.multiband1Flags[1] | o.multiband1Flags[2], 0);
         }},
        {"Multiband 2 band flags look only at its bands",
         [](StageInputs& i) {
             i.multiband2.on = 1;
             i.multiband2.bandCount = 3;
             i.multiband2.bandByte[2] = 1;
             i.multiband2.bandValue[3] = 1.0f;  // beyond the band count
             i.multiband2.engineState[0] = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.multiband2Flags[0], 1);
             EXPECT_EQ(o.multiband2Flags[1], 1);
             EXPECT_EQ(o.multiband2Flags[2], 0);
         }},
        {"old multiband yields to Multiband 1",
         [](StageInputs& i) {
             i.oldMultibandSwitch = 1;
             i.multiband1.on = 1;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.oldMultibandRun, 0); }},
        {"AGC in mode 1 with its second engine in another mode",
         [](StageInputs& i) {
             i.agcSwitch = 1;
             i.agcOption[1] = 1;
             i.postAgcSwitch = 1;
             i.postAgcKind = 2;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.agcRun, 1);
             EXPECT_EQ(o.agcOption, 1);
             EXPECT_EQ(o.agcEngine[0], 0);
             EXPECT_EQ(o.agcEngine[1], 1);
             EXPECT_EQ(o.engineByte[1], 0);
         }},
        {"AGC of another type runs its container, not the AGC",
         [](StageInputs& i) {
             i.agcSwitch = 1;
             i.agcOption[0] = 1;
             i.agcKind = 2;
             i.postAgcSwitch = 1;
             i.preAgcByte = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.agcRun | o.agcOption | o.agcEngine[0] | o.agcEngine[1], 0);
             EXPECT_EQ(o.engineByte[1], 1);
             EXPECT_EQ(o.preAgcFlags[1], 1);
         }},
        {"boost needs group A and one of its companions",
         [](StageInputs& i) {
             i.boostSwitch = 1;
             i.oldMultibandSwitch = 1;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.boostRun, 0); }},
        {"boost with the old multiband off", [](StageInputs& i) { i.boostSwitch = 1; },
         [](const StageRunFlags& o) { EXPECT_EQ(o.boostRun, 1); }},
        {"boost without group A",
         [](StageInputs& i) {
             i.boostSwitch = 1;
             i.sw.groupA = 0;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.boostRun, 0); }},
        {"run mode 2 forces the clipper",
         [](StageInputs& i) {
             i.sw.runMode = 2;
             i.sw.runModeGain = 1.5f;
             i.sw.clipperDrive = 3.0f;
             i.bassExciterSwitch = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.clipperCopy, 1);
             EXPECT_EQ(o.compositeClipperActive, 1);
             EXPECT_EQ(o.limiterRunning, 0);
             EXPECT_FLOAT_EQ(o.clipperDrive, 0.5f);
             EXPECT_FLOAT_EQ(o.clipperSecond, 1.0f);
             EXPECT_EQ(o.bassExciterRun, 1);
         }},
        {"run mode 1 turns the clipper off",
         [](StageInputs& i) {
             i.sw.runMode = 1;
             i.sw.clipperOn = 1;
             i.bassExciterSwitch = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.clipperCopy, 0);
             EXPECT_EQ(o.compositeClipperActive, 0);
             EXPECT_EQ(o.limiterRunning, 1);
             EXPECT_EQ(o.bassExciterRun, 0);
         }},
        {"clipper drive with the composite clipper in the path",
         [](StageInputs& i) {
             i.sw.clipperDrive = 0.5f;
             i.sw.clipperGainFactor = 2.0f;
             i.sw.compositeClipperInPath = 1;
             i.sw.compositeGain = 0.5f;
         },
         [](const StageRunFlags& o) { EXPECT_FLOAT_EQ(o.clipperDrive, 0.5f); }},
        {"clipper in MPX needs the rate of the last update",
         [](StageInputs& i) {
             i = fmInputs();
             i.stereoSwitch = 1;
             i.sw.clipperOn = 1;
             i.sw.compositeClipperPin = 1;
             i.last.mpxOnLast = 1;
             i.last.oversampledRate = 176400.0f;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.clipperInMpx, 1);
             EXPECT_EQ(o.clipperPinned, 1);
         }},
        {"clipper in MPX below 120 kHz",
         [](StageInputs& i) {
             i = fmInputs();
             i.stereoSwitch = 1;
             i.sw.clipperOn = 1;
             i.last.mpxOnLast = 1;
             i.last.oversampledRate = 96000.0f;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.clipperInMpx, 0); }},
        {"block order 11 decides for large blocks",
         [](StageInputs& i) {
             i.sw.blockOrder = 11;
             i.sw.blockOrderByte = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.blockOrderDecision, 1);
             EXPECT_EQ(o.secondBlockOrderFlag, 1);
         }},
        {"block order 10 decides against", [](StageInputs& i) { i.sw.blockOrder = 10; },
         [](const StageRunFlags& o) { EXPECT_EQ(o.blockOrderDecision, 0); }},
        {"override 1 is on whatever the order",
         [](StageInputs& i) {
             i.sw.blockOrder = 8;
             i.sw.blockOrderOverride = 1;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.blockOrderDecision, 1); }},
        {"override 2 is off whatever the order", [](StageInputs& i) { i.sw.blockOrderOverride = 2; },
         [](const StageRunFlags& o) { EXPECT_EQ(o.blockOrderDecision, 0); }},
        {"sample ring needs a delay above 5e-5",
         [](StageInputs& i) {
             i.sampleRingSwitch = 1;
             i.sampleRingDelay = -1e-4f;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.sampleRingRun, 1); }},
        {"sample ring with a tiny delay",
         [](StageInputs& i) {
             i.sampleRingSwitch = 1;
             i.sampleRingDelay = 1e-5f;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.sampleRingRun, 0); }},
        {"bandpass companion needs a low edge above 1 Hz",
         [](StageInputs& i) {
             i.sw.bandpassOn = 1;
             i.fftHighPass = 1;
             i.bandpassLowEdge = 1.0f;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.bandpassRun, 1);
             EXPECT_EQ(o.bandpassCompanion, 0);
         }},
        {"balance above 1 raises the second channel, at most twice",
         [](StageInputs& i) {
             i.sw.inputLevel = 2.0f;
             i.sw.inputBalance = 3.0f;
         },
         [](const StageRunFlags& o) {
             EXPECT_FLOAT_EQ(o.inputGain[0], 2.0f);
             EXPECT_FLOAT_EQ(o.inputGain[1], 4.0f);
         }},
        {"balance below 1 raises the first channel, at most twice",
         [](StageInputs& i) {
             i.sw.inputLevel = 2.0f;
             i.sw.inputBalance = 0.8f;
         },
         [](const StageRunFlags& o) {
             EXPECT_FLOAT_EQ(o.inputGain[0], 2.5f);
             EXPECT_FLOAT_EQ(o.inputGain[1], 2.0f);
         }},
        {"balance 0.25 is taken as 0.5", [](StageInputs& i) { i.sw.inputBalance = 0.25f; },
         [](const StageRunFlags& o) { EXPECT_FLOAT_EQ(o.inputGain[0], 2.0f); }},
        {"BS.412 rate byte: MPX alone without emphasis",
         [](StageInputs& i) {
             i = fmInputs();
             i.fmPreemphasisOn = 0;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.bs412RateByte, 1); }},
        {"BS.412 rate byte: with emphasis only through the RDS path", [](StageInputs& i) { i = fmInputs(); },
         [](const StageRunFlags& o) { EXPECT_EQ(o.bs412RateByte, 0); }},
        {"high-rate MPX by the oversampled rate",
         [](StageInputs& i) {
             i = fmInputs();
             i.sw.mpxByte = 1;
             i.stereoSwitch = 1;
             i.last.oversampledRate = 176400.0f;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.highRateMpx, 1); }},
        {"high-rate MPX without stereo or RDS follows the codec",
         [](StageInputs& i) {
             i = fmInputs();
             i.sw.mpxByte = 1;
             i.last.oversampledRate = 176400.0f;
         },
         [](const StageRunFlags& o) { EXPECT_EQ(o.highRateMpx, 0); }},
        {"subcarriers need codec mode 4",
         [](StageInputs& i) {
             i = fmInputs();
             i.codecEnabled = 1;
             i.codecMode = 4;
             i.sw.subcarrierOn[1] = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.subcarrier[0], 0);
             EXPECT_EQ(o.subcarrier[1], 1);
             EXPECT_EQ(o.subcarrierResult, 1);
         }},
        {"subcarriers without codec mode 4",
         [](StageInputs& i) {
             i = fmInputs();
             i.codecEnabled = 1;
             i.sw.subcarrierOn[0] = i.sw.subcarrierOn[1] = 1;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.subcarrier[0] | o.subcarrier[1] | o.subcarrierResult, 0);
         }},
        {"CPU override",
         [](StageInputs& i) {
             i.sw.cpuOverride = 1;
             i.sw.cpuOverrideValue = 4;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.cpuMode, 4);
             EXPECT_EQ(o.cpuOverrideOn, 1);
         }},
        {"wideband yields to the engine block",
         [](StageInputs& i) {
             i.widebandSwitch = 1;
             i.widebandAgcSwitch = 1;
             i.widebandAgcKind = 2;
         },
         [](const StageRunFlags& o) {
             EXPECT_EQ(o.widebandRun, 0);
             EXPECT_EQ(o.widebandEngine[0], 0);
             EXPECT_EQ(o.widebandEngine[1], 1);
         }},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        StageInputs in;
        c.setup(in);
        c.check(run(in));
    }
}

TEST(StageRunFlags, DefaultSettingsRunNothing)
{
    ProcessorSettings* settings = ProcessorSettings::create();
    ASSERT_NE(settings, nullptr);
    settings->setDefaults();
    ProcessorSwitches sw;
    sw.mpxAvailable = 1;
    StageRunFlags out;
    deriveStageFlags(*settings, sw, StageContext(), out);
    EXPECT_EQ(out.mpxOn, 0);
    const uint8_t* runs[] = {&out.agcRun,       &out.autoEqRun,
                             &out.bassEqRun,    &out.multiband1On,
                             &out.multiband2On, &out.oldMultibandRun,
                             &out.boostRun,     &out.phaseRotationRun,
                             &out.widebandRun,  &out.sampleRingRun,
                             &out.bandpassRun,  &out.bassExciterRun,
                             &out.stereo,       &out.rds};
    for (const uint8_t* r : runs) EXPECT_EQ(*r, 0);

    // The FM block switches reach the flags.
    settings->fm.enabled = 1;
    settings->fm.stereoEncoder = 1;
    settings->multiband1.enabled = 1;
    settings->multiband1.bandEngine[4]->enabled = 1;
    deriveStageFlags(*settings, sw, StageContext(), out);
    EXPECT_EQ(out.mpxOn, 1);
    EXPECT_EQ(out.stereo, 1);
    EXPECT_EQ(out.multiband1Flags[1], 1);  // band 5 of 5
    ProcessorSettings::destroy(settings);
}

TEST(StageRunFlags, Bs412BudgetWithoutComponents)
{
    StageInputs in;
    in.mpxPowerLimit = 6.0f;  // twice the reference
    in.allowedDynamicsDb = 6.0f;
    in.hfLimitThresholdDb = 12.0f;
    in.lfLimitThresholdDb = 0.0f;
    in.headroom = 1.0f;
    const StageRunFlags flags = run(in);
    const Bs412Budget b = computeBs412Budget(in, flags);
    const double x = std::sqrt(0.9);
    EXPECT_FLOAT_EQ(b.autoGainFactor, 1.1218199f);
    EXPECT_NEAR(b.referenceLevel, 2 * 5869.854, 1e-2);
    EXPECT_NEAR(b.outputLimit, x * 2 * 5869.854, 1e-2);
    EXPECT_NEAR(b.dynamicsLimit, 2 * x * 2 * 5869.854, 2e-2);
    EXPECT_NEAR(b.hfRatio, 2 * x, 1e-6);
    EXPECT_NEAR(b.lfRatio, 0.5 * x, 1e-6);
    EXPECT_NEAR(b.programmePowerLimit, 2 * 5869.854, 1e-2);
    EXPECT_EQ(b.carrierPower, 0.0f);
}

TEST(StageRunFlags, Bs412BudgetRemovesPilotAndRds)
{
    StageInputs in = fmInputs();
    in.stereoSwitch = in.rdsSwitch = 1;  // RDS 4.5 %, pilot 9 %
    const double s2 = 5869.854 * 5869.854 - (231.70474 * 4.5) * (231.70474 * 4.5) -
                      (231.70474 * 9.0) * (231.70474 * 9.0);
    {
        in.last.mpxAudioShare = 0.8f;
        const Bs412Budget b = computeBs412Budget(in, run(in));
        EXPECT_NEAR(b.outputLimit, std::sqrt(s2) / 0.8, 1e-2);
        EXPECT_NEAR(b.autoGainFactor, 1.09, 1e-6);  // pilot at 9 %
        // The power limit is on the multiplex's own scale: the programme's
        // RMS that the carriers leave of 0 dBr, not divided by the share.
        EXPECT_NEAR(b.programmePowerLimit, std::sqrt(s2), 1e-2);
        EXPECT_NEAR(b.carrierPower, 5869.854 * 5869.854 - s2, 1.0);
    }
    {
        in.sw.compositeClipperInPath = 1;
        const Bs412Budget b = computeBs412Budget(in, run(in));
        EXPECT_NEAR(b.outputLimit, std::sqrt(s2), 1e-2);
        const double o = 0.0070710676 * 4.5 + 0.09;
        EXPECT_NEAR(b.autoGainFactor, 1.1 - 0.1 * (8.208846 * o) * (8.208846 * o), 1e-6);
    }
    {
        // Components that take the whole allowance leave 0, never NaN.
        in.mpxPowerLimit = -30.0f;
        const Bs412Budget b = computeBs412Budget(in, run(in));
        EXPECT_EQ(b.outputLimit, 0.0f);
        EXPECT_EQ(b.referenceLevel, 0.0f);
        EXPECT_EQ(b.dynamicsLimit, 0.0f);
        EXPECT_EQ(b.programmePowerLimit, 0.0f);
    }
}

TEST(StageRunFlags, DeriveGivesTheBudgetOfTheLevelHistoryBlock)
{
    ProcessorSettings* settings = ProcessorSettings::create();
    ASSERT_NE(settings, nullptr);
    settings->setDefaults();
    StageRunFlags out;
    LevelHistorySettings& lh = settings->levelHistory;
    Bs412Budget b = deriveStageFlags(*settings, ProcessorSwitches(), StageContext(), out);
    EXPECT_FLOAT_EQ(b.autoGainFactor, 1.1218199f);
    EXPECT_NEAR(b.referenceLevel, 5869.854f, 1e-3);
    EXPECT_NEAR(b.outputLimit, 5825.66f, 1e-2);
    EXPECT_NEAR(b.dynamicsLimit, 8004.19f, 1e-1);
    EXPECT_NEAR(b.hfRatio, 0.810807f, 1e-6);
    EXPECT_NEAR(b.lfRatio, 0.810807f, 1e-6);

    // The safety compressor adds its extra dynamics.
    lh.compressorSubSettings->enabled = 1;
    b = deriveStageFlags(*settings, ProcessorSwitches(), StageContext(), out);
    EXPECT_NEAR(b.dynamicsLimit, 8980.85f, 1e-1);
    ProcessorSettings::destroy(settings);
}

}  // namespace velorin
