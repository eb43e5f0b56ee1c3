// The per-processor framework: turns the processor's stream of single
// two-channel frames into overlapping blocks for the processing lanes and the
// lanes' results back into a stream of output frames. Frames go into an input
// ring; every hop the newest block is copied into the next lane in rotation
// (or run inline when the lane count is 0); the collect step overlap-adds the
// lanes' finished blocks in lane order into four output rings, of which ring
// 3 is the program output returned frame by frame.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "core/AffinitySetting.h"
#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "core/VN_Thread.h"
#include "dsp/BlockParameters.h"
#include "dsp/TruePeakLimiter.h"
#include "fm/FmValueChecks.h"

namespace velorin {

// The output rings' overlap phase for two channels: frames[2k] += left[k]
// and frames[2k + 1] += right[k] for k < count, each sum with the ring's
// value as its first operand. The wide form (256-bit registers, the
// processor must have AVX) takes eight frames a step and returns how many
// it took; the rest is the caller's, one by one.
int32_t addFramesToRingWide(float* frames, const float* left, const float* right, int32_t count);

class ProcessingChain;
class ProcessingThread;
class ChainInstance;
class DisplayHistory;
class SpectrumShaper;
class OutputEmphasisFilter;
class StereoEncoder;
class RdsGenerator;
class MpxCodecFeed;
class TiltFilter;
class Processor;
struct EmphasisSettings;
struct ProcessorSettings;
struct AnalysisTableSpec;
struct DisplayRecord;
struct LiveLoudnessMeter;
class RmsHistory;
class LevelHistoryFeed;
struct HistoryMarks;

constexpr int32_t kRingFrames = 175616;
constexpr int32_t kMaxLanes = 7;
constexpr int32_t kOutputRingCount = 4;
constexpr int32_t kProgramOutputRing = 3;
constexpr int32_t kBlockRows = 8;  // block numbers modulo 8
constexpr int32_t kCollectScratchFloats = 2 * 25088;

// Values the processor copies from its settings for the lanes' output stage
// and the collect step, read as they stand at each frame. The reserved name
// is the loop variable of the copy constructor clang writes for the array
// member, not one of ours:
// NOLINTNEXTLINE(bugprone-reserved-identifier)
struct FrameSwitches {
    RelaxedValue<bool> compositeGeneration{false};  // synthesise the composite carriers
    RelaxedValue<bool> compositeOutput{false};      // the composite-output switch
    RelaxedValue<bool> compositeFlag{false};        // the processor's composite (multiplex) output flag
    RelaxedValue<bool> stereo{false};
    RelaxedValue<bool> rds{false};
    RelaxedValue<bool> forceEncoder{false};  // keeps the encoder active
    RelaxedValue<bool> pilotOff{false};
    RelaxedValue<bool> rfLimiter{false};  // the RF bandwidth limiter
    RelaxedValue<bool> encoderOption{false};
    RelaxedValue<bool> analysisFlag{false};  // for the analysis object
    RelaxedValue<int32_t> modeNumber{0};
    RelaxedValue<bool> modeFlag{false};
    RelaxedValue<float> compositeGain{0.0f};  // 1.0 while compositeOutput is set
    RelaxedValue<bool> calibration{false};
    RelaxedValue<float> emphasisTimeConstantUs[2] = {0.0f, 0.0f};
    RelaxedValue<bool> emphasis{false};  // either time constant positive
    RelaxedValue<float> pulseLevelA{1.0f};
    RelaxedValue<float> pulseLevelB{1.0f};
    RelaxedValue<float> testGain{1.0f};
    RelaxedValue<bool> testGainOn{false};
    RelaxedValue<float> programmeShare{0.0f};  // (RDS level + pilot level) / 100
    RelaxedValue<bool> tiltMeter{false};
    RelaxedValue<TiltFilter*> tiltFilter{nullptr};
};

// The processor's metering flags that the collect step reads, written by
// the processor for every frame.
struct MeterSwitches {
    RelaxedValue<bool> liveLoudness{false};
    RelaxedValue<bool> rfSpectrum{false};
    RelaxedValue<bool> rmsHistory{
        false};  // feed the RMS history; while clear it is cleared every composite block
    RelaxedValue<bool> levelHistory{false};        // feed the level history
    RelaxedValue<bool> levelHistoryStereo{false};  // its stereo form; the collect step sets it to
                                                   // levelHistory while rmsHistory is clear
    RelaxedValue<bool> compositeMetering{false};
    RelaxedValue<uint8_t> meteringSource{0};        // the settings' metering-source flag
    RelaxedValue<int32_t> meteringSourceValue{-1};  // counted as set when 0 or more
};

// What the feeds of a collected block take from its lane, copied before the
// lane and the frame loop are released: from then on the frame loop may hand
// the lane its next block and the lane may run it.
struct CollectedBlock {
    int32_t row = 0;  // the block's display slot
    int32_t channels = 0;
    int32_t outputReadPos[kOutputRingCount] = {0, 0, 0, 0};
    int32_t finishedOutputPosition = 0;  // the block's start in inputRing
    bool compositeActive = false;
    bool secondOutputLeftOut = false;  // ring 2 holds nothing of the block
    bool programmeMetered = false;  // compositeMeterRing holds the block's programme multiplex
    float compositeRate = 0.0f;     // of the composite geometry
    int32_t ioHop = 0;
    float ioRate = 0.0f;
    int32_t decimatedOverlap = 0;
    float decimatedRate = 0.0f;
};

// Who reads the display rings. With viewers (a web client may look) every
// feed runs; file processing without the web interface has only the
// console's level meters, which read the input and output peak rings, and
// in quiet mode not even those. Feeds without a reader are skipped; the
// meters that the processing reads (loudness, level and RMS histories) are
// fed in every case.
enum class DisplayReaders : uint8_t { Viewers, ConsoleMeters, None };

class FrameWork {
public:
    // Test hook, null in normal operation: the collect step hands it every
    // finished hop of the composite rings 0 and 1 (interleaved frames of
    // two channels, in at most two pieces where the ring wraps) with the
    // composite rate.
    using CompositeTap = void (*)(int32_t ring, const float* frames, int32_t count, float rate);
    static std::atomic<CompositeTap> compositeTap;
    // Where the piece the tap is handed lies: its hop belongs to the block
    // whose finished programme output (programmeHop frames) begins at
    // programmeFrame, counted in frames written to the programme ring since
    // the start; the piece begins `offset` samples into the hop of `hop`
    // samples. Set on the collect step's thread just before each call.
    struct CompositePlace {
        int64_t programmeFrame = 0;
        int32_t programmeHop = 0;
        int32_t offset = 0;
        int32_t hop = 0;
    };
    static thread_local CompositePlace compositePlace;

    // Builds the rings, starts lane 0 and the collect thread. affinity (not
    // owned, may be null) serves the calling thread and the collect thread.
    // Allocate with createFrameWork: the object is large and 64-byte aligned,
    // and its rings start as the zeroed storage it is built in.
    explicit FrameWork(const AffinitySetting* affinity);
    // Releases the lanes, semaphores, attached objects and the collect
    // thread object. The framework must have been stopped.
    ~FrameWork();

    FrameWork(const FrameWork&) = delete;
    FrameWork& operator=(const FrameWork&) = delete;

    // One frame in, one frame out: frame holds one float per channel and
    // receives the output (modes 1 and 2); second is the second input. Always
    // called from the same thread.
    void processFrame(float* frame, const float* second);
    // Block form: count interleaved two-channel frames in place, the second
    // input 0; the same as count calls of processFrame.
    void processFrames(float* frames, int32_t count);
    // Frames until the next hand-over, this one included (at least 1): a
    // block that ends there hands over at its last frame.
    int32_t framesToHandOver() const
    {
        const int32_t left = inFlightParams.ioLength - inFlightParams.ioOverlap - framesSinceBlock;
        return left > 1 ? left : 1;
    }

    // Stops every lane and the collect thread; afterwards frames are left
    // untouched and no block is handed over.
    void stop();

    // The caller will feed at most `frames` more frames and then stop the
    // framework without reading its output again (the end of a file run).
    // A block whose output would be read only after the last of them is
    // then not handed over: the blocks of the last (lanes - 1) hand-overs,
    // whose output would follow the last frame read. Everything before is
    // handed, collected and read as without the call. Only for blocks of
    // an unchanged hop and lane count; a later hop must not be shorter.
    void endAfterFrames(int64_t frames);

    // The caller drops the next `frames` output frames (a file run's
    // processing delay) and keeps those after them: the true-peak limit then
    // takes the frames it would have put out among the dropped ones as
    // silence, so that the first frame kept is limited as a start from
    // silence, which is what a player reconstructs before it.
    void dropLeadingOutput(int64_t frames);

    // The caller keeps the next `frames` output frames and none after them (a
    // file run's end): the true-peak limit then takes the frames it would put
    // out after the last one kept as silence, so that the last frame kept is
    // limited as an end into silence, which is what a player reconstructs
    // after it.
    void keepOutputFrames(int64_t frames);

    // Lanes built ahead of the first block, for a caller that knows how many
    // lanes its blocks will use (file processing) and has other work to do
    // meanwhile: lanes 1..count-1 that do not exist yet, each with its chain
    // record, are built on helper threads of their own. The chain must be
    // attached first. finishLaneBuilds waits for them and gives them to the
    // framework and the chain, where their slots are still empty; it must
    // come before the first block and before anything the builds read (the
    // chain and the lanes' settings blocks) changes. stop() finishes them too.
    // The rings the frame loop and the collect step write for a programme
    // (the input ring and the programme output rings) are mapped on one
    // more helper thread meanwhile, so that their first use makes no page
    // faults.
    void buildLanesAhead(int32_t count);
    void finishLaneBuilds();

    // Turns the real-time priorities of the process off (setRealtimePriorities)
    // and gives the collect thread and every lane that runs the normal policy;
    // lanes made later get none. Their channel workers take a priority only
    // from a lane that has one. For a run that processes a file as fast as
    // it can.
    void useNormalPriorities();

    // The collect step: threadMode true is the collect thread's body (loops
    // until stopped), false the inline call after an inline block (one pass).
    void CollectThread(bool threadMode);

    // ---- Written by the application and the processor ----
    ProcessingChain* chain = nullptr;
    FrameSwitches switches;
    RelaxedValue<float> outputGain{0.0f};  // output factor in mode 2
    // The programme output's last steps in mode 2, after the output gain:
    // the DC blocker and the true-peak limit (its ceiling in dBTP) at the
    // I/O rate; the processor counts the limiter's delay in its latency.
    RelaxedValue<uint8_t> outputDcRemoval{0};
    RelaxedValue<float> outputDcCornerHz{3.0f};  // the DC blocker's corner
    RelaxedValue<uint8_t> truePeakLimitOn{0};
    RelaxedValue<float> truePeakCeilingDb{-1.0f};
    RelaxedValue<float> outputRate{44100.0f};
    // Output-stage objects attached by the application; owned and released
    // with the framework.
    SpectrumShaper* spectrumShaper = nullptr;
    OutputEmphasisFilter* outputEmphasis[2] = {nullptr, nullptr};
    EmphasisSettings* outputEmphasisSettings = nullptr;  // freed with free()
    Processor* processor = nullptr;
    const AffinitySetting* affinity = nullptr;
    int32_t laneCount = 1;           // 0 = inline, 1..7 lanes
    BlockParameters blockParams;     // current values
    BlockParameters inFlightParams;  // copy handed to the next block

    // ---- Rotation and positions ----
    int32_t rotationLaneCount = 1;              // laneCount latched at lane 0
    std::atomic<int32_t> laneCountInEffect{1};  // latched by lane 0's run loop
    std::atomic<int32_t> collectLaneCount{1};   // latched by the collect step
    int32_t currentLane = 0;
    int32_t inputWritePos = 0;
    // Frames just before inputWritePos whose second input (both channels)
    // is known to hold +0; the whole ring at the start (zeroed storage).
    int32_t silentSecondFrames = kRingFrames;
    int32_t blockStartPos = 0;
    int32_t framesSinceBlock = 0;
    int32_t outputWritePos[kOutputRingCount] = {0, 0, 0, 0};
    int32_t outputReadPos[kOutputRingCount] = {0, 0, 0, 0};
    // The programme ring's read position and the end of the finished output
    // taken with it, in frames since the start. While readHeld is set the
    // lane that would have provided the positions had no block collected in
    // the current rotation (a lane that joined it, or one whose positions
    // are older than these): the frame loop reads on only up to
    // programEndFrame and returns silence beyond it.
    int64_t programReadFrame = 0;
    int64_t programEndFrame = 0;
    bool readHeld = true;

    // ---- Rings (interleaved frames: channel 0, channel 1) ----
    alignas(64) float inputRing[2 * kRingFrames];
    alignas(64) float secondInputRing[2 * kRingFrames];
    alignas(64) float outputRings[kOutputRingCount][2 * kRingFrames];
    alignas(64) float collectScratch[kCollectScratchFloats];
    // The multiplex of ring 0 without pilot and RDS (the lanes'
    // compositeMeter, overlap-added at ring 0's positions) and its view:
    // what the BS.412 level history meters of a multiplex.
    alignas(64) float compositeMeterRing[kRingFrames];
    alignas(64) float compositeMeterView[kCollectScratchFloats / 2];

    sem_t laneCollectSemaphores[kMaxLanes];   // lane i's block is ready to collect
    ProcessingThread* lanes[kMaxLanes] = {};  // created when first needed, owned
    int32_t ringHop[kOutputRingCount] = {0, 0, 0, 0};
    // A block left its composite outputs out since rings 0 and 1 were last
    // written: the next block written there starts them from silence.
    bool compositeRingsStale = false;
    // The same for ring 2 after a block left its second output out.
    bool secondRingStale = false;
    const AnalysisTableSpec* ringSpec[kOutputRingCount] = {nullptr, nullptr, nullptr, nullptr};

    VN_Thread collectThread;
    std::atomic<bool> frameworkStop{false};
    std::atomic<int32_t> lastLane{0};  // lane whose block finished last

    // ---- Output stage and displays ----
    StereoEncoder* encoder = nullptr;      // the carrier synthesis's; the processor's
    RdsGenerator* rdsGenerator = nullptr;  // the processor's
    // The codec's input once the codec was switched on (published by the
    // control thread that built it, read by the lanes).
    std::atomic<MpxCodecFeed*> codecFeed{nullptr};
    // Checks of the FM values the lanes read: the carrier synthesis's and the
    // output stage's (each used by one block at a time).
    FmValueChecks carrierChecks;
    FmValueChecks outputChecks;
    ProcessorSettings* settings = nullptr;
    RelaxedValue<uint8_t> longCrossfade{
        0};  // the encoder's flag as the last block left it (lanes write, lanes read)
    DisplayHistory* displayHistory = nullptr;
    DisplayRecord* displayRecord = nullptr;
    DisplayReaders displayReaders = DisplayReaders::Viewers;
    RelaxedValue<int32_t> outputMode{2};  // 0 input back, 1 silence, 2 outputGain x ring 3
    int32_t blockCounter = 0;             // block number modulo 8
    AffinityState callerAffinity;         // what the calling thread took from affinity
    bool stopped = false;

    // ---- Collect step ----
    pthread_mutex_t collectMutex;                // recursive; held while one lane is collected
    LiveLoudnessMeter* loudnessMeter = nullptr;  // fed by the collect step, owned
    MeterSwitches metering;
    RmsHistory* rmsHistory = nullptr;          // the processor's; not owned
    LevelHistoryFeed* levelHistory = nullptr;  // the chain's; not owned
    CollectedBlock collectedBlock;             // the block being fed
    int64_t programFramesWritten = 0;          // finished frames of the programme ring since the start
    int32_t handOverCount = 0;

    // ---- Lane bookkeeping of the frame loop ----
    // A threaded block was handed to the lane and the frame loop has not yet
    // waited for its `done`. Lanes 1..6 start with `done` posted once, as if
    // a block had been collected.
    bool doneOwed[kMaxLanes] = {false, true, true, true, true, true, true};
    bool laneZeroInline = false;  // how lane 0 ran its last block
    int64_t threadedBlocksHanded = 0;
    int64_t blocksLeftOut = 0;  // hand-overs skipped after endAfterFrames
    // Frames still to come (endAfterFrames), or -1 while not known.
    int64_t framesUntilEnd = -1;
    std::atomic<int64_t> threadedBlocksCollected{0};

private:
    // The builds of buildLanesAhead and what they made, until finishLaneBuilds.
    std::thread laneBuilders[kMaxLanes];
    std::thread ringMapper;
    ProcessingThread* builtLanes[kMaxLanes] = {};
    AlignedPtr<ChainInstance> builtRecords[kMaxLanes];

    ProcessingThread* createLane(int32_t index);
    // Builds the lanes 1..count-1 that do not exist yet side by side.
    void createMissingLanes(int32_t count);
    void restartLane(ProcessingThread* lane);
    void handOverBlock();
    // The block of this hand-over would be read only after the frames
    // still to come (see endAfterFrames).
    bool blockUnread() const;
    // The end of a hand-over: waits for the lane now in turn and reads on
    // from its collected block.
    void readFromNextLane();
    // The output part of processFrame for count frames.
    void readOutputFrames(float* frames, int32_t count, int32_t channels);
    // The DC blocker and the true-peak limit over frames read in mode 2.
    void finishOutputFrames(float* frames, int32_t count, int32_t channels);
    TruePeakLimiter truePeakLimiter;  // the frame loop's
    bool truePeakLimiterRunning = false;
    // Frames still to come into the true-peak limit whose own output is
    // dropped (dropLeadingOutput).
    int64_t droppedLimiterFrames = 0;
    // Frames still to come into the true-peak limit whose output is kept
    // (keepOutputFrames), or -1 while the end is not known.
    int64_t heardLimiterFrames = -1;
    // The frames into the true-peak limit that come out within the run's
    // next `outputFrames` (dropLeadingOutput, keepOutputFrames).
    int64_t limiterFramesFor(int64_t outputFrames) const;
    void copyBlockInto(ProcessingThread* lane);
    void stampDisplayRings();
    void runInline(ProcessingThread* lane);
    void settleLaneZero(bool inlineMode);

    // Collect step parts (CollectStep.cpp).
    bool collectLane(int32_t lane, bool threadMode);
    void writeRing(int32_t ring, const float* source, const AnalysisTableSpec& spec, int32_t channels);
    // The lane's compositeMeter into compositeMeterRing at ring 0's write
    // position (silence for a null source).
    void writeMeterRing(const float* source, const AnalysisTableSpec& spec);
    // Silence over the overlap that the next block adds into rings 0 and 1
    // and the meter ring, at their write position.
    void clearCompositeOverlap(const AnalysisTableSpec& spec);
    // Silence over the overlap of one ring at its write position.
    void clearRingOverlap(int32_t ring, const AnalysisTableSpec& spec);
    // What the composite part of the feeds does to the histories with
    // neither of them metering: a block that left its composite outputs out
    // does the same.
    void settleHistoriesWithoutComposite();
    // The composite tap with a finished hop of ring 0 or 1.
    void tapCompositeRing(int32_t ring, int32_t read, const AnalysisTableSpec& spec, int64_t programmeFrame,
                          int32_t programmeHop);
    bool lockCollectMutex();
    // Call points of the metering and display feeds: with the collect mutex
    // held and the lane's tables locked (after the hand-back), and after the
    // mutex is released (display record, delays and publication).
    void feedCollectedBlock(ProcessingThread* lane);
    void publishCollectedBlock();
    // Takes the lane's share of collectedBlock (after the ring writes,
    // before the lane's `collected` and `done` are posted).
    void captureCollectedBlock(const ProcessingThread* lane);
    // Feed parts (CollectFeeds.cpp): the views of the block copied into
    // collectScratch (count frames, clamped to the scratch) and the rings and
    // meters fed from them.
    int32_t copyView(const float* frames, int32_t start, int32_t count, const float* gain, int32_t channels);
    // count frames of compositeMeterRing from start into compositeMeterView.
    int32_t copyMeterView(int32_t start, int32_t count);
    void feedCompositePart(ProcessingThread* lane, int32_t channels, HistoryMarks* marks);
    void feedInputPart(int32_t channels, const HistoryMarks& marks);
    void feedTiltView(TiltFilter* filter, int32_t count);
    // The RF spectrum display of the composite view (channel 0 of the
    // collect scratch).
    void feedRfSpectrum(int32_t count);
};

// A framework on 64-byte aligned memory; null (with the allocation message)
// when the memory can't be had.
FrameWork* createFrameWork(const AffinitySetting* affinity);
// Stops the framework unless it was stopped, destroys it and frees its memory.
void destroyFrameWork(FrameWork* framework);

}  // namespace velorin
