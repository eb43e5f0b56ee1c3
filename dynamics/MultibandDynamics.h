// The multiband dynamics container behind Natural Dynamics, Multiband 1 and
// 2, Auto EQ, Bass EQ and the AGC's band container.
//
// Band split: per channel one forward FFT of the block; band b is the
// inverse FFT of the spectrum times a zero-phase weight per bin (curve set
// 1) times curve set 2 (1 above the low cut, 0 below). The band frequencies
// are lower edges: band b starts at its frequency, band 0 reaches down to
// the low cut and the last band in use up to half the rate. Each inner edge
// is a step from the band below to the band above that falls, measured from
// the edge, by the lower band's right slope above it and the upper band's
// left slope below it ("Flat band tops" steepens both by the bands' flat-top
// values); band b's weight is the share the steps leave between its own
// edge and the next, so the weights are never negative and sum to 1 at every
// bin. The sets are rebuilt only when edges, slopes, band count, rate or FFT
// order change (curveChanged tells the display). The output is the input
// plus every band times its gain minus 1: the residue below the low cut
// passes as it is, and gains of 1 give back the input exactly.
//
// Master controls of Multiband 1 and 2 and Natural Dynamics (not of the
// AGC's container, whose pages set its band records, nor of the two spectrum
// correctors): "Density" D (times the band's own "Density drive") divides
// every band's threshold by D and raises its output by D (the output factor is density x a module factor of 1
// x a per-band factor of 1), so quiet passages rise by D and loud ones by only D^(1/ratio): denser, and
// little louder into the clipper; "Drive" lifts every band into its engine (band engines: the detector level
// and the output; AGC engines: the band they process) and "Amplification"
// raises every band's output, whatever the type;
// "Hotter" A divides every attack and release time by A, "Master attack
// time" and "Master release time" multiply the attack and release times and
// "Master release hold" the band engines' release hold (the common time
// factor is 1); the Quick adjust factors the settings walk writes into the
// block multiply, per band by the group its centre lies in (lows, mids,
// presence, highs), the density as "Density" does (and the block's own
// Quick density), the band's output (band mix), and every attack and release
// time (the speed factor, 1 / aggressiveness). "Flat frequency response" F (while flat band tops are off)
// moves every band's gain, in dB, the share F towards the bands' mean.
//
// Band clippers ("Clip level band N", "Soft clipping") act on the band after
// its gain. Sudden drop protection (the AGC engines' bands): while a band's
// block level lies below "Start speedup below" times its recent level, its
// release speeds up, reaching 1 + 9 x the relative speed-up (up to ten
// times faster) at "Maximum speedup below"; with the adaptive types also
// by its "Adaptive - Sudden drop speedup" (x1 to x8) at that depth, and a
// band takes the share "Sudden drop protection independence" of its own
// depth and the rest of the deepest protected band's. The wideband release
// gate of the same bands ("Gate freeze", "Gate slowdown", "Gate speed")
// follows the RMS of the container's input as the bands take it ("Drive" x
// "Density") over 100 ms / the speed and multiplies every band's release by
// min(max(level - freeze, 0) / max(slowdown - freeze, 1), 1): held at or
// below the freeze level, free from the slowdown level up; both levels at
// or below 0.3 (their "off", the factory values) leave it out.
//
// Natural Dynamics adds its expansion to the band engines' gains: per band
// and channel the level in dB follows its average at the follow speed, and
// the band is raised by strength x min(max(0, multiply x D x (level -
// average) - subtract), maximum boost in dB) (the initial boost; D = 1 + 4
// x "Dynamics Detection"), reached at the rise speed and left at the
// fade-out speed (dB/ms); strength = effect strength x the band's x (1 -
// "Reduce on speech" x the lane's voice value), 0 leaves the gains as they
// are. A band of detection type "Peak" detects its peak with an instant
// rise and an exponential fall of "Peak smoothing ms" (times (bass detection
// / centre)^bass power for a band whose centre, the geometric middle of its
// edges, lies below "Peak bass detection"). The punch filter (per band) removes the boosts that no punch
// carries: a recent level follows the level with the punch rise time (a one-pole in dB), the jump J = level -
// recent level gives the allowance max(0, punch multiply x J - punch subtract), times spike / J where J
// exceeds "Reduce for jump above" (spike, dB); the allowance falls back with the rise time x the spread
// multiplier, and the boost aimed at is at most strength x the held allowance. "Band coupling" K then moves
// each band's boost the share K towards the mean of its neighbours' (the lowest and highest band the share K
// x (1 - their freedom)); K = 0 leaves every band its own.
//
// The band coupling of Multiband 1 and 2, in dB of each band's gain (the
// AGC engines' after their block, the band engines' in the gain tail): "Band coupling" moves
// a band the share towards its neighbours' mean (the end bands less by
// their freedom; "Only pull down" takes only the downward moves); the band
// coupling matrix moves band r by each weight of its row r towards that
// band's gain (scaled down where the row, its own cell included, sums above
// 1), or with the row's "Norm" to the weighted mean of the row's bands, its
// own cell its own weight; an "Auto" row weighs each band by the share of
// band r's split weight it overlaps (over pink noise), written back into the
// matrix for the page; then the four links make a band follow its
// neighbour's coupled gain (bands 1 and 2 further on speech, by their
// speech share x the lane's voice value of what is left; "Non-linear" mixes
// the gains as amplitudes, not in dB), and the dB links pull a band towards
// its leader's linked gain by at most their dB ("none" all the way), soft
// linking moving each pull at its response speed (upwards only: only the
// rises). Spectral Balance Compensation (the AGC engines'
// types) then gives a band turned down more than the bands' mean, past its
// threshold, back slope / (1 + slope) of the excess (in steps of 6 dB,
// raised to its power, at most the excess; "Smooth slope from 100%" a soft
// knee from 100 % to twice the threshold). Zero shares and weights and the
// compensation off, dB links at 0 dB (the factory values) leave every band
// its own gain.
//
// Auto EQ and Bass EQ (the multi-band equaliser layouts) run a spectrum
// correction instead of engines: per band and channel the block's power
// over the power pink noise gives the band (its density, dB; "RMS size"
// above 0 averages windows of that size in dB; "ITU-BS.1770" adds the
// weighting at the band's middle), against a reference (Auto EQ: the bands'
// mean; Bass EQ: the mean of the bass bands, or the top band in the mode
// "relative to top band"; the Bass EQ's top band is not corrected). A band
// wants strength x (reference + relative target - density) dB, limited to
// its "Max cut" and "Max boost" (no boost while its density jumps more than
// the abrupt-change level above its recent level when that protection is
// on), and moves there with the adjustment time (times the relative kick
// time for changes above 6 dB; "Immediate attack" takes cuts at once); while
// its density lies more than its silence threshold below its recent density
// (a pause in the band) it moves towards 0 dB at most at the silence speed
// and afterwards recovers at most at the recovery speed. Channel linking keeps the two
// channels' corrections within its dB, flat frequency response pulls them
// towards their mean, and "Band mix" scales the band. Strength 0 (the
// factory value) with band mix 1 gives the input back exactly.
//
// Container type T (the settings' engineKind, read at block start): 1
// ("Digital") runs a band engine per band; any other type an AGC engine per
// band. A type change resets the engines that take over.
// Before its AGC engines run, the container hands each band's engine its
// band switches (whole-band RMS detection: type 3 or 7, else the band's own
// kind 3, as its engine detects with it; the adaptive families: type 7 or
// the first group of AGC selectors), which the band records do not hold,
// and its band coupling: the smallest low-level factor of its bands at
// their last commit, per channel, at least 1e-6.
//
// Channel 1 runs on the lane's worker: for band engines job id + 1 (split
// and levels), then on the lane's thread the level link and the engines'
// refresh, then job id + 2 (gain loops: with linked stereo one run serves
// both channels of a band, and the two threads take the bands in turns),
// then the synthesis. AGC engines run both channels on the lane's thread:
// the split, then each engine's block entry, then the synthesis (the job
// id + 3 steps remain for an engine run step by step with a worker: detector,
// band gains, application of channel 1 while the lane's thread runs channel
// 0's and, between them, the steps that cross the channels).
//
// The band split may also run ahead of the container's block order into a
// split area of the lane's own (splitAhead); the block's process then
// takes it when the block's settings give the same split. AGC-engine bands
// split that way are summed into the block by finishLaneBlock, which may
// follow once the next block has entered the container. So are band-engine
// bands split that way, with the gain stages after their engines (the
// expansion's boosts into the gains, the flat response), whose rows are
// then the lane's too: what carries from block to block (the engines, the
// expansion's averages and boosts) runs in process, the rest reads only
// this block's rows.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandSettings.h"

namespace velorin {

struct ChainJobSlot;

// The automatic band coupling as the Multiband pages show it: row r, column
// c the share of band r's split weight that band c's shares with it, at
// most 1 (the cells' controls take 0 .. 1), for the first `rows` bands (0
// until the container has measured its bands). The container keeps it and
// publishes every field; the walkers' coupling rows read it (readField)
// and carry an automatic row into the settings' matrix and its controls.
struct AutomaticCouplingRows {
    int32_t rows = 0;
    float cell[kMultibandMaxBands][kMultibandMaxBands] = {};
};

class MultibandDynamics : public DspModule {
public:
    static constexpr int32_t kBands = kMultibandMaxBands;
    static constexpr int32_t kRow = BandEngine::kRow;
    static constexpr int32_t kMaxFftOrder = 13;
    static constexpr int32_t kMaxBins = (1 << kMaxFftOrder) / 2 + 1;

    // Job steps of a container id.
    enum Step : int32_t { kSplitStep = 1, kGainStep = 2, kAgcSplitStep = 3 };

    // secondGroup: the container runs the second group of AGC selectors
    // (Multiband 2).
    MultibandDynamics(MultibandSettings* settings, int32_t id, bool secondGroup, bool lowLatency);
    ~MultibandDynamics() override;
    // Allocates the container's rows and the lanes' split areas (zeroed) and
    // builds its band and AGC engines; false (and no rows) when a part could
    // not be had.
    bool prepare(const BlockSpec& spec);
    void reset() override;
    void resetGainHistograms();
    void setBlockFlag(uint8_t flag) { blockFlag = flag; }
    // The automatic coupling rows of the bands last measured.
    const AutomaticCouplingRows& automaticCouplingRows() const { return shownCoupling; }

    // The context's block, channel-planar (stride kRow), in place. Its work
    // record and the one after it: the lane's two FFT work records; its
    // worker: the channel-1 worker's slot (null: both channels on this
    // thread). A link area that two containers with shared emphasis could
    // share is not taken: nothing the containers compute reads or writes
    // one, so the call has no such input. Its lane: the lane whose block
    // splitAhead split, or -1. With deferred synthesis set, where the block's
    // bands are all the lane's (its split was taken), their sum into the
    // block is left to finishLaneBlock: for AGC engines the sum alone, for
    // band engines the gain stages after the engines too.
    void process(const BlockContext& context) noexcept;
    // Written by the chain before each block.
    void setDeferSynthesis(bool defer) { deferLaneSynthesis_ = defer; }
    // The synthesis a process of the lane's block left (nothing if none):
    // it reads only the lane's buffers and what process kept for it, so it
    // may run after the next block has entered the container.
    void finishLaneBlock(int32_t lane);
    // The band split of a lane's block (what needs nothing of the blocks
    // before: the forward transform, the bands' weighted inverses and, for
    // AGC engines, the bands as the engines take them) into the lane's own
    // buffers, ahead of the block order. The next process of the lane's
    // block takes it when its settings give the same split, and otherwise
    // splits again; either way the bytes are the same.
    static constexpr int32_t kAheadLanes = 7;
    void splitAhead(int32_t lane, const FftWorkMemory* work, const BlockInfo& info, const float* block,
                    int32_t channelCount);
    // One step of a channel (the worker's job, and this thread's share).
    void channelJob(int32_t step, int32_t channel);

    // The last block's band audio and band gains (output gain included) of
    // band b and channel c.
    const float* bandAudioRow(int32_t b, int32_t c) const { return bandAudio + (2 * b + c) * kRow; }
    const float* bandGainRow(int32_t b, int32_t c) const { return bandGains + (2 * b + c) * kRow; }

    // The sample rate of the running block; 0 before the first block.
    float runningRate() const { return rate; }

    MultibandSettings* settingsBlock() const { return settings; }
    // Set by the chain before a block: the chain's quality flag and the
    // lane's voice value (0 .. 1).
    void setBlockInputs(uint8_t quality, float voice)
    {
        qualityFlag = quality;
        voiceLevel = voice;
    }
    // The lower processing limit of the next blocks' band split (Hz, 0 =
    // none): what lies below it reaches neither a band nor its detector.
    void setLowCut(float hz) { lowCutHz = hz; }
    // Whether a band of the AGC's container uses wideband linking: set at
    // every block by the chain (publishField), read by the pages (readField).
    uint8_t& widebandLinkField() { return widebandLink; }
    const uint8_t& widebandLinkField() const { return widebandLink; }
    // The AGC's container while linking is used: per channel the RMS of the
    // last output block over full scale, and a count that advances with
    // every block that wrote it.
    void publishWidebandLevel(const float level[2])
    {
        widebandLevel[0] = level[0];
        widebandLevel[1] = level[1];
        widebandLevelCount = widebandLevelCount + 1;
    }
    float widebandLevelOf(int32_t channel) const { return widebandLevel[channel]; }
    uint32_t widebandLevelWrites() const { return widebandLevelCount; }
    // The display's curves: set by a block that changed them; the FFT size
    // they are drawn over and the two curve sets (kBands x kMaxBins each).
    bool takeCurveChange() { return curveChanged.exchange(0) != 0; }
    int32_t curveSize() const { return curveFftSize; }
    const float* firstCurveSet() const { return curveSet1; }
    const float* secondCurveSet() const { return curveSet2; }
    // The band and AGC engines of each band (null where the band has none),
    // and the band count of the running block.
    BandEngine* bandEngine(int32_t band) const { return bandEngines[band].get(); }
    AgcEngine* agcEngine(int32_t band) const { return agcEngines[band].get(); }
    int32_t runningBandCount() const { return bandCount; }
    // Whether the running block's bands go through their band engines (type
    // 1), not their AGC engines (the band meters read the engines that ran).
    bool bandEnginesRun() const { return runsBandEngines(); }

    // The AGC's container (single band by layout) keeps its main band in the
    // second band's records: the AGC's pages, the AGC module's target and the
    // voice-tracking pre-AGC use them, and its first records are the bass
    // band's. While it runs one band, that band runs on the main band's
    // records; with more bands every band runs on its own.
    static constexpr int32_t kAgcMainBand = 1;
    int32_t agcRecordOf(int32_t band) const;

    // For testing: false gives channel 1 of linked stereo its own
    // expansion row everywhere (the form the shared row must give bit for
    // bit). Returns the setting before.
    static bool shareLinkedBoosts(bool on);
    // The gains of a boost row (dB) multiplied into `rows` (1 or 2) gain
    // rows kRow apart: exp2(dB / (20 log10 2)) each, 0 dB left out.
    static void multiplyByBoostGains(const float* boost, float* gains, int32_t rows, int32_t n);
    // The bands of the last block whose channel 1 took channel 0's boost row.
    int32_t sharedBoostRows() const { return sharedBoostRowCount; }

private:
    friend struct ModuleStateAccess<MultibandDynamics>;

    // ---- Identity ----
    MultibandSettings* settings = nullptr;
    int32_t id = 0;
    bool secondGroup = false;
    bool lowLatency = false;

    // ---- Set by the chain before a block ----
    float lowCutHz = 0.0f;
    float voiceLevel = 0.0f;  // the lane's voice value, 0 .. 1
    uint8_t qualityFlag = 0;
    uint8_t blockFlag = 0;
    uint8_t widebandLink = 0;
    uint8_t sBandFlag = 0;

    // ---- Wideband level (the AGC's container, while linking is used) ----
    RelaxedValue<float> widebandLevel[2];
    RelaxedValue<uint32_t> widebandLevelCount{0};

    // ---- Display ----
    int32_t curveFftSize = 0;
    std::atomic<uint8_t> curveChanged{1};
    float* curveSet1 = nullptr;  // kBands x kMaxBins
    float* curveSet2 = nullptr;  // kBands x kMaxBins

    // ---- Engines ----
    AlignedPtr<BandEngine> bandEngines[kBands];
    AlignedPtr<AgcEngine> agcEngines[kBands];
    int32_t kind = -1;  // the container type of the running block
    int32_t bandCount = 0;
    float edges[kBands + 1] = {};

    // Each band's power for pink noise of unit density (curve set 1 squared
    // over frequency), the spectrum correction's scale.
    float pinkPower[kBands] = {};
    // The automatic band coupling: row r, column c the share of band r's
    // split weight (squared, over pink noise) that band c's weight shares
    // with it (1 on the diagonal; 0 outside the band count).
    float automaticCoupling[kBands][kBands] = {};
    // automaticCoupling as the page shows it, published for the walkers.
    AutomaticCouplingRows shownCoupling;
    void publishAutomaticRows();

    bool deferLaneSynthesis_ = false;
    // The block call on its inputs.
    void runBlock(const FftWorkMemory* work, ChainJobSlot* jobSlot, const BlockInfo& info, float* block,
                  int32_t channelCount, int32_t lane, bool deferSynthesis);
    bool runsBandEngines() const { return kind == 1 && !correction; }
    bool mastersApply() const;
    float masterDensity() const;
    // The main "Density" times the band's "Density drive" times its Quick
    // adjust density (1 where the masters do not apply).
    float bandDensity(int32_t band) const;
    // The Quick adjust factors of a band: the block's density times that of
    // the band's group (its centre, the geometric middle of its edges, below
    // 200 Hz lows, below 2 kHz mids, below 6 kHz presence, else highs), the
    // group's band mix (the band's output) and the speed factor (multiplies
    // every attack and release time); finite and positive, else 1.
    struct QuickFactors {
        float density = 1.0f;
        float mix = 1.0f;
        float speed = 1.0f;
    };
    QuickFactors quickFactorsOf(int32_t band, const float* bandEdges) const;
    // The block's, read once per block by takeQuickAdjust().
    void takeQuickAdjust();
    QuickFactors quickBands[kBands];
    // The block's "Drive" and "Amplification" (finite, at least 0; else 1),
    // and what of them the AGC engines' bands take.
    float blockDrive() const;
    float blockAmplification() const;
    float agcDrive() const;
    float agcAmplification() const;
    // The bands' master trims of the block (see BandEngine::MasterTrims and
    // AgcEngine::setMasterTrims), the container's own: the band records
    // keep their values.
    void applyMasters();
    BandEngine::MasterTrims masterTrims[kBands];
    // Each band's threshold trim as the band engines' last block gave it
    // (0: none yet, the record's); the AGC engines take it too.
    float thresholdTrims[kBands] = {};
    // Band b's threshold trim for its engine (the record's while none was
    // given).
    float bandThresholdTrim(int32_t band) const;
    // The expansion's boost rows (the part that carries its state), with
    // the bands they boost marked in `boosted`: kOwnBoostRows, or
    // kSharedBoostRow where channel 1's row would repeat channel 0's (linked
    // stereo: the same levels, settings and state), which is then written
    // once, in channel 0's row.
    static constexpr uint8_t kOwnBoostRows = 1;
    static constexpr uint8_t kSharedBoostRow = 2;
    void expandBands(uint8_t* boosted);
    void correctSpectrum();
    // The band-engine path's gain stages after the engines, on the rows and
    // with the values of the block's settings they were set up with: the
    // expansion's boosts into the gains (where `expansion`), the flat
    // response (where flatness > 0) and the bands times their gains added to
    // the block. Nothing in it carries from block to block.
    // The band coupling of a block (shares, links and matrix weights from
    // the settings): moves each band's gain, in natural log units, towards
    // the gains of the bands it is coupled to.
    struct CouplingPlan {
        struct Link {
            int32_t band, leader;
            float share;
        };
        // A dB link: the band, its leader and the most it is pulled (natural
        // log units; infinite for "none").
        struct DbLink {
            int32_t band, leader;
            float most;
        };
        static constexpr int32_t kDbLinks = 8;
        int32_t bands = 0;
        bool neighbours = false;
        bool downOnly = false;
        bool matrix = false;
        bool nonLinear = false;
        int32_t linkCount = 0;
        float share[kBands] = {};
        Link links[4] = {};
        // The dB links in the order they are taken; with soft linking each
        // link's pull moves by `softStep` of the rest per sample (upwards
        // only: only its rises), carried in `pulls` (per channel, per link).
        int32_t dbLinkCount = 0;
        DbLink dbLinks[kDbLinks] = {};
        int32_t soft = 0;
        float softStep = 1.0f;
        float (*pulls)[kDbLinks] = nullptr;
        float weights[kBands][kBands] = {};
        uint8_t weighted[kBands] = {};
        uint8_t normalised[kBands] = {};
        // Spectral balance compensation: per band the threshold (natural
        // log), slope / (1 + slope) and power.
        bool balance = false;
        bool smoothStart = false;
        float balanceThreshold[kBands] = {};
        float balanceShare[kBands] = {};
        float balancePower[kBands] = {};
        bool active() const
        {
            return bands >= 2 && (neighbours || matrix || balance || linkCount > 0 || dbLinkCount > 0);
        }
    };
    CouplingPlan couplingPlan() const;
    // Each band's `scaled` row times its gain's move (gains and scaled may
    // be the same rows: every band's gain is read before any is scaled) on
    // channel `channel`.
    static void coupleGains(const CouplingPlan& plan, const float* const gains[], float* const scaled[],
                            int32_t length, int32_t channel);
    // The soft dB links' pulls (log units) per channel and link, carried
    // from block to block by the tail that couples the gains.
    mutable float softLinkPulls[2][CouplingPlan::kDbLinks] = {};
    // The spectral balance compensation's moves (log units) added to the
    // coupled moves of one sample.
    static void compensateBalance(const CouplingPlan& plan, const float* logGain, float* move);
    struct GainTail {
        float* block = nullptr;
        const float* bandRows = nullptr;
        float* gainRows = nullptr;
        const float* boostRows = nullptr;
        int32_t bands = 0;
        int32_t channels = 0;
        int32_t length = 0;
        bool expansion = false;
        uint8_t boosted[kBands] = {};
        float coupling = 0.0f;
        float share[kBands] = {};
        float flatness = 0.0f;
        float clipLevels[kBands] = {};
        uint8_t softClips[kBands] = {};
        CouplingPlan bandCoupling;
    };
    // The block's tail on the container's current rows.
    void setUpGainTail(GainTail& tail, const uint8_t* boosted) const;
    static void runGainTail(const GainTail& tail);
    static void applyExpansion(const GainTail& tail);
    // The band coupling of the AGC engines' bands: each band's processed
    // rows scaled by its gain's move (no change at the factory values).
    void coupleAgcBandGains();
    // The AGC container's bass band linked to its main band (on speech, and
    // within "Bass band linking"): its processed rows scaled by its gain's
    // move (no change at the factory values).
    void linkAgcBassBand();
    // The AGC container's wideband linking: a band whose "link above" or
    // "link below" is on keeps its gain between those factors of the
    // wideband gain; its processed rows scaled by its gain's move (no change
    // while every band is off).
    void linkAgcWideband();
    static void flattenGains(const GainTail& tail);
    // A band's gains into the output: the band times its gains (clipped
    // where the clip level is above 0), less the band itself.
    static void addGainBand(float* out, const float* band, const float* g, int32_t n, float clip, bool soft);
    // A band's clip level (0: no clipper) and the clipper of one sample: hard
    // at the level, or soft (unchanged up to half the level, then bending
    // towards the level).
    float bandClipLevel(int32_t band) const;
    static float clipBandSample(float x, float level, bool soft);
    // Adds the AGC engines' bands to a channel's output: each band's
    // processed row times its factor (clipped where its level is above 0)
    // less the band itself.
    static void addAgcBands(float* out, const float* bandRows, const float* processedRows, int32_t bands,
                            int32_t n, const float* clipLevels, const uint8_t* softClips,
                            const float* amplifications);
    void speedUpSuddenDrops();
    // The wideband release gate of the block: its release multiplier row
    // for every band's AGC engine (null while the gate is off).
    const float* gateWidebandRelease();
    // What the band split of a block depends on besides the settings.
    struct Geometry {
        int32_t bandCount = 1;
        int32_t length = 0;
        int32_t overlap = 0;
        int32_t order = 1;
        float rate = 0.0f;
        float lowCutHz = 0.0f;
        float edges[kBands + 1] = {};
        float key[3 * kBands + 5] = {};
    };
    Geometry geometryOf(const BlockInfo& info, int32_t length) const;
    void takeSettings(const BlockInfo& info, int32_t length);
    // The curve sets (and each band's pink power, unless null) of a geometry.
    void buildCurves(const Geometry& g, float* set1, float* set2, float* pink) const;
    // automaticCoupling from the first curve set just built.
    void measureBandOverlaps(const Geometry& g);
    // Where a split writes: the spectra, the padded blocks, the band audio
    // and the AGC engines' band audio, and the curve sets it weights with.
    struct SplitArea {
        float* spectrum[2] = {};
        float* padded[2] = {};
        float* bandAudio = nullptr;
        float* agcAudio = nullptr;
        const float* set1 = nullptr;
        const float* set2 = nullptr;
    };
    // The transforms of the split of channel c of `in`; with factors, each
    // band also into agcAudio that many times louder.
    void splitBands(const SplitArea& area, uint8_t* fftBuffer, const float* in, int32_t c, int32_t order,
                    int32_t length, int32_t bands, const float* factors) const;
    // The AGC engines' band factor ("Drive" x density) of band b, with the
    // masters as the container type gives them.
    float agcBandFactor(int32_t band, bool correctionLayout, const float* bandEdges) const;
    // Points the block's band audio at the lane's split when it is this
    // block's; else at the container's own, to be split now.
    bool takeLaneSplit(int32_t lane);
    void split(int32_t channel);
    void gains(int32_t channel);
    void synthesize(int32_t channel, bool fromGains);
    // An AGC engine's block; with a worker slot channel 1's steps run there.
    void runAgcEngine(AgcEngine& engine, const BlockInfo& info, float* audio, ChainJobSlot* jobSlot);
    void agcChannelStep(int32_t channel);

    // What the job of an AGC-engine container runs next: the split, or a
    // per-channel step of band agcBand's engine.
    enum class AgcStep : uint8_t { kSplit, kDetect, kGains, kApply };
    AgcStep agcStep = AgcStep::kSplit;
    int32_t agcBand = -1;

    // A lane's split made ahead: its area, the geometry and band factors it
    // used, and whether it waits for the lane's next process.
    struct LaneSplit {
        SplitArea area;
        float* set1 = nullptr;
        float* set2 = nullptr;
        Geometry geometry;
        float factors[kBands] = {};
        float curveKey[3 * kBands + 5] = {};
        bool curvesBuilt = false;
        bool agcBands = false;
        int32_t channels = 0;
        bool ready = false;
        // A synthesis left for finishLaneBlock: the block, its bands and
        // length, and the bands' clip levels, soft-clip flags and output
        // factors as the block's settings gave them.
        float* pendingBlock = nullptr;
        int32_t pendingBands = 0;
        int32_t pendingLength = 0;
        float amplifications[kBands] = {};
        float clipLevels[kBands] = {};
        uint8_t softClips[kBands] = {};
        // The band engines' rows of a block whose split was the lane's: its
        // gains (the expansion's boosts go to area.agcAudio, which their
        // split leaves unused), and the gain stages left for finishLaneBlock.
        float* gains = nullptr;
        GainTail tail;
        bool tailPending = false;
        // The band engines' detector levels of the split (in area.agcAudio,
        // before the boosts), with each band's detection (its RMS window in
        // ms, 0 for peak).
        bool levelsReady = false;
        float levelWindows[kBands] = {};
    };
    LaneSplit laneSplits[kAheadLanes];
    float* aheadStorage = nullptr;
    // The split of the running block is done (the lane's area is in use).
    bool bandsReady = false;
    // The detector levels the lane's split measured for the running block
    // (null: measured in split).
    const float* aheadLevels = nullptr;
    // Each band's detection: 0 for peak, else the centred RMS window (ms)
    // of its "RMS block size"; the detector levels of one channel into the
    // rows at `levels` (stride 2 x kRow), the bands of one detection (peak,
    // or RMS over one window) together.
    void detectionKinds(float* windowMs) const;
    static void measureBandLevels(const float* bandRows, int32_t bands, float* const* levels,
                                  const float* windowMs, int32_t c, int32_t n, float sampleRate);
    // The same for channels 0 .. channels - 1 at once (the rows of one
    // detection of every channel together), into levelArea's row (2 b + c).
    static void measureBandLevelsAll(const float* bandRows, int32_t bands, float* levelArea,
                                     const float* windowMs, int32_t channels, int32_t n, float sampleRate);
    float* ownBandAudio = nullptr;
    float* ownAgcAudio = nullptr;
    float* ownBandGains = nullptr;

    float* storage = nullptr;
    float* spectrum[2] = {};     // per channel: N + 2 floats
    float* padded[2] = {};       // per channel: N floats
    float* bandAudio = nullptr;  // per band: 2 x kRow
    float* bandGains = nullptr;  // per band: 2 x kRow
    float* agcAudio = nullptr;   // per band: 2 x kRow (AGC engines process in place)
    const FftWorkMemory* work = nullptr;
    const BlockInfo* blockInfo = nullptr;
    float* block = nullptr;
    int32_t channels = 0;
    int32_t length = 0;
    int32_t overlap = 0;
    int32_t order = 0;
    float rate = 0.0f;
    static constexpr int32_t kCurveKeys = 3 * kBands + 5;
    float curveKey[kCurveKeys] = {};
    bool correction = false;  // the spectrum correction runs (Auto EQ, Bass EQ)

    // Natural Dynamics' expansion per band and channel: the average level
    // (dB), the applied boost (dB), whether the average has started.
    float expansionAverage[kBands][2] = {};
    float expansionBoost[kBands][2] = {};
    uint8_t expansionStarted[kBands][2] = {};
    // Its punch filter: the recent level (dB) the jumps are measured
    // against, the held allowance (dB), whether the filter ran last block.
    float punchReference[kBands][2] = {};
    float punchHeld[kBands][2] = {};
    uint8_t punchStarted[kBands][2] = {};
    // One band and channel's boost row (dB) of the block; the bands' rows
    // are then coupled and applied.
    // One band and channel's boost row of Natural Dynamics: its settings
    // and state at the start of the block, the state kept at the commit
    // sample.
    struct ExpansionRow {
        int32_t band = 0;
        int32_t channel = 0;
        float strength = 0.0f;
        float* boostDb = nullptr;
        const float* level = nullptr;
        int32_t commit = 0;
        float follow = 0.0f, multiply = 0.0f, subtract = 0.0f, capDb = 0.0f, up = 0.0f, down = 0.0f;
        float detection = 0.0f, sensitivity = 1.0f;
        bool punch = false;
        float punchMultiply = 0.0f, punchSubtract = 0.0f, spikeDb = 0.0f, riseShare = 0.0f, heldFall = 0.0f;
        float average = 0.0f, boost = 0.0f, reference = 0.0f, held = 0.0f;
        float keptAverage = 0.0f, keptBoost = 0.0f, keptReference = 0.0f, keptHeld = 0.0f;
    };
    void beginExpansionRow(ExpansionRow& row, int32_t band, int32_t channel, float strength);
    void runExpansionRow(ExpansionRow& row);
    void runExpansionQuad(ExpansionRow (&rows)[4]);
    void endExpansionRow(const ExpansionRow& row);
    // Whether two rows of one band start from the same state bits and read
    // the same level bits over the block.
    bool sameExpansionRun(const ExpansionRow& a, const ExpansionRow& b) const;
    int32_t sharedBoostRowCount = 0;
    // Natural Dynamics' peak detectors: the held level of each band and
    // channel, and the smoothing of a channel's peak levels.
    float peakHeld[kBands][2] = {};
    void smoothPeakLevels(int32_t channel);
    // The spectrum correction per band and channel: the applied correction
    // and the recent density (dB), whether it has started, gated, recovering.
    float correctionDb[kBands][2] = {};
    float recentDensity[kBands][2] = {};
    uint8_t correctionStarted = 0;
    uint8_t densityStarted[kBands][2] = {};
    // Sudden drop protection: each band's recent level (mean square).
    float dropRecentPower[kBands] = {};
    // The wideband release gate: the followed wideband power at the last
    // commit (0: not started) and the block's release multiplier.
    float widebandGatePower = 0.0f;
    float widebandGateRow[kRow] = {};
    uint8_t gated[kBands][2] = {};
    uint8_t recovering[kBands][2] = {};
};

// A container for a chain slot; null (logged) when its buffers cannot be had.
AlignedPtr<MultibandDynamics> makeMultibandDynamics(MultibandSettings* settings, int32_t id, bool secondGroup,
                                                    bool lowLatency);

}  // namespace velorin
