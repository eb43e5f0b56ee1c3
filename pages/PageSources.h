// What the page rows bind outside the parameter tree: the settings record,
// the processor's own fields (by address, so that the pages and the walkers
// reach them without knowing the processor), the configuration values that
// no module reads, the display objects and the hooks into the codec output.
// The application fills one PageSources and hands it to initParSet; the
// walkers use the same one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/CodecOutputStatus.h"
#include "core/AffinitySetting.h"
#include "core/RelaxedValue.h"

namespace velorin {

class DisplayHistory;
class DisplayRing;
class FftStereoProcessor;
class MultibandDynamics;
struct AutomaticCouplingRows;
struct DehummerStatus;
struct DisplayRecord;
struct MeterHistoryRecord;
class Model;
class ParSet;
class Parameter;
class RdsGenerator;
struct ProcessorSettings;

constexpr int kScheduleItems = 32;
constexpr int kScheduleTimeSize = 32;
constexpr int kSchedulePathSize = 257;
constexpr int kAllowListSize = 1024;
constexpr int kSkinColours = 5;
constexpr int kPlacementEntries = 25;
constexpr int kProcessingLanes = 7;

// Where the placement table keeps each thread.
constexpr int kPlacementLane0 = 0;  // lane i at 2i, its worker at 2i + 1
constexpr int kPlacementGui = 20;
constexpr int kPlacementServer = 21;
constexpr int kPlacementInputThread = 22;
constexpr int kPlacementCollectThread = 23;

// Configuration values of the pages that the processor keeps but no module
// reads yet; the application owns one per instance. Defaults are the
// program's built-in values.
struct ConfigurationSettings {
    uint8_t showDeprecated = 0;  // "Force display deprecated settings"
    uint8_t oldMouse = 0;        // "New mouse behavior" (inverted)
    uint8_t collectImmediately = 0;
    uint8_t hideMedians = 0;
    int64_t skinColours[kSkinColours] = {0x1F3A5F, 0xD7E3F0, 0x3C8DBC, 0xF4F6F8, 0x202020};
    float blockIntensity = 0.35f;
    uint8_t lowLatencyDualProcessing = 0;
    uint8_t ignoreHighFrequencies = 0;
    uint8_t ignoreHighFrequenciesAuto = 1;
    int64_t ignoreHighFrequenciesAbove = 19000;
    float quality = 1.0f;
    uint8_t showCpuHeavyDisplays = 1;
    uint8_t cpuMultiple = 1;
    float displaySyncTime = 0.0f;
    float pluginInputGain = 1.0f;
    float pluginInputBalance = 1.0f;
    float pluginOutputLevel = 1.0f;
    uint8_t outputOverride = 0;
    int32_t outputOverrideSource = 1;
    int32_t cpuPresets = 0;
    // The Quick adjust values, 1 = no change (the pages' first values and
    // what the build pushes into the blocks they steer).
    float quickLoudness = 1.0f;
    float quickAggressiveness = 1.0f;
    float quickDensity = 1.0f;
    float quickBassDensity = 1.0f;
    float quickBassBandMix = 1.0f;
    float quickDeepBass = 1.0f;
    float quickBassHarmonics = 1.0f;
    float quickMidsDensity = 1.0f;
    float quickMidsBandMix = 1.0f;
    float quickPresenceDensity = 1.0f;
    float quickPresenceBandMix = 1.0f;
    float quickHighsDensity = 1.0f;
    float quickHighsBandMix = 1.0f;
};

// Addresses of values the processor keeps itself; null where a value has no
// home in this program (the rows then keep their first value).
struct ProcessorFields {
    uint8_t* bypass = nullptr;
    uint8_t* webEnabled = nullptr;
    int32_t* webPort = nullptr;
    char (*allowList)[kAllowListSize] = nullptr;
    uint8_t* keepDeprecated = nullptr;
    uint8_t* hearButtons = nullptr;
    int32_t* blockOrder = nullptr;
    int32_t* heavyProcessingLimit = nullptr;
    int32_t* dehummerLocation = nullptr;  // 1: the dehummer runs after the declipper
    uint8_t* fmMode = nullptr;
    // CPU preferences and thread placement.
    int32_t* cpuPreference = nullptr;
    int32_t* throughputChoice = nullptr;
    int32_t* latencyChoice = nullptr;
    int32_t* laneCount = nullptr;
    uint8_t* workers = nullptr;
    AffinitySetting* placement = nullptr;  // kPlacementEntries
    // Preset file polling and the schedule.
    uint8_t* pollEnabled = nullptr;
    char (*pollPath)[kSchedulePathSize] = nullptr;
    uint8_t* pollLoadAll = nullptr;
    uint8_t* scheduleEnabled = nullptr;
    uint8_t* scheduleLoadAll = nullptr;
    char (*scheduleTimes)[kScheduleTimeSize] = nullptr;  // kScheduleItems
    char (*scheduleFiles)[kSchedulePathSize] = nullptr;  // kScheduleItems
    uint8_t* scheduleTests = nullptr;                    // kScheduleItems
    int32_t* scheduleActive = nullptr;                   // the item in use, -1 none
    int32_t* scheduleCount = nullptr;
    // The SIMD user switches.
    bool* sse2Switch = nullptr;
    bool* avx2Switch = nullptr;
    // Six place ints of the settings record the buttons page fills last.
    int32_t* placeCopies = nullptr;
    // Codec destination count.
    int32_t* codecDestinations = nullptr;
    // Amplifiers and the Advanced Clipper switch and drive (the amount
    // above unity).
    float* preAmp = nullptr;
    float* postAmp = nullptr;
    uint8_t* clipperOn = nullptr;
    uint8_t* rfLimiter = nullptr;  // the RF bandwidth limiter
    uint8_t* compositeClipping = nullptr;
    float* clipperDrive = nullptr;
    // The live loudness (ITU-R BS.1770) measuring switch.
    uint8_t* loudnessMeasuring = nullptr;
    // The old wideband compressor's RMS (AGC) style.
    uint8_t* widebandAgcStyle = nullptr;
    // The master stereo switch: off turns the stereo enhancements off
    // together (Stereo Boost, Stereo Delay, Fake Stereo).
    uint8_t* allStereo = nullptr;
    // The output filter (bandpass) switch and its high-pass linearity
    // (0 automatic, 1 always phase linear, 2 never).
    uint8_t* bandpassOn = nullptr;
    uint8_t* lowPassBeforeProcessing = nullptr;
    int32_t* highPassLinearity = nullptr;
    // The AM output switches and its asymmetry.
    uint8_t* amSignal = nullptr;
    uint8_t* amPreemphasis = nullptr;
    uint8_t* amPreemphasizeOutput = nullptr;  // the AM output keeps the pre-emphasis
    uint8_t* amDownmix = nullptr;
    uint8_t* amStereo = nullptr;
    uint8_t* amAsymmetry = nullptr;
    int32_t* amAsymmetryDirection = nullptr;
    float* amAsymmetryStrength = nullptr;
    float* amAsymmetryHeadroom = nullptr;
    // The lossy-compression protection: clipping and limiting on a
    // pre-emphasised signal (on, time constant in microseconds).
    uint8_t* lossyEmphasisOn = nullptr;
    float* lossyEmphasisTau = nullptr;
    // Its FM form ("Extra FM pre/de-emphasis"), for the FM output without
    // its own pre-emphasis.
    uint8_t* lossyEmphasisFmOn = nullptr;
    float* lossyEmphasisFmTau = nullptr;
    // The clipper drive's factor for the HD/streaming output.
    float* nonFmDrive = nullptr;
    // "Oversample limiters" (the hard limiter's 4x peak mode) and the DC
    // removal behind the advanced clipper.
    uint8_t* limiterOversampling = nullptr;
    uint8_t* removeDc = nullptr;
    // Multiband 2's "Parallel with Multiband 1" and "Combine with previous
    // filter" switches: the chain runs the two compressors side by side,
    // and lets Multiband 2 take Multiband 1's pre-emphasized output.
    uint8_t* multibandParallel = nullptr;
    uint8_t* multibandCombined = nullptr;
};

// Meter and display sources the page rows name; the application points
// them at its objects (null: the display shows nothing). Each is a meter
// history record, except Bs412Meter: the first lane's BS.412 level history
// (a LevelHistory, whose display history the BS.412 displays draw).
enum class DisplaySource : uint8_t {
    None,
    InputLevels,
    OutputLevels,
    Bs412Meter,
    MpxPowerMeter,
    FmHissMeter,
    FmLeftRightMeters,
    LaneCpuUsage0,  // .. LaneCpuUsage0 + 6
    LaneCpuUsage1,
    LaneCpuUsage2,
    LaneCpuUsage3,
    LaneCpuUsage4,
    LaneCpuUsage5,
    LaneCpuUsage6,
    TotalCpuUsage,
    GuiCpuUsage,
    // The second channel of the input and output level pairs.
    InputLevelsRight,
    OutputLevelsRight,
    // The right channel of the FM left and right meters.
    FmRightMeter,
    Count,
};

// The display rings of the waveform displays.
enum class WaveSource : uint8_t {
    None,
    InputWave,
    InputWaveSecond,
    OutputWave,
    OutputWaveAlways,
    MpxWave,
    PhaseRotationInput,
    PhaseRotationOutput,
};

// The objects the graphs of the processing pages show (curve blocks, band
// containers, display objects and ring pairs).
enum class GraphSource : uint8_t {
    None,
    PhaseRotationDisplay,
    PhaseDelayCurve,
    MainEqualizerCurve,
    AutoEqBands,
    NaturalDynamicsBands,
    AgcBands,
    Multiband1Bands,
    Multiband2Bands,
    OriginalStereoRings,
    RepairedStereoRings,
    ProcessedStereoRings,
};

// What the pages ask of the codec output; null in PageSources until the
// codec output exists (its rows then keep their values).
class CodecOutputHooks {
public:
    virtual ~CodecOutputHooks() = default;
    virtual void randomizeFrameCounter() = 0;
    // Average and total bit rate in bit/s; false until enough was measured.
    virtual bool bitRates(double* average, double* total) = 0;
    virtual void resetMeasurements() = 0;
    virtual void applySettings(const char* pendingKey) = 0;
    virtual bool validateAndSetStreamKey(const char* key) = 0;
    virtual void resetDestination(int n) = 0;
    virtual void copyDestination(int from, int to) = 0;
    // A status event (kind 0 information, 2 error) and a log line.
    virtual void postEvent(int kind, const char* text) = 0;
    // What the last settings pass found (total bit rate, protection, RIST).
    virtual CodecOutputStatus status() const = 0;
};

// The machine's network interfaces as the processor reports them.
class NetworkInterfaceSource {
public:
    virtual ~NetworkInterfaceSource() = default;
    virtual int32_t count() = 0;
    // Name and numeric address text of interface i; false for none.
    virtual bool interface(int32_t index, char* name, size_t nameSize, char* address, size_t addressSize) = 0;
};

struct PageSources {
    Model* model = nullptr;
    ProcessorSettings* settings = nullptr;
    ConfigurationSettings* configuration = nullptr;
    DisplayHistory* displayHistory = nullptr;
    // The RDS generator whose texts on air the RDS display shows.
    RdsGenerator* rdsGenerator = nullptr;
    // The meter histories the level meters read by entry number (null: the
    // meters show nothing).
    DisplayRecord* meterHistories = nullptr;
    // The first lane's repair stereo processor: the azimuth display's object
    // and the phase-inversion amount of the phase status.
    const FftStereoProcessor* stereoRepair = nullptr;
    // The new-data byte of the first clip stage of the first lane's
    // Advanced Clipper (the pre-clip display polls it).
    uint8_t* preclipNewData = nullptr;
    // The first lane's run state the processing pages read while the lanes
    // write it: the AGC container's wideband-link flag and the chain filter
    // flag (null: clear).
    const uint8_t* agcWidebandLink = nullptr;
    const uint8_t* chainFilterFlag = nullptr;
    // The first chain's stereo reverb's last mirror-source distance (m; null:
    // 0), which the wall roughness slider shows against.
    const float* reverbMirrorDistance = nullptr;
    // The first lane's running band containers the band graphs draw: the
    // AGC's, Multiband 1's and 2's, Natural Dynamics' and the Auto EQ's
    // (null: the graph sends its empty form).
    MultibandDynamics* agcContainer = nullptr;
    MultibandDynamics* multiband1Container = nullptr;
    MultibandDynamics* multiband2Container = nullptr;
    MultibandDynamics* naturalDynamicsContainer = nullptr;
    MultibandDynamics* autoEqContainer = nullptr;
    // Multiband 1's and 2's automatic coupling rows (the first lane's
    // containers'; null: no automatic row is taken).
    const AutomaticCouplingRows* multiband1Coupling = nullptr;
    const AutomaticCouplingRows* multiband2Coupling = nullptr;
    // The first chain's dehummer's answers (null: the block keeps its own).
    const DehummerStatus* dehummerStatusRecord = nullptr;
    ProcessorFields processor;
    const void* displays[static_cast<int>(DisplaySource::Count)] = {};
    CodecOutputHooks* codec = nullptr;
    // The version text of the product page.
    const char* versionText = "";
    // The folder of the language files (also where "Export.vnl" goes) and
    // the fallback folder of the template.
    const char* languageFolder = nullptr;
    const char* fallbackFolder = nullptr;
    // Run-time values the conditions read.
    uint8_t codecAllowed = 1;
    uint8_t sse2 = 1;
    // The network interfaces of the machine (for the interface list).
    NetworkInterfaceSource* interfaces = nullptr;

    const void* display(DisplaySource source) const { return displays[static_cast<int>(source)]; }
    // Whether a band of the AGC uses wideband linking (its wideband meter has
    // data).
    bool agcWidebandLinked() const { return agcWidebandLink != nullptr && readField(*agcWidebandLink) != 0; }
    // Whether the chain runs the output filter's high-pass non-phase-linear.
    bool highPassNonLinear() const { return chainFilterFlag != nullptr && readField(*chainFilterFlag) != 0; }
    // The codec output's status (its construction values without one).
    CodecOutputStatus codecStatus() const { return codec != nullptr ? codec->status() : CodecOutputStatus{}; }
    float mirrorDistance() const
    {
        return reverbMirrorDistance != nullptr ? readField(*reverbMirrorDistance) : 0.0f;
    }
    // Meter history number n (null outside the records or without them).
    const MeterHistoryRecord* meterEntry(int n) const;
    DisplayRing* waveRing(WaveSource source) const;
    // What a graph of the processing pages shows (null when absent).
    const void* graphObject(GraphSource source) const;
    // The running container a band graph draws (null when absent).
    MultibandDynamics* graphContainer(GraphSource source) const;
    DisplayRing* graphRing(GraphSource source, int which) const;
};

}  // namespace velorin
