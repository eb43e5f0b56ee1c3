// Which processing stages run, and with which mode bytes: the run flags that
// the per-frame update derives from the settings record and the processor's
// own switches. The rules are one table of rows (StageRunFlags.cpp), applied
// in order; a later row may read the results of earlier rows. The BS.412
// power budget is derived here too, for the processor to hand on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "chain/MemberPath.h"

namespace velorin {

struct ProcessorSettings;
struct ChainSnapshot;
struct ChainControl;
struct StageControls;
class ProcessingChain;

constexpr int kStageMaxBands = 9;

// Switches and values the processor holds itself (the settings walkers and
// the console driver write them). Defaults are the construction values.
struct ProcessorSwitches {
    uint8_t mpxAvailable = 0;  // FM/MPX availability, fixed at construction
    uint8_t groupA = 1;        // stage-group switches
    uint8_t groupB = 1;
    uint8_t groupC = 1;
    int32_t cpuMode = 1;
    uint8_t cpuOverride = 0;
    int32_t cpuOverrideValue = 1;
    uint8_t lossyEmphasisOn = 0;    // lossy-compression protection emphasis
    uint8_t limiterOversampling = 0;  // "Oversample limiters": the hard limiter's 4x peak mode
    uint8_t removeDc = 0;             // the output's DC blocker behind the advanced clipper
    float lossyEmphasisTau = 0.0f;  // microseconds
    // The same protection for the FM output without its own pre-emphasis.
    uint8_t lossyEmphasisFmOn = 0;
    float lossyEmphasisFmTau = 0.0f;  // microseconds
    // "Relative loudness for non-FM": the clipper drive's factor for the
    // HD/streaming output (neither FM nor AM).
    float nonFmDrive = 1.0f;
    uint8_t clipperOn = 0;
    float clipperDrive = 0.0f;
    float clipperGainFactor = 1.0f;
    float clipperSecondValue = 0.0f;
    float compositeGain = 1.0f;  // composite gain of the FM output
    uint8_t compositeClipperInPath = 0;
    uint8_t bandpassOn = 0;
    // "Lowpass filter before processing": with the bandpass switch, the
    // chain's low-pass ahead of the processing (never below 16 kHz).
    uint8_t lowPassBeforeProcessing = 1;
    int32_t blockOrder = 12;
    int32_t blockOrderOverride = 0;  // 0 by block order, 1 on, other off
    int32_t largeBlock = 1;
    uint8_t blockOrderByte = 0;
    float preAmp = 1.0f;
    int32_t runMode = 3;  // 3 normal; 1 and 2 during loudness passes
    float runModeGain = 1.0f;
    uint8_t mpxByte = 0;
    uint8_t extraOutputSwitch = 0;
    uint8_t extraOutputFlag = 0;
    uint8_t frameworkRecordByte = 0;
    uint8_t frameworkOption = 0;
    float inputLevel = 1.0f;
    float inputBalance = 1.0f;
    uint8_t subcarrierOn[2] = {0, 0};
    float subcarrierLevel[2] = {0.0f, 0.0f};  // per cent
    uint8_t codecForced = 0;
    uint8_t compositeClipperPin = 0;
    uint8_t fmSyncByte = 0;
    uint8_t fmLimiterSwitch = 0;
    uint8_t pilotOff = 0;
    // AM output.
    uint8_t amSignal = 0;  // PARAM_AM_Enabled
    uint8_t amExtra = 0;
    uint8_t amAsymmetry = 0;  // PARAM_AM_AsymmetryEnabled
    float amAsymmetryStrength = 1.0f;
    int32_t amAsymmetryDirection = 0;
    float amAsymmetryHeadroom = 1.0f;
    uint8_t amDownmix = 0;      // PARAM_AM_Downmix
    uint8_t amPreemphasis = 0;  // PARAM_AM_Preemphasis
    // PARAM_AM_Preemphasize_output: the AM output leaves pre-emphasised.
    uint8_t amPreemphasizeOutput = 0;
    uint8_t amStereo = 0;  // PARAM_AM_Stereo
    // Engine block values.
    uint8_t engineBlockByte = 0;
    float engineBlockValue = 0.0f;
    // Further switches and values the chain control record carries.
    uint8_t hearButtons = 1;           // PARAM_GUI_enable_hear_and_difference
    int32_t dehummerLocation = 0;      // PARAM_pnr_after_declipper
    int32_t heavyProcessingLimit = 0;  // PARAM_block_heavy_processing ("Limit CPU")
    uint8_t multibandLink = 0;
    uint8_t multibandFollow = 0;
    uint8_t furtherFilterOn[2] = {0, 0};
    float furtherFilterValue[2] = {0.0f, 0.0f};
    uint8_t zezararoze = 0;         // PARAM_clipper_zezararoze
    uint8_t compositeClipping = 0;  // PARAM_composite_clipper_on
    uint8_t displayOption = 0;
    uint8_t widebandAgcStyle = 0;
    uint8_t mpxInput = 0;
};

// The per-band inputs of one multiband container.
struct MultibandStageInputs {
    uint8_t on = 0;
    int32_t mode = 0;
    int32_t bandCount = 0;
    uint8_t engineState[kStageMaxBands] = {};  // state bytes of the chain's band engines
    uint8_t bandByte[kStageMaxBands] = {};
    float bandValue[kStageMaxBands] = {};
};

// State bytes of chain modules that some rules read; 0 while a module does
// not exist.
struct ChainStageStates {
    uint8_t multiband1[kStageMaxBands] = {};
    uint8_t multiband2[kStageMaxBands] = {};
    uint8_t engineBlock = 0;
    uint8_t preAgcEngine = 0;
};

// Values of the previous per-frame update that the rules use.
struct StageContext {
    float oversampledRate = 0.0f;  // V
    uint8_t mpxOnLast = 0;
    float mpxAudioShare = 1.0f;
    // The FFT filters' high-pass enable the frame update keeps: set while
    // the bandpass runs with its high-pass phase linear; it holds its last
    // value while the bandpass is off.
    uint8_t fftHighPass = 0;
    ChainStageStates chain;
};

// Everything the rules read, flattened.
struct StageInputs {
    ProcessorSwitches sw;
    StageContext last;
    // FM output block.
    uint8_t mpxOutput = 0;
    uint8_t fmPreemphasisOn = 1;
    int32_t fmPreemphasisType = 0;
    uint8_t fmDeemphasisOn = 0;
    uint8_t stereoSwitch = 0;
    uint8_t polarStereoSwitch = 0;
    uint8_t rdsSwitch = 0;
    uint8_t bs412Switch = 0;
    float rdsLevel = 4.5f;
    float pilotLevel = 9.0f;
    // Codec output block.
    uint8_t codecEnabled = 0;
    int32_t codecMode = 3;
    // Module switches.
    uint8_t imageSwitch[3] = {};
    uint8_t stereoImageSwitch = 0;
    uint8_t boostSwitch = 0;
    uint8_t autoEqSwitch = 0;
    uint8_t bassEqSwitch = 0;
    uint8_t oldMultibandSwitch = 0;
    uint8_t reverbProtectionSwitch = 0;
    uint8_t phaseRotationSwitch = 0;
    uint8_t widebandSwitch = 0;
    uint8_t sampleRingSwitch = 0;
    float sampleRingDelay = 0.0f;  // seconds; the sign picks the delayed channel
    uint8_t fftHighPass = 0;
    float bandpassLowEdge = 30.0f;
    uint8_t bassExciterSwitch = 0;
    // The AGC's own record (band 1 of its container): its switch and type.
    // Type 1 runs the AGC module, any other type the AGC's multiband
    // container with the pre-AGC.
    uint8_t agcSwitch = 0;
    int32_t agcKind = 1;
    uint8_t agcOption[2] = {};
    uint8_t lowLevelBoostByte = 0;
    uint8_t preAgcByte = 0;
    // The engines after the AGC and in the wideband section: switch and
    // kind (1: the band engine, other: the AGC engine).
    uint8_t postAgcSwitch = 0;
    int32_t postAgcKind = 1;
    uint8_t widebandAgcSwitch = 0;
    int32_t widebandAgcKind = 1;
    MultibandStageInputs multiband1;
    MultibandStageInputs multiband2;
    // BS.412 block levels (dB) and headroom.
    float mpxPowerLimit = 0.0f;
    float allowedDynamicsDb = 0.0f;
    float hfLimitThresholdDb = 0.0f;
    float lfLimitThresholdDb = 0.0f;
    float headroom = 0.0f;
    // The safety compressor's extra dynamics while it is on, else 1.
    float compressorExtraDynamics = 1.0f;
};

struct StageRunFlags {
    uint8_t mpxOn;
    int32_t cpuMode;
    uint8_t cpuOverrideOn;
    uint8_t codecComposite;
    uint8_t mpxToCodec;
    uint8_t oversamplingAllowed;
    uint8_t amMode;
    uint8_t lossyActive;
    uint8_t amAsymmetry;
    float clipperDrive;
    float clipperSecond;
    uint8_t imageBoostRun;
    uint8_t stereoImageRun;
    uint8_t autoEqRun;
    uint8_t bassEqRun;
    uint8_t multiband1Flags[3];
    uint8_t multiband2Flags[3];
    uint8_t engineBlockFlags[3];
    uint8_t preAgcFlags[2];
    uint8_t agcRun;
    uint8_t agcOption;
    uint8_t agcEngine[2];
    uint8_t oldMultibandRun;
    uint8_t multiband1On;
    uint8_t multiband2On;
    uint8_t boostRun;
    uint8_t limiterPath;
    uint8_t phaseRotationRun;
    uint8_t largeBlockOn;
    uint8_t widebandRun;
    uint8_t widebandEngine[2];
    uint8_t engineByte[2];
    uint8_t sampleRingRun;
    uint8_t bandpassRun;
    uint8_t bandpassCompanion;
    uint8_t stereo;
    uint8_t polarStereo;
    uint8_t rds;
    uint8_t rdsPath;
    uint8_t clipperCopy;
    uint8_t syncByte;
    uint8_t clipperInMpx;
    uint8_t clipperPinned;
    uint8_t blockOrderDecision;
    uint8_t secondBlockOrderFlag;
    float preAmp;
    uint8_t frameworkOption;
    uint8_t fmOptionByte;
    uint8_t extraOutput;
    uint8_t limiterRunning;
    uint8_t compositeClipperActive;
    uint8_t bassExciterRun;
    uint8_t highRateMpx;
    uint8_t bs412RateByte;
    float inputGain[2];
    uint8_t subcarrier[2];
    uint8_t subcarrierResult;
    // Flags the collect step reads: RMS history fed, level history fed, its
    // stereo form, composite metering and the RF spectrum display.
    uint8_t rmsHistoryOn;
    uint8_t levelHistoryOn;
    uint8_t levelHistoryStereo;
    uint8_t compositeMetering;
    uint8_t rfSpectrumOn;
};

// ---- Typed rule rows ----
//
// A row binds one rule to one field, named by a member pointer (and, for an
// array member, an element index; see MemberPath). The rule's return type follows the
// field: a byte field takes a flag rule (bool, stored as 0 or 1), an int or
// a float field a rule of exactly its type; any other pairing does not
// compile.

template <class T>
struct RuleResultOf {
    using type = T;
};
template <>
struct RuleResultOf<uint8_t> {
    using type = bool;
};
template <class T>
using RuleResult = typename RuleResultOf<T>::type;

// One rule of the run-flag table: its field of StageRunFlags and its rule.
struct StageFlagRow {
    template <class T>
    struct Rule {
        T& (*field)(StageRunFlags& flags);
        RuleResult<T> (*value)(const StageInputs& in, const StageRunFlags& out);
    };
    const char* name;
    std::variant<Rule<uint8_t>, Rule<int32_t>, Rule<float>> rule;
};

// The row of a rule for the field the path names.
template <auto... Path>
constexpr StageFlagRow
stageFlag(const char* name,
          RuleResult<typename MemberPath<Path...>::Type> (*value)(const StageInputs&, const StageRunFlags&))
{
    using Field = MemberPath<Path...>;
    static_assert(std::is_same_v<typename Field::Record, StageRunFlags>,
                  "a run-flag row names a StageRunFlags field");
    return {name, StageFlagRow::Rule<typename Field::Type>{&Field::in, value}};
}

// The rule table in application order.
extern const StageFlagRow kStageFlagRows[];
extern const size_t kStageFlagRowCount;

// Reads the inputs from the settings record, the processor's switches and
// the previous update.
StageInputs gatherStageInputs(const ProcessorSettings& settings, const ProcessorSwitches& sw,
                              const StageContext& last);
// Applies every row of the table to out (a byte row stores 0 or 1).
void applyStageRules(const StageInputs& in, StageRunFlags& out);

// The BS.412 power budget.
// With S the reference level of the target (less pilot and RDS), W the
// automatic drive, X = sqrt(1 - 0.1 headroom):
struct Bs412Budget {
    float autoGainFactor;  // W
    float referenceLevel;  // S
    float outputLimit;     // X * S
    float dynamicsLimit;   // 2^(allowed dynamics / 6) * X * S (x the compressor's extra dynamics)
    float hfRatio;         // 2^(HF limit threshold / 6) / 2^(allowed dynamics / 6) * X
    float lfRatio;         // 2^(LF limit threshold / 6) / 2^(allowed dynamics / 6) * X
    // The power limit: the programme's RMS at the target with the pilot and
    // RDS carriers counted, and the carriers' power (internal scale).
    float programmePowerLimit;
    float carrierPower;
};
Bs412Budget computeBs412Budget(const StageInputs& in, const StageRunFlags& flags);

// gatherStageInputs, applyStageRules, and the budget they give (which the
// processor hands to the level history).
Bs412Budget deriveStageFlags(const ProcessorSettings& settings, const ProcessorSwitches& sw,
                             const StageContext& last, StageRunFlags& out);

// What the chain control publication reads besides the settings and the
// run flags: values of the processor's per-frame state.
struct ChainFlagInputs {
    const StageInputs* in = nullptr;
    const StageRunFlags* flags = nullptr;
    const ProcessorSettings* settings = nullptr;
    uint8_t bypass = 0;
    uint8_t qualityFlag = 0;
    uint8_t inputDeemphasis = 0;
    int32_t inputDeemphasisMode = 0;
    uint8_t cpuPathByte = 0;
    int32_t decimation = 1;
    int32_t blockOrder = 12;  // the internal block order
    int32_t internalLength = 4096;
    int32_t inputLength = 4096;
    float mpxAudioShare = 1.0f;
    uint8_t framesBelowLimit = 0;
};

// One entry of the chain's per-block values: a field of the snapshot, of the
// control fields or of the further stage values, and its rule (the table is
// in ChainControlRows.cpp).
struct ChainFlagRow {
    enum Target : uint8_t { Snapshot, Control, Stage };
    template <class T>
    struct Rule {
        T& (*field)(ProcessingChain& chain);
        RuleResult<T> (*value)(const ChainFlagInputs& c);
    };
    const char* name;
    Target target;
    std::variant<Rule<uint8_t>, Rule<int32_t>, Rule<float>> rule;
};

// The record of the chain that holds a field of Record.
template <class Record>
constexpr ChainFlagRow::Target chainTargetOf()
{
    if constexpr (std::is_same_v<Record, ChainSnapshot>)
        return ChainFlagRow::Snapshot;
    else if constexpr (std::is_same_v<Record, ChainControl>)
        return ChainFlagRow::Control;
    else {
        static_assert(std::is_same_v<Record, StageControls>,
                      "a chain row names a snapshot, control or stage field");
        return ChainFlagRow::Stage;
    }
}

// The chain's copy of the field the path names.
template <auto... Path>
struct ChainField {
    using Field = MemberPath<Path...>;
    static typename Field::Type& in(ProcessingChain& chain);
};

// The row of a rule for the chain field the path names.
template <auto... Path>
constexpr ChainFlagRow
chainFlag(const char* name, RuleResult<typename MemberPath<Path...>::Type> (*value)(const ChainFlagInputs&))
{
    using Field = MemberPath<Path...>;
    return {name, chainTargetOf<typename Field::Record>(),
            ChainFlagRow::Rule<typename Field::Type>{&ChainField<Path...>::in, value}};
}

extern const ChainFlagRow kChainFlagRows[];
extern const size_t kChainFlagRowCount;

// Writes every entry of the table into the chain (snapshot, control fields
// and stage values), each field whole. Stage values without a row keep what
// they hold.
void publishChainControl(const ChainFlagInputs& inputs, ProcessingChain& chain);

// The AM asymmetry values: three gains and the composite injection, as the
// chain receives them and as the processor keeps them.
struct AsymmetryValues {
    float chainGains[3];
    float processorGains[3];
    float injection;
};
AsymmetryValues asymmetryValues(const StageInputs& in, const StageRunFlags& flags);

}  // namespace velorin
