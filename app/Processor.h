// The processing instance: everything between the console driver and the
// processing chain. It takes the input sample by sample, gathers frames for
// the framework, derives the processing geometry and the stages' run flags
// from the settings once per per-frame update, publishes them to the
// framework and the chain, and keeps the meters.
//
// The model owns the one Processor; application construction fills its
// pointers (settings record, framework, chain, display objects, meters).
#pragma once

#include <atomic>
#include <cstdint>

#include "app/StageRunFlags.h"
#include "codec/NetworkInterfaces.h"
#include "core/AffinitySetting.h"
#include "dsp/AnalysisTables.h"
#include "model/HigherLevelActionLock.h"
#include "modules/bs412/LevelHistoryRunValues.h"

namespace velorin {

class Model;
class FrameWork;
enum class DisplayReaders : uint8_t;
class ProcessingChain;
class DisplayHistory;
class LevelMeters;
class RmsHistory;
class TiltFilter;
class RdsGenerator;
struct DisplayRecord;
struct ProcessorSettings;

constexpr int32_t kProcessorPathSize = 256;
constexpr int32_t kIpAllowListSize = 1024;
constexpr int32_t kTinyNoiseSize = 4096;
constexpr int32_t kFrameRows = 5;
constexpr int32_t kFrameRowFloats = 16;

// The application's paths record: the settings file of the instance, its
// directory and its name.
struct ProcessorPaths {
    char settingsFile[kProcessorPathSize] = {};
    char directory[kProcessorPathSize] = {};
    char instanceName[kProcessorPathSize] = {};
};

// One entry of the network interface list; index -1 for none.
struct NetworkInterfaceInfo {
    int32_t index = -1;
    char name[64] = {};
    char address[64] = {};
};

// Fills a tiny-noise table: srand(0), then (rand() & 0x7fff) x 1e-9 / 32768
// for each entry; the index becomes 0. The same table in every run.
void fillTinyNoiseTable(float* table, int32_t* index);

// The effective oversampling of the composite at input rate `rate` with the
// FM output on and oversampling allowed (as for a multiplex output): the
// per-frame update's oversampling, decimation and their product capped at
// 4. The multiplex is formed only at 4.
int32_t multiplexOversamplingAt(float rate);

class Processor {
public:
    static constexpr int64_t kActionLockMs = 1000;
    static constexpr float kMaxOversampledRate = 120000.0f;

    Processor();
    virtual ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // Codec output's network interfaces; 0 and the empty record without one.
    virtual int32_t networkInterfaceCount();
    virtual NetworkInterfaceInfo networkInterface(int32_t index);
    // A view's displays are about to be read: catch the rings up.
    virtual void onNewDisplayData(int32_t view);

    // The higher-level-action lock (one second; on a time-out the message
    // is printed and false returned, and nothing may be unlocked).
    bool lockHigherLevelAction();
    void unlockHigherLevelAction();

    // Upload directory, base and TLS paths from the paths record.
    void initPathsAndRdsTexts();
    // While the startup gain window is open: the AGC startup factor.
    void updateAgcTargetFactor(bool secondOnly);
    // Staged values into their applied copies.
    void copyStagedSettings();

    // Per-sample entry: sample holds the input at +-32768 and receives the
    // output of the previous frame for the same channel.
    void processSample(float& sample, int32_t channel, float sampleRate);
    // The same; a true force on channel 0 runs the per-frame update first.
    void processSampleForcing(float& sample, bool force, int32_t channel, float sampleRate);

    // Block form: frames interleaved two-channel frames in place, each
    // sample receiving what processSample gives for it; forceFirst as force
    // at the first frame. Display and meter feeds are made once per piece
    // of the block between two hand-overs.
    void processFrames(float* samples, int32_t frames, bool forceFirst, float sampleRate);

    // The per-frame update: geometry, rates, run flags, latency.
    void updateProcessingState(float sampleRate);
    // Block parameters and switches into the framework.
    void publishBlockParameters(float sampleRate);
    // The chain's per-block control record (nothing for a null chain).
    void publishChainFlags(ProcessingChain* chain, const AnalysisTableSpec& internal);
    // Latency in interleaved samples: total (with the lanes in flight),
    // block latency and two copies of it.
    void computeLatency(int32_t* total, int32_t* blockLatency, int32_t* copyA, int32_t* copyB,
                        int32_t decimationFactor, int32_t inputBlock2, int32_t inputHop2);
    // Whether the output's true-peak limit runs ("True peak limit", not in
    // bypass).
    bool truePeakLimitRuns() const;

    // The values the rules read, from the settings, the switches and the
    // previous update.
    StageInputs stageInputs() const;

    // ---- Record ----
    Model* owner = nullptr;
    uint8_t webEnabled = 0;
    int32_t webPort = 8080;
    char ipAllowList[kIpAllowListSize] = "127.0.0.1/32";
    ProcessorPaths* paths = nullptr;
    uint8_t settingsSavePending = 0;
    ProcessorSettings* settings = nullptr;
    DisplayHistory* displayHistory = nullptr;
    DisplayRecord* displayRecord = nullptr;
    LevelMeters* levelMeters = nullptr;
    RmsHistory* rmsHistory = nullptr;
    // The Stereo Boost's stereo meters: side level over mean level of the
    // input and of the boosted output, updated every 10,000 metered samples.
    float stereoInMeter = 0.0f;
    float stereoOutMeter = 0.0f;

    // Switches of the processor itself (FM/MPX availability, pre-amp,
    // clipper, bandpass, block order, run mode, ...).
    ProcessorSwitches sw;
    uint8_t inputTilt = 0;
    uint8_t frameworkFlag = 0;
    float postAmp = 1.0f;
    TiltFilter* tiltFilters[2] = {nullptr, nullptr};
    float overlapFactor = 1.0f;
    int32_t channelCount = 2;
    int32_t appliedBlockOrder = 12;
    uint8_t bypass = 0;
    uint8_t lowLatency = 0;

    // Rates of the last update.
    float oversampledRate = 1.0f;  // V
    float convertedRate = 1.0f;    // rate after conversion
    float internalRate = 1.0f;     // U
    float scaledRate = 1.0f;       // effective oversampling x U
    float inverseRate = 1.0f;
    float inverseOversampledRate = 1.0f;
    float rateV = 1.0f;  // converted rate v
    float bandwidthTarget = 38000.0f;
    std::atomic<uint8_t> updateRequest{1};

    // Values of the last update (change detection).
    float lastOverlapFactor = -1.0f;
    int32_t lastBlockOrder = -1;
    int32_t lastChannelCount = -1;
    uint8_t lastRateConversion = 0xff;
    float lastBandwidthTarget = -1.0f;
    float lastSampleRate = -1.0f;
    uint8_t updatedOnce = 0;
    uint8_t storedLowLatency = 0;
    // Inputs of the last rate conversion.
    float conversionRate = -1.0f;
    float conversionTarget = -1.0f;
    int32_t conversionBlock = -1;
    uint8_t conversionOn = 0xff;
    uint8_t conversionCodec = 0xff;

    StageRunFlags flags{};
    uint8_t bassAgcAlone = 0;  // bass AGC on without the AGC
    // The level history's power budget and output rate as the last update
    // derived them; kept here across chain builds and handed to each
    // chain's level history whenever they are derived.
    LevelHistoryRunValues levelHistoryRun;

    int32_t oversampling = 1;
    int32_t decimation = 1;
    int32_t effectiveOversampling = 1;
    float mpxAudioShare = 1.0f;
    int32_t latencyTotal = 2;
    // The phase delay's latency when the delay was last computed; its next
    // design may move it, and the next frame then computes it again.
    int32_t phaseDelayLatencySeen = 0;
    // The AGC container's wideband level count the meters took last.
    uint32_t agcWidebandSeen = 0;
    // A settings change, the caller's force or a moved phase delay latency.
    bool updateDue(bool force) const;
    int32_t latencyBlock = 2;
    int32_t latencyCopies[2] = {2, 2};
    float throughputFactor = 1.0f;
    int32_t laneFactor = 1;

    // Block geometry: at the internal rate and at the input rate.
    int32_t blockLength = 4096;
    int32_t blockOverlap = 2048;
    int32_t blockHop = 2048;
    int32_t inputBlock = 4096;
    int32_t inputOverlap = 2048;
    int32_t inputHop = 2048;
    int32_t frameHop = 4096;
    int32_t decimatedFrameHop = 4096;
    uint8_t noResampling = 1;

    uint8_t rateConversionOn = 0;
    uint8_t bandwidthSource = 1;
    int32_t fixedBandwidth = 19000;
    float chainBandwidth = 0.0f;
    float subcarrierHalfWidth = 7000.0f;
    float subcarrierCentre[2] = {67000.0f, 92000.0f};
    float subcarrierBand[2][2] = {};  // enabled band limits: high, low
    float rdsRate = 0.0f;
    float rdsInverseRate = 0.0f;
    uint8_t rdsKeepsRate = 0;  // the FM block's rate-keeping switch

    // The machine's network interfaces, for the codec destinations'
    // interface choice (listed whether the codec runs or not).
    NetworkInterfaceList networkInterfaces;
    AnalysisTableSpec internalGeometry;
    AnalysisTableSpec inputGeometry;
    float noiseValue = 0.0f;
    ProcessingChain* chains[2] = {nullptr, nullptr};
    RdsGenerator* rdsGenerator = nullptr;
    uint8_t inputDeemphasis = 0;
    int32_t inputDeemphasisMode = 0;
    FrameWork* framework = nullptr;
    int32_t stagedLaneCount[2] = {1, 0};
    // The CPU placement tables (not owned): the walkers write the staged
    // one, the threads follow the applied one, copyStagedSettings publishes.
    AffinitySetting* stagedPlacement = nullptr;
    AffinitySetting* appliedPlacement = nullptr;
    int32_t placementEntries = 0;

    // Rows: 0 input frame (and the framework's output), 1 output handed
    // back, 2 second input (0); 3 and 4 unused.
    alignas(64) float frame[kFrameRows][kFrameRowFloats] = {};

    int32_t inverseDecimation = 4;
    int32_t framesNotMetered = 0;
    std::atomic<uint8_t> startupGainWindow{1};
    float agcStartupFactor = 0.0f;

    char basePath[kProcessorPathSize] = {};
    char uploadDirectory[kProcessorPathSize] = {};
    char tlsPath[kProcessorPathSize] = {};

    float tinyNoise[kTinyNoiseSize] = {};
    int32_t tinyNoiseIndex = 0;

    int32_t appliedLaneCount[2] = {1, 0};
    uint8_t stagedQuality = 0;
    uint8_t appliedQuality = 0;
    int32_t qualityInt = 0;
    uint8_t qualityByte = 0;
    uint8_t qualityFlag = 0;
    uint8_t constructionByte = 1;
    uint8_t pendingReset = 0;
    float publishedValue = 0.0f;
    int32_t framesSinceStart = 0;
    int32_t framesSinceStartLimit = 192000;

    // Output path bytes of the last update.
    uint8_t mpxOnCopy = 0;
    // The FFT filters' high-pass enable of the output filter (see
    // StageContext::fftHighPass); kept here across chain rebuilds.
    uint8_t fftHighPass = 0;
    uint8_t outputEmphasisByte = 0;
    uint8_t cpuPathByte = 0;
    uint8_t mpxPathByte = 0;
    uint8_t highRateRds = 0;
    uint8_t throughputByte = 0;
    uint8_t fullOversampling = 0;
    uint8_t cpuLight = 0;
    uint8_t compositeFlag = 0;  // composite (multiplex) output wanted
    uint8_t liveLoudness = 0;
    uint8_t hdOutput = 0;  // an HD signal goes out on the HD output type (no output of this build sets it)
    float asymmetryGains[3] = {0.0f, 1.0f, 1.0f};

    // Console driver and model values kept here.
    float progressAccumulator = 0.0f;
    float progressIncrement = 1.0f;
    uint8_t keepDeprecatedSettings = 0;  // "GlobDepK"
    uint8_t autostart = 0;
    float autostartDelay = 0.0f;

    HigherLevelActionLock actionLock;

private:
    // The steps of updateProcessingState, in its order, and the values they
    // share.
    struct FrameUpdate;
    void updateTiltFilters(float sampleRate);
    void updateBandwidthTarget(FrameUpdate& update);
    void detectGeometryChange(FrameUpdate& update);
    void updateRunFlags(FrameUpdate& update);
    void updateRates(FrameUpdate& update);
    void updateRateConversion(FrameUpdate& update);
    void updateConvertedRates(FrameUpdate& update);
    void updateBlockGeometry(FrameUpdate& update);
    void updateRdsAndAudioShare(FrameUpdate& update);
    void updateLatencyAndPaths(FrameUpdate& update);
    void recordBlockGeometry(FrameUpdate& update);
    // The budget into the level history's run values, handed to the chains.
    void takeLevelHistoryBudget(const Bs412Budget& budget);
    void handLevelHistoryRun();

    void meterHop(int32_t hopFrames);
    void writeInputDisplays(int32_t channel, float displayValue, float value);
    // The framework's display readers (every feed without a framework).
    DisplayReaders displayReaders() const;
    // The processor-side end of a frame: counters, and the meter hops of a
    // finished lane block.
    void countFrames(int32_t frames);
    // Hands frames staged frames (interleaved, in place) to the framework
    // and feeds their input displays as one block.
    void handFrames(float* staged, int32_t frames);
};

}  // namespace velorin
