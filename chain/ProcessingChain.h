// The processing chain: one slot per module of a processor instance, the
// per-block control fields, the buffers shared by the lanes, one
// ChainInstance per processing lane and the progress table that keeps the
// lanes' blocks in order at every shared module.
//
// The object itself sets up its own records, the progress table and the
// stage state; the modules in its slots are built and taken apart by the
// construction table of the frame path (engine/ChainConstruction.h),
// which also builds lane 0's record. The chain owns what it builds: those
// slots are AlignedPtr owners. Slots of module classes that are not part of
// the program yet are plain pointers that stay null, and the stage that
// would run them passes audio through; a class that joins the chain gets an
// owning slot and a factory in the construction table. The three links
// (bandLimits, currentTrueBass, firstSpectralWorker) point at what others
// own.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>

#include "chain/ChainControl.h"
#include "chain/ChainSnapshot.h"
#include "chain/StageControls.h"
#include "chain/StageMeters.h"
#include "clipping/ClipBlock.h"
#include "clipping/StageSharedBuffer.h"
#include "core/AffinitySetting.h"
#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

struct ProcessorSettings;
struct AgcEngineSettings;
struct BandLimits;
struct EmphasisSettings;
struct StereoProcessorSettings;
class ChainInstance;
class DisplayHistory;
class DisplayRing;

class EmphasisFilter;
class EndEmphasisFilter;
class FftProcessor;
class SampleRingModule;
class LongSampleRingModule;
class AnalFmDeModule;
class Dehummer;
class Declipper;
class DeclipperStage;
class Dequantizer;
class DequantizerStage;
class Delossifier;
class SpectrumHistoryRing;
class Bandpass;
class LowLatencyPhaseRotator;
class FmHissRemover;
class NoiseGate;
class PhaseRotator;
class FftStereoProcessor;
class ReverbProtection;
class StereoDelay;
class MultibandDynamics;
class AgcEngine;
class Agc;
class PhaseDelay;
class BassAgc;
class BandEngine;
class FftEqualizer;
class TrueBass;
class SpectralWorker;
class HighsExciter;
class BrillianceModule;
class OldMultiband;
class Basstardizer;
class AdvancedClipper;
class BassBoost;
class BassClipper;
class StereoReverb;
class LevelHistory;
class StftLimiterModule;
class WidebandCompressor;
class BassExciter;
class LimiterStage;
class PreemphasisLimiter;
class FinalLimiter;
class CompositeClipper;
class HardLimiter;

// The shared state of the lane clippers: one channel's clip history, zeroed.
struct alignas(64) ClipperState {
    StageSharedBuffer shared{};
};

// The pair of ChainDisplayLinks::pairedRings that ST writes after the phase repair.
constexpr int32_t kRepairedStereoPair = 1;

// Display rings the stages write, taken from the display history.
struct ChainDisplayLinks {
    DisplayRing** displayTaps = nullptr;  // table of 24 rings (display taps 0..23)
    // Used in pairs by PR ETC, ST and DL; the chain links the pair of ST
    // (the stereo after repair) to its goniometer's rings.
    DisplayRing* pairedRings[6] = {};
    DisplayRing* declipMarkRing = nullptr;
};

// One job of a chain worker: its code, the label its thread shows while it
// runs, and the work (null: acknowledged without work).
struct ChainJob {
    int32_t code;
    const char* label;
    void (*run)(ChainInstance& instance, int32_t channel);
};

class ProcessingChain : public ProgressTable {
public:
    static constexpr int32_t kLanes = 7;
    static constexpr int32_t kProgressRows = 8;
    static constexpr int32_t kProgressSlots = 2;
    static constexpr int32_t kProgressFinished = 99;
    static constexpr int32_t kEncoderTableFloats = 16416;
    static constexpr int32_t kEncoderTableCleared = 16384;
    static constexpr int32_t kHistoryRings = 4;
    static constexpr float kNoLowPassHz = 100000.0f;

    // Sets up the records the object holds itself and the progress table:
    // work memory, stored pointers and flags, stage state, the progress
    // values (row 7 finished) and the encoder tables. Modules, shared
    // records and lane 0 come from the construction table afterwards.
    ProcessingChain(const AffinitySetting* affinityTable, bool lowLatency, ProcessorSettings* settings,
                    DisplayHistory* displayHistory);
    // Stops the lanes (when stopLanes has not run yet) and releases the work
    // memory. The construction table has taken the modules apart before.
    ~ProcessingChain() override;

    ProcessingChain(const ProcessingChain&) = delete;
    ProcessingChain& operator=(const ProcessingChain&) = delete;

    // The lane's record, null until it exists. No bounds check: lane 0..6.
    ChainInstance* instance(int32_t lane) const { return lanes[lane].get(); }

    // Progress table. The block of a lane is in row laneRow[lane]; its
    // predecessor in row (row + 7) mod 8.
    void postProgress(int32_t lane, int32_t value, int32_t slot) override;
    // Waits until the predecessor's value in the slot exceeds `after`, then
    // posts `then` for the lane's block.
    void waitProgress(int32_t lane, int32_t after, int32_t then, int32_t slot) override;
    void copyProgress(int32_t lane, int32_t from, int32_t to) override;
    // Opens a row for the block about to be handed over: every slot back
    // to "not started" (-1). The row last held the block eight before,
    // whose values would let the successor pass before this block has even
    // begun. Called by the thread that hands the blocks over, in block
    // order, before the block's lane can run; nothing waits on the row then
    // (the block seven before, its last reader, has been collected).
    void openProgressRow(int32_t row);
    int32_t progressValue(int32_t row, int32_t slot) const
    {
        return progress[row][slot].value.load(std::memory_order_acquire);
    }

    // The two halves of a lane's block (stage labels stored into *stageLabel).
    void processFront(int32_t lane, float* chainBlock, const char** stageLabel);
    void processMain(int32_t lane, float* chainBlock, float* out1, bool* out1Written, float* out2,
                     bool* out2Written, const char** stageLabel);

    // Teardown, first part: every progress value 99 and every progress
    // semaphore posted once, so that no stage stays in a progress wait.
    void releaseProgressWaits();
    // Teardown up to the modules: releases the progress waits, stops every
    // lane's worker, clears the lane-module pointers and destroys the lane
    // records. Runs once; later calls do nothing.
    void stopLanes();
    // The lane records build the modules of the ChainInstance::kLate...
    // bits they left for later now; with every bit lateLaneModules ends
    // (records built later build them with themselves). Only while no lane
    // runs a block (before the first).
    void buildPendingLaneModules(uint8_t modules);

    // The chain filter flag: 1 while the output filter's high-pass (above
    // 1 Hz) runs non-phase-linear; written by the processor's frame update
    // (publishField), read by the pages (readField).
    uint8_t nonLinearHighPass = 0;

    // Per-block change flag: set by the lane when its two block records
    // disagree on the overlap (the front then feeds zeros to the mark ring).
    uint8_t markDisplayOff = 0;

    // The chain's own work memory (no work block); the phase delay binds it.
    FftWorkMemory workMemory;

    // Per-block values copied whole into the lane's record before each block.
    ChainSnapshot snapshot;
    // Per-block run bytes and values the stages read from the chain itself.
    ChainControl control;
    // Further per-block values of the stages (low-pass passes, output stages).
    StageControls stageControls;

    // ---- Module slots, in chain order ----
    AlignedPtr<EmphasisFilter> inputDeemphasis;  // built, not run by any stage
    AlignedPtr<AnalFmDeModule> analFmDe;
    AlignedPtr<Dehummer> dehummer;
    AlignedPtr<Declipper> declipper;  // job 10
    AlignedPtr<DeclipperStage> declipperStage;
    AlignedPtr<Dequantizer> dequantizer;  // job 50
    AlignedPtr<DequantizerStage> dequantizerStage;
    AlignedPtr<Delossifier> delossifier;
    AlignedPtr<SpectrumHistoryRing> frontRing;  // shared by the lanes' hole fillers
    AlignedPtr<Bandpass> bandpass[4];           // [1..3]: high-pass of each bass group's generated bass
    AlignedPtr<LowLatencyPhaseRotator> lowLatencyPhaseRotator;
    AlignedPtr<FmHissRemover> fmHissRemover;
    AlignedPtr<NoiseGate> noiseGate1;
    AlignedPtr<PhaseRotator> phaseRotator;
    // [1] low-pass of LP ETC, [2..4] the bass groups' high-pass filters.
    AlignedPtr<FftProcessor> fftProcessors[5];
    BandLimits* bandLimits = nullptr;  // first band-limit record of the settings
    AlignedPtr<FftStereoProcessor> stereoProcessors[2];
    AlignedPtr<ReverbProtection> reverbProtection;
    AlignedPtr<StereoDelay> stereoDelay;
    AlignedPtr<SampleRingModule> sampleRing;
    AlignedPtr<MultibandDynamics> naturalDynamics;  // id 20
    AlignedPtr<AgcEngine> lowLevelBoost[2];
    AlignedPtr<MultibandDynamics> multiband110;  // id 110
    // The voice-tracking pre-AGC's settings block: the chain's copy of the
    // pre-AGC record, which the pre-AGC step refreshes from that record and
    // the AGC main band's before each of the engine's blocks.
    AlignedPtr<AgcEngineSettings> voiceTrackerSettings;
    AlignedPtr<AgcEngine> preAgc;
    AlignedPtr<Agc> agc;
    AlignedPtr<BassAgc> bassAgc;
    AlignedPtr<PhaseDelay> phaseDelay;
    AlignedPtr<BandEngine> bandEngine1;
    AlignedPtr<AgcEngine> postAgcCompressor;
    AlignedPtr<FftEqualizer> mainEq[4];  // placements 1..4 (kinds 0, 1, 6, 7)
    AlignedPtr<TrueBass> trueBass[3];
    TrueBass* currentTrueBass = nullptr;    // alias: the placement that ran
    AlignedPtr<FftEqualizer> subBassEq[3];  // kinds 3, 4, 5
    AlignedPtr<AgcEngine> subBassAgc[3];
    AlignedPtr<SpectrumHistoryRing> workerRing;     // shared by the three spectral workers
    AlignedPtr<SpectralWorker> spectralWorkers[3];  // ids 70, 71, 72
    AlignedPtr<HighsExciter> highsExciter;
    SpectralWorker* firstSpectralWorker = nullptr;    // alias of spectralWorkers[0]
    SpectralWorker* currentSpectralWorker = nullptr;  // the worker of the last disabled highs stage
    AlignedPtr<BrillianceModule> stereoClip[2];       // Brilliance, AM Brilliance
    AlignedPtr<NoiseGate> noiseGate2;
    AlignedPtr<OldMultiband> oldMultiband;
    AlignedPtr<MultibandDynamics> multiband1;  // id 30
    AlignedPtr<EmphasisSettings> mb1EmphasisSettings;
    AlignedPtr<EmphasisFilter> mb1EmphasisIn;
    AlignedPtr<EmphasisFilter> mb1EmphasisOut;
    AlignedPtr<MultibandDynamics> multiband2;  // id 60
    AlignedPtr<EmphasisSettings> mb2EmphasisSettings;
    AlignedPtr<EmphasisFilter> mb2EmphasisIn;
    AlignedPtr<EmphasisFilter> mb2EmphasisOut;
    AlignedPtr<MultibandDynamics> autoEq;  // id 80
    AlignedPtr<MultibandDynamics> bassEq;  // id 90
    // Immersive Bass: [0] placement 0, [1] placements 1 and 2, [2] and [3]
    // the block and side instances of placements 3 and 4, [4] and [5] those
    // of placement 5.
    AlignedPtr<Basstardizer> immersiveBass[6];
    AdvancedClipper* immersiveClippers[2] = {};
    AlignedPtr<BassBoost> bassBoost;
    AlignedPtr<Basstardizer> legacyBassBoost[2];  // main and side
    AlignedPtr<BassClipper> bassClipper;
    AlignedPtr<StereoReverb> stereoReverb;
    AlignedPtr<FftProcessor> lowPassFftLate;
    AlignedPtr<FftProcessor> lowPassFftDeferred;
    AlignedPtr<LevelHistory> levelHistory;
    AlignedPtr<StftLimiterModule> stftLimiterModule;
    AlignedPtr<WidebandCompressor> widebandCompressor;
    AlignedPtr<BandEngine> widebandBandEngine;
    AlignedPtr<AgcEngine> widebandAgc;
    AlignedPtr<BassExciter> bassExciter;
    AlignedPtr<EmphasisFilter> limiterPreemphasis;  // on the first emphasis block
    AlignedPtr<EmphasisFilter> auxPreemphasis;
    AlignedPtr<EmphasisFilter> limiterDeemphasis;
    AlignedPtr<EmphasisFilter> lhPreemphasis;
    AlignedPtr<EndEmphasisFilter> endEmphasis[2];  // on the end emphasis record
    AlignedPtr<EmphasisFilter> esDeemphasis;       // on the end emphasis record
    AlignedPtr<EmphasisFilter> auxDeemphasis;
    AlignedPtr<EmphasisFilter> lhDeemphasis;
    AlignedPtr<EmphasisSettings> sharedEmphasis;  // the lanes' first two emphasis filters
    // The end emphasis record: the output emphasis mode as the last FM or AM
    // block set it up (0 until then) and otherwise factory values; the
    // chain's four end de-emphasis filters and its lanes' de-emphasis
    // filters read it.
    AlignedPtr<EmphasisSettings> endEmphasisRecord;
    AlignedPtr<LimiterStage> limiterStage;
    AlignedPtr<PreemphasisLimiter> preemphasisLimiter;
    AlignedPtr<FinalLimiter> finalLimiter;
    AlignedPtr<AdvancedClipper> finalClipper;  // job 42
    AlignedPtr<LongSampleRingModule> longSampleRing;

    // ---- After the module area ----
    AlignedPtr<StereoProcessorSettings> laneStereoSettings;  // the lanes' third stereo processor (mode 1)
    // Two pairs of state buffers, one pair per channel stage of the lanes'
    // clippers: stage 0 {[0], [1]}, stage 1 {[2], [3]} (laneClipperPairs).
    AlignedPtr<ClipperState> laneClipperState[4];
    StageSharedBuffers laneClipperPairs[2];
    // Spectral-only: [0] the dehummer guard, [1] laneClipperB, [2] the clean-up clip.
    AlignedPtr<AdvancedClipper> laneClippers[3];
    AlignedPtr<CompositeClipper> compositeClipper;  // job 43, on the lane clipper block
    // spectrumBeforeWorker, spectrumAfterWorker, bassSpectrumIn, bassSpectrumOut.
    SpectrumHistoryRing* historyRings[kHistoryRings] = {};

    // Stage state of the main chain. Every lane writes the markers and the
    // low-pass frequency of its block while the others may read them.
    RelaxedValue<uint8_t> bypassMarker{0};
    uint8_t stageByte = 0;
    RelaxedValue<uint8_t> auxCopyMarker{0};
    float unityGain = 1.0f;
    RelaxedValue<float> currentLowPassHz{kNoLowPassHz};
    float trueBassHighPassHz = 0.0f;
    int32_t subBassPlacementRan = 0;
    float subBassMeter[2] = {1.0f, 1.0f};
    uint8_t subBassMeterFlags[2] = {0, 0};
    // The stages' meter values for the processor's meter hops.
    StageMeters stageMeters;

    // Modules of the lane whose block a stage is processing (lane 0's at
    // construction): its first hard limiter, its clipper of job 40, its hole
    // filler.
    HardLimiter* currentHardLimiter = nullptr;
    AdvancedClipper* currentClipper = nullptr;
    SpectralWorker* publishedHoleFiller = nullptr;

    ChainDisplayLinks displayLinks;

    AlignedPtr<ChainInstance> lanes[kLanes];
    int32_t channelCount = 2;  // written by the lane every block

    // Progress table: one cell per row and slot. A waiter sleeps on the
    // cell's value and leaves the value it waits to be exceeded in a waiter
    // slot of the cell; a store wakes the cell's sleepers only when it
    // passes one of those values (or a waiter found no free slot), so a
    // post that no waiter needs costs no wake-up. The store that wakes a
    // waiter marks its slot woken: the posts after it, made before the
    // waiter has run again (on a busy processor that takes a while), find
    // nothing to wake. A waiter that finds its value not yet passed after
    // a wake-up enters it again before it sleeps.
    struct alignas(64) ProgressCell {
        static constexpr int32_t kWaiterSlots = 4;
        static constexpr int32_t kNoWaiter = INT32_MAX;
        static constexpr int32_t kWokenWaiter = INT32_MAX - 1;  // held by a waiter a store has woken
        std::atomic<int32_t> value{-1};
        std::atomic<int32_t> waitingFor[kWaiterSlots] = {kNoWaiter, kNoWaiter, kNoWaiter, kNoWaiter};
        // Waiters without a slot: every store wakes the sleepers.
        std::atomic<int32_t> unslotted{0};
        // Wake-up calls the cell's stores made (written by the posting
        // thread on the cell's own line, read by the tests).
        std::atomic<int32_t> wakeCalls{0};
    };
    ProgressCell progress[kProgressRows][kProgressSlots];
    int32_t laneRow[kLanes] = {};

    const AffinitySetting* affinityTable = nullptr;  // not owned; worker (L, c) uses entry 2L + c
    uint8_t progress31Wait = 0;
    bool lowLatency = false;
    // The lane records leave their own dequantizer, declipper and
    // brilliance modules for later while the settings have them off (file
    // processing, set before lane 0's record is built): a lane builds one
    // before the first block that runs it (ChainInstance::
    // buildLateModulesFor). Otherwise every record builds them with itself.
    bool lateLaneModules = false;
    ProcessorSettings* settings = nullptr;     // not owned
    DisplayHistory* displayHistory = nullptr;  // not owned

    // Shared sample arrays of every lane's multiplex encoder.
    alignas(64) float encoderTables[3][kEncoderTableFloats];

    int32_t subBassEqMode = -1;
    uint8_t tailFlags[2] = {0, 0};

    // Set by the teardown; the workers end when they see it.
    std::atomic<bool> stopping{false};

    // The processors the process may run on, from its affinity mask when the
    // chain was built. While the lanes in a rotation are at least as many,
    // every lane runs its channel 1 shares itself: a hand-over to a worker
    // would only switch the processor to another thread.
    int32_t usableProcessors = 1;
    bool sharesJobsOnLane(int32_t lanes) const { return lanes >= usableProcessors; }

    // Jobs the lanes' workers run (by default the chain's job table).
    const ChainJob* jobTable = nullptr;
    int32_t jobTableSize = 0;

private:
    bool lanesStopped = false;
};

}  // namespace velorin
