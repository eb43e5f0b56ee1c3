// One processing lane's part of the chain: the lane's channel workers with
// their job slots, its FFT work memory and block of memory, its difference
// tap, its own copies of the modules every block in flight needs, and per
// block the copy of the chain's snapshot, the block geometry, the scratch
// pool and the block record. Lane 0's record is built with the chain, the
// others by their processing lanes on their first block; all live until the
// chain's teardown.
#pragma once

#include <cstdint>

#include "chain/ChainControl.h"
#include "chain/ChainSnapshot.h"
#include "core/AlignedAlloc.h"
#include "core/ChainJobSlot.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

class ProcessingChain;
class ChainChannelThread;
class DifferenceTap;
class EmphasisFilter;
class FftProcessor;
class FftStereoProcessor;
class AdvancedClipper;
class BrillianceModule;
class SpectralWorker;
class Dequantizer;
class DequantizerStage;
class Declipper;
class DeclipperStage;
class HardLimiter;
class StereoEncoder;
struct ScratchPool;

class ChainInstance {
public:
    static constexpr int32_t kBlockOfMemoryBytes = 1052800;
    static constexpr int32_t kCommonCompFloats = 8448;
    static constexpr float kCommonCompLast = 9029.0f;
    static constexpr int32_t kStaticBufferBytes = 262144;

    // Builds the record for the lane and starts its channel 1 worker.
    ChainInstance(ProcessingChain* chain, int32_t lane);
    // Destroys workers, buffers and modules and releases the work memory.
    // The chain's teardown has stopped and joined the channel 1 worker.
    ~ChainInstance();

    ChainInstance(const ChainInstance&) = delete;
    ChainInstance& operator=(const ChainInstance&) = delete;

    // A record in 64-byte aligned storage; null when the storage can't be
    // had.
    static AlignedPtr<ChainInstance> create(ProcessingChain* chain, int32_t lane);

    // Applies the channel 0 placement to the calling thread (the lane's own,
    // which does the channel 0 share of every split job) and the channel 1
    // placement to the worker. Called before every block.
    void updateAffinity();
    // Whether the lane's thread runs channel 1's share of the split jobs
    // itself, after its own (same bytes, no hand-over); set before a block.
    void shareJobsOnLane(bool onLane);

    // Builds and prepares the lane's own modules of the kLate... bits, once
    // each: the dequantizer, the declipper and (where the chain has them)
    // both brilliance modules. One that could not be had stays null: the
    // lane then runs the chain's, as a record built without it. Their bits
    // are clear in lateModulesPending after.
    void buildLateModules(uint8_t modules);
    // Those still pending whose steps the block's control runs; the lane
    // calls it before the block.
    void buildLateModulesFor(const ChainControl& control);

    // Gives a tap copy still held from the last block back to the pool;
    // the lane calls it before the per-block pool reset.
    void releaseHeldTapCopy();

    ProcessingChain* chain = nullptr;
    int32_t lane = 0;
    AlignedPtr<ChainChannelThread> workers[2];  // only [1] is started
    FftWorkMemory fftWork;                      // most modules bind this one
    FftWorkMemory fftWork2;
    ChainJobSlot jobs[2];

    // Block geometry copied by the lane before each block.
    int32_t fftOrder = 0;
    int32_t advance = 0;
    int32_t length = 0;
    int32_t overlap = 0;
    int32_t overlapCopy = 0;

    FftWorkMemory blockWork;  // its work block is the lane's block of memory
    FftWorkMemory bankWork;

    AlignedPtr<DifferenceTap> difference;
    // The chain's snapshot as it stood when the block was handed over (the
    // processor may publish new values while the block runs).
    ChainSnapshot snapshot;
    // The block's copy of the chain's control record, taken at the hand-over
    // (owned by the lane); null: the stages read the chain's own record.
    const ChainControl* handedControl = nullptr;
    float voiceValue = 0.0f;  // the speech detection's result (0 while it is off)
    // The cutoff the hole filler detected in this lane's block (-1: none).
    float holeFillerCutoffHz = -1.0f;

    // Modules of classes that are not part of the program yet stay null.
    AlignedPtr<SpectralWorker> holeFiller;  // id 75, shares the chain's front ring
    // The lane's own dequantizer (job 50): its frames depend on nothing of
    // the blocks before, so the lane runs it outside the block order.
    AlignedPtr<Dequantizer> dequantizer;
    AlignedPtr<DequantizerStage> dequantizerStage;
    // The lane's own declipper (job 11): it restores the lane's block
    // outside the block order after the chain's has analysed it.
    AlignedPtr<Declipper> declipper;
    AlignedPtr<DeclipperStage> declipperStage;
    // The lane's own brilliance modules (the two stereo clips): a block's
    // result depends only on the block and the settings (the inner stereo
    // processor runs without azimuth or phase fix, the clipper's rows are a
    // cache of this block's reference), so the lane runs them outside the
    // block order. Both, where the chain has both, or none.
    AlignedPtr<BrillianceModule> stereoClips[2];
    // The record's own modules it left for later (the chain's
    // lateLaneModules, with their settings off when it was built), as
    // kLate... bits: until the lane builds one its steps are off.
    static constexpr uint8_t kLateDequantizer = 1;
    static constexpr uint8_t kLateDeclipper = 2;
    static constexpr uint8_t kLateClips = 4;  // both brilliance modules
    uint8_t lateModulesPending = 0;
    AlignedPtr<FftProcessor> fftProcessors[2];
    AlignedPtr<FftStereoProcessor>
        stereoProcessors[2];  // multipath and streaming: the third and fourth record
    AlignedPtr<EmphasisFilter> sharedEmphasisFilters[2];  // pre- and de-emphasis on the chain's record
    AlignedPtr<FftStereoProcessor> laneStereoProcessor;   // on the chain's lane record
    AlignedPtr<AdvancedClipper> clipper40;                // job 40, with the composite part
    AlignedPtr<AdvancedClipper> clipper45;                // job 45, the clean copy's
    AlignedPtr<SpectralWorker> worker120;                 // the bass exciter, no ring
    AlignedPtr<HardLimiter> hardLimiters[3];              // not in a low-latency chain
    AlignedPtr<FftProcessor> blockFftProcessor;           // channel buffers for orders up to 14
    AlignedPtr<EmphasisFilter> deemphasisFilters[2];      // on the chain's end emphasis record
    // The AM output's pre-emphasis (the NRSC modified 75 us curve), on the
    // chain's end emphasis record.
    AlignedPtr<EmphasisFilter> amOutputPreemphasis;

    float* commonComp = nullptr;            // 8,448 floats, last one 9029.0
    float* staticBuffer = nullptr;          // 65,536 floats
    AlignedPtr<StereoEncoder> laneEncoder;  // the lane's multiplex encoder

    // Written by the lane before each block; null until then.
    ScratchPool* scratchPool = nullptr;
    BlockInfo* blockInfo = nullptr;

private:
    void releaseAll();
    bool slotsReleased[2] = {false, false};
};

}  // namespace velorin
