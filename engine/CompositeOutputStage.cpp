// The lane's composite (multiplex) work: the carrier synthesis between the
// chain front and the main chain, and the composite output stage after the
// main chain, which builds the two composite-rate blocks that the collect
// step writes into output rings 0 and 1: compositeOutput1, the composite
// signal (the processed audio at the composite rate or, in MPX mode, the FM
// multiplex signal), and compositeOutput2, the same after the output
// emphasis filters or the FM calibration's spectrum shaper. With the
// multiplex encoded, compositeMeter receives it once more without pilot and
// RDS, through the same resampling and final weighting: the programme's
// modulation, which the BS.412 meter measures (the RDS data, which follows
// the clock in the PS text, never reaches the power limit).
//
// Both parts use objects that all lanes share (the framework's encoder and
// RDS generator; the output emphasis filters and the spectrum shaper with
// its test-signal oscillators), so each passes the blocks one at a time in
// stream order through the chain's progress table.
#include <algorithm>
#include <cstring>

#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "codec/MpxCodecFeed.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftProcessor.h"
#include "dsp/OutputEmphasisFilter.h"
#include "dsp/RateConverter.h"
#include "dsp/SpectrumShaper.h"
#include "engine/FrameWork.h"
#include "engine/ProcessingThread.h"
#include "fm/FmTestSignals.h"
#include "fm/StereoEncoder.h"

namespace velorin {

namespace {

constexpr float kMaxCompositeGain = 1000.0f;
constexpr float kMaxTestFrequencyHz = 1.0e6f;
constexpr float kMinTestFrequencyHz = 0.01f;

// A channel-planar block: channel c at base + c x stride.
struct Planar {
    float* base;
    int32_t stride;
    float* at(int32_t c) const { return base + c * stride; }
};

// The block's carrier settings from the framework's switches and the FM
// output settings, with the levels and modes checked.
CarrierSettings carrierSettingsOf(FrameWork& fw, const BlockParameters& p)
{
    static const FmOutputSettings kDefaults;
    const FrameSwitches& sw = fw.switches;
    CarrierSettings s;
    s.stereo = sw.stereo;
    s.rds = sw.rds;
    s.compositeOutput = sw.compositeOutput;
    s.forceEncoder = sw.forceEncoder;
    s.modeNumber = sw.modeNumber;
    s.modeFlag = sw.modeFlag;
    s.pilotOff = sw.pilotOff;
    s.rfLimiter = sw.rfLimiter;
    if (const ProcessorSettings* settings = fw.settings) {
        const FmOutputSettings& fm = settings->fm;
        FmValueChecks& c = fw.carrierChecks;
        s.fmEnabled = fm.enabled != 0;
        s.pilotLevel = c.pilotLevel.clamp(fm.pilotLevel, 0.0f, 100.0f, kDefaults.pilotLevel,
                                          "pilot level (%)");
        s.rdsLevel = c.rdsLevel.clamp(fm.rdsLevel, 0.0f, 100.0f, kDefaults.rdsLevel, "RDS level (%)");
        s.rds2Level = c.rds2Level.clamp(fm.rds2Level, 0.0f, 100.0f, kDefaults.rds2Level, "RDS2 level (%)");
        s.rds2Enabled = fm.rds2Encoder != 0;
        s.ssbOn = fm.ssbOn != 0;
        s.ssbMode = c.ssbMode.clamp(fm.ssbMode, 0, 4, "single-sideband mode");
        s.ssbValue = c.ssbValue.clamp(fm.ssbValue, 0.0f, 1.0f, kDefaults.ssbValue, "single-sideband share");
        s.multipathClipperOn = fm.multipathClipperOn != 0;
        s.encoderOption = fm.encoderOption;
        s.codecOn = settings->codec.enabled != 0;
        s.codecRds2Streams = settings->codec.rds2Streams;
        s.controlMessageOn = fm.controlMessageOn != 0;
        std::memcpy(s.controlSwitches, fm.controlSwitches, sizeof s.controlSwitches);
    }
    s.processingHop = p.processingLength - p.processingOverlap;
    s.processingRate = p.processingRate;
    return s;
}

const float* synthesisWindowOf(const AnalysisTableSpec& spec)
{
    return spec.compactTables ? spec.compactTables->synthesisWindow : nullptr;
}

const float* analysisRatioOf(const AnalysisTableSpec& spec)
{
    return spec.compactTables ? spec.compactTables->analysisRatio : nullptr;
}

void silence(float* x, int32_t count)
{
    if (count > 0) std::memset(x, 0, static_cast<size_t>(count) * sizeof(float));
}

// The block's frame for the codec, before the multiplex signal replaces
// channel 0: the programme channels weighted as the final weighting does
// (the transform pairs' gain lp / c) in full-deviation units, at the audio's
// share of the multiplex (the receiver adds pilot and RDS to them), and
// with the single sideband on its quadrature signal before the carrier.
void feedCodec(MpxCodecFeed& feed, StereoEncoder& encoder, const float* left, const float* right, int32_t lp,
               const AnalysisTableSpec& spec, int32_t c, const ProcessorSettings* settings, float share)
{
    MpxFeedBlock block;
    block.channels[0] = left;
    block.channels[1] = right;
    float* quadrature = feed.thirdChannelArea();
    if (settings && settings->codec.enabled && lp <= MpxCodecFeed::kMaxFrame &&
        encoder.quadratureBaseband(left, right, lp, quadrature))
        block.channels[2] = quadrature;
    block.length = lp;
    block.overlap = spec.overlap;
    block.weights = analysisRatioOf(spec);
    block.scale = static_cast<float>(lp) / static_cast<float>(c) / 32768.0f;
    if (share != 1.0f) block.scale *= share;
    block.rate = spec.sampleRate;
    for (int32_t k = 0; k < 4; ++k) block.rds[k] = encoder.rdsOn() ? encoder.rdsMonitor(k) : nullptr;
    block.pilotPhaseAtEnd = encoder.clockPhase();
    block.pilotLevel = encoder.stereoOn() ? encoder.pilotLevel() / 100.0f : 0.0f;
    block.rds2Search = encoder.rdsOn() && encoder.rds2On();
    block.outputPins = settings ? settings->codec.gpo : nullptr;
    feed.feedBlock(block);
}

// The audio's share of the multiplex the block is encoded with: what the
// pilot (or the polar carrier), RDS and the subcarriers leave of full
// deviation. The composite clipper, when it is in the path or the composite
// clipping is on, holds the whole composite itself: the audio then keeps
// its level.
float audioShareOf(const ChainSnapshot& snapshot, const ProcessingChain& chain)
{
    const float share = snapshot.compositeAudioShare;
    if (snapshot.compositeClipperInPath || readField(chain.stageControls.keepLevel) || !(share > 0.0f) ||
        share > 1.0f)
        return 1.0f;
    return share;
}

}  // namespace

void ProcessingThread::synthesizeCarriers(ProcessingChain* chain, ChainInstance* record)
{
    FrameWork& fw = *framework;
    StereoEncoder* shared = fw.encoder;
    StereoEncoder* own = record ? record->laneEncoder.get() : nullptr;
    if (shared && own) {
        chain->waitProgress(lane, kProgressCarriers, kProgressCarriers, 0);
        if (fw.switches.compositeGeneration && fw.rdsGenerator) {
            settleCompositeTables();
            const CarrierSettings s = carrierSettingsOf(fw, params);
            shared->synthesizeCarriers(*fw.rdsGenerator, s, *compositeProcessingSpec, *own);
            fw.longCrossfade = shared->quadratureOn() ? 1 : 0;
        } else {
            shared->markIdle(*own);
        }
    }
    chain->postProgress(lane, kProgressMainChain, 0);
}

// The values the composite output steps share: the block's switches, its
// geometry (Lp: the composite processing frame, L: the composite frame),
// the outputs and their filters, the encoding and the rows the steps pass
// on (the source of the next step, the channel-order toggle and the BS.412
// meter's multiplex).
struct ProcessingThread::CompositeOutputRun {
    ProcessingChain* chain;
    ChainInstance* record;
    FrameSwitches sw;
    int32_t c;
    int32_t n;
    int32_t b;
    int32_t f;
    int32_t m;
    int32_t lp;
    int32_t l;
    int32_t ch;
    const float* ratio;
    Planar out1;
    Planar out2;
    OutputEmphasisFilter* filter1 = nullptr;
    OutputEmphasisFilter* filter2 = nullptr;
    bool emphasis = false;
    bool emphasisRead = false;
    SpectrumShaper* shaper = nullptr;
    bool shaped = false;
    StereoEncoder* encoder = nullptr;
    const ProcessorSettings* settings = nullptr;
    bool mpx = false;
    bool encoded = false;
    Planar source{nullptr, 0};
    uint8_t toggle = 0;
    float* meter = nullptr;
};

void ProcessingThread::buildCompositeOutputs(ProcessingChain* chain, ChainInstance* record)
{
    FrameWork& fw = *framework;
    chain->waitProgress(lane, kProgressOutputStage, kProgressOutputStage, 0);
    settleCompositeTables();
    CompositeOutputRun run{chain,
                           record,
                           fw.switches,
                           processingSpec->frameLength,
                           processingSpec->fftOrder,
                           decimatedSpec->frameLength,
                           params.compositeFactor,
                           compositeProcessingSpec->fftOrder,
                           compositeProcessingSpec->frameLength,
                           compositeSpec->frameLength,
                           std::clamp(params.channels, 1, 2),
                           analysisRatioOf(*compositeSpec),
                           {compositeOutput1, kIoBlockStride},
                           {compositeOutput2, kIoBlockStride}};

    const bool usable = run.c > 0 && run.c <= kProcessingBlockStride && run.lp > 0 &&
                        run.lp <= StereoEncoder::kMaxFrame && run.l > 0 && run.l < kIoBlockStride &&
                        run.ratio != nullptr;
    compositeMeterBuilt = false;
    compositeMultiplex = false;
    if (fw.outputChecks.frame.report(!usable,
                                     "Composite output: frame beyond the output buffers, stage skipped")) {
        const int32_t count = std::clamp(run.l, 0, kIoBlockStride);
        for (int32_t k = 0; k < 2; ++k) {
            silence(run.out1.at(k), count);
            silence(run.out2.at(k), count);
        }
        compositeActive = false;
        chain->postProgress(lane, kProgressOutputDone, 0);
        return;
    }

    setUpCompositeOutputs(run);
    applyCompositeGain(run);
    // Up to the composite order.
    if ((run.mpx && (run.b != run.c || run.l != run.c)) || (!run.mpx && run.b == run.c && run.l != run.c))
        raiseToCompositeOrder(run);
    if (run.encoded) encodeMultiplex(run);
    compositeEmphasis(run);
    finalWeighting(run);
    chain->postProgress(lane, kProgressOutputDone, 0);
}

void ProcessingThread::setUpCompositeOutputs(CompositeOutputRun& run)
{
    FrameWork& fw = *framework;
    const FrameSwitches& sw = run.sw;
    run.filter1 = fw.outputEmphasis[0];
    run.filter2 = fw.outputEmphasis[1];
    if (run.filter1) run.filter1->setTimeConstantUs(sw.emphasisTimeConstantUs[0]);
    if (run.filter2) run.filter2->setTimeConstantUs(sw.emphasisTimeConstantUs[1]);
    run.emphasis = sw.emphasis && (run.filter1 || run.filter2);
    // The emphasised output (compositeOutput2, output ring 1) reaches only
    // the displays' viewers: without them the filters' passes and what
    // follows them on that output are left out (the copy into the source
    // and the channel-order toggle stay as they are).
    run.emphasisRead = fw.displayReaders == DisplayReaders::Viewers;
    run.shaper = fw.spectrumShaper;
    if (SpectrumShaper* const shaper = run.shaper) {
        SpectrumShaper::TestSignalState& test = shaper->testSignal();
        test.pulseLevelA = sw.pulseLevelA;
        test.pulseLevelB = sw.pulseLevelB;
        test.testGain = sw.testGain;
        test.testGainOn = sw.testGainOn;
        test.programmeShare = sw.programmeShare;
    }
    run.shaped = run.c == run.b && sw.calibration && run.shaper;
    compositeActive = run.emphasis || run.shaped;
    run.encoder = run.record ? run.record->laneEncoder.get() : nullptr;
    run.settings = fw.settings;
    const ProcessorSettings* settings = run.settings;
    const bool multiplexPossible = settings && settings->fm.enabled && sw.compositeFlag;
    run.mpx = multiplexPossible && (settings->fm.stereoEncoder || settings->fm.rdsEncoder);
    run.encoded = run.mpx && run.f == 4 && run.encoder;
    // The FM multiplex: encoded, or the programme alone without the stereo
    // and RDS encoders.
    compositeMultiplex = run.encoded || (multiplexPossible && !run.mpx);

    run.source = Planar{chainBlock, kProcessingBlockStride};
    run.toggle = 0;
    // The programme's multiplex for the BS.412 meter, which is fed only
    // while BS.412 is on.
    run.meter = run.encoded && run.record->snapshot.bs412On ? compositeMeter : nullptr;
}

void ProcessingThread::applyCompositeGain(CompositeOutputRun& run)
{
    FrameWork& fw = *framework;
    const float g = fw.outputChecks.compositeGain.clamp(run.sw.compositeGain, 0.0f, kMaxCompositeGain, 1.0f,
                                                        "composite gain");
    if (g != 1.0f) {
        for (int32_t k = 0; k < 2; ++k) {
            const float* x = chainBlock + k * kProcessingBlockStride;
            float* y = run.out1.at(k);
            for (int32_t i = 0; i < run.c; ++i) y[i] = x[i] * g;
        }
        run.source = run.out1;
        // The composite clipper's L-R asymmetry row goes out with the
        // programme at its gain.
        if (StereoEncoder* const e = run.encoder; e && e->asymmetryKept()) {
            float* q = e->asymmetryRow();
            for (int32_t i = 0; i < 4 * run.c && i < StereoEncoder::kMaxFrame; ++i) q[i] *= g;
        }
    }
}

void ProcessingThread::raiseToCompositeOrder(CompositeOutputRun& run)
{
    if (FftProcessor* fft = compositeConverter->fftProcessor()) {
        for (int32_t k = 0; k < run.ch; ++k)
            fft->analyzeBlock(workMemory, run.source.at(k), run.n, run.out1.at(k), run.m);
    }
    run.source = run.out1;
    run.toggle = 1;
}

void ProcessingThread::encodeMultiplex(CompositeOutputRun& run)
{
    // The multiplex signal, with the calibration signals around it.
    FrameWork& fw = *framework;
    const Planar& out1 = run.out1;
    const int32_t ch = run.ch;
    const int32_t c = run.c;
    SpectrumShaper* const shaper = run.shaper;
    StereoEncoder* const encoder = run.encoder;
    float* right = out1.at(ch >= 2 ? 1 : 0);
    TestSignalFrame frame;
    frame.channels[0] = out1.at(0);
    frame.channels[1] = ch >= 2 ? out1.at(1) : nullptr;
    frame.channelCount = ch;
    frame.length = run.lp;
    frame.overlap = compositeProcessingSpec->overlap;
    frame.window = synthesisWindowOf(*compositeProcessingSpec);
    frame.rate = compositeProcessingSpec->sampleRate;
    if (shaper && shaper->settings().calibrationMode != 0)
        writeCalibrationTone(*shaper, frame, processingSpec->sampleRate);
    encoder->processOutput(4 * c, 4 * processingSpec->tailOverlap, processingSpec->overlapsHalf,
                           analysisRatioOf(*compositeProcessingSpec));
    const float share = audioShareOf(run.record->snapshot, *run.chain);
    if (MpxCodecFeed* feed = fw.codecFeed.load(std::memory_order_acquire))
        feedCodec(*feed, *encoder, out1.at(0), right, run.lp, *compositeProcessingSpec, c, run.settings,
                  share);
    encoder->setAudioShare(share);
    encoder->encode(FramePart::WholeBlock, out1.at(0), right, c, 0, nullptr, run.meter);
    encoder->setAudioShare(1.0f);
    if (shaper && shaper->settings().testSignalOn) {
        const float hz = fw.outputChecks.testFrequency.clamp(shaper->settings().testFrequency,
                                                             kMinTestFrequencyHz, kMaxTestFrequencyHz, 30.0f,
                                                             "test frequency (Hz)");
        writeTestSignal(*shaper, frame, hz);
    }
}

void ProcessingThread::compositeEmphasis(CompositeOutputRun& run)
{
    // Emphasis and the length of the composite frame.
    const Planar& out1 = run.out1;
    const Planar& out2 = run.out2;
    const int32_t ch = run.ch;
    const int32_t l = run.l;
    if (run.b != run.c) {
        if (run.encoded) {
            bool emphasised = false;
            if (run.emphasis) {
                OutputEmphasisFilter::filterSubBlocks(
                    *compositeConverter, ch, &run.toggle, true, *processingSpec, *compositeProcessingSpec,
                    chainBlock, out1.base, out2.base, run.filter1, run.filter2, run.emphasisRead);
                emphasised = run.emphasisRead;
            }
            compositeConverter->resampleChannel(out1.at(0), run.m, out1.at(0), l);
            if (run.meter) compositeConverter->resampleChannel(run.meter, run.m, run.meter, l);
            if (emphasised) compositeConverter->resampleChannel(out2.at(0), run.m, out2.at(0), l);
        } else {
            for (int32_t k = 0; k < ch; ++k)
                compositeConverter->resampleChannel(run.mpx ? out1.at(k) : run.source.at(k),
                                                    run.mpx ? run.m : run.n, out1.at(k), l);
            run.source = out1;
            // No emphasis pass runs here: the emphasised output is silent
            // rather than an earlier block's.
            if (run.emphasis) {
                for (int32_t k = 0; k < ch; ++k) silence(out2.at(k), l);
            }
        }
    } else if (run.emphasis) {
        const bool inPlace = run.source.base == out1.base;
        OutputEmphasisFilter::filterSubBlocks(*compositeConverter, ch, &run.toggle, inPlace, *processingSpec,
                                              *compositeProcessingSpec, chainBlock, out1.base, out2.base,
                                              run.filter1, run.filter2, run.emphasisRead);
        run.source = out1;
    }
}

void ProcessingThread::finalWeighting(CompositeOutputRun& run)
{
    // Final weighting: the transform pairs' gain L / C (halved for the
    // encoded signal) and the composite frame's analysis ratio. In the
    // encoded case channel 1 keeps the second audio channel when it has the
    // composite frame's length, else it is silent.
    const Planar& out1 = run.out1;
    const Planar& out2 = run.out2;
    const Planar& source = run.source;
    const int32_t l = run.l;
    const float* const ratio = run.ratio;
    float* const meter = run.meter;
    const bool encoded = run.encoded;
    const float s = static_cast<float>(l) / static_cast<float>(run.c * (encoded ? 2 : 1));
    int32_t order[2] = {0, 1};
    int32_t count = run.ch;
    if (encoded && run.ch >= 2 && run.b != run.c) {
        silence(out1.at(1), l);
        count = 1;
    }
    if (run.toggle && count == 2) std::swap(order[0], order[1]);
    // The shaper's transform: the composite processing frame's order at the
    // composite frame's rate.
    BlockInfo shaperInfo = *compositeProcessingSpec;
    shaperInfo.fftOrder = run.m;
    shaperInfo.sampleRate = compositeSpec->sampleRate;
    BlockContext shaping;
    shaping.channels = 1;
    shaping.info = &shaperInfo;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t channel = order[k];
        float* y2 = out2.at(channel);
        if (run.shaped) {
            shaping.block = source.at(channel);
            shaping.output = y2;
            run.shaper->process(shaping);
        }
        if (run.shaped || (run.emphasis && run.emphasisRead)) {
            for (int32_t i = 0; i < l; ++i) y2[i] *= s * ratio[i];
        }
        const float* x = source.at(channel);
        float* y1 = out1.at(channel);
        for (int32_t i = 0; i < l; ++i) y1[i] = x[i] * s * ratio[i];
        if (meter && channel == 0 && x == out1.at(0)) {
            for (int32_t i = 0; i < l; ++i) meter[i] = meter[i] * s * ratio[i];
            compositeMeterBuilt = true;
        }
    }
    // The FM output without the stereo and RDS encoders sends the mono sum:
    // the multiplex is (L + R) / 2 on both channels, never one channel alone.
    if (compositeMultiplex && !encoded && count == 2) {
        float* left = out1.at(0);
        float* right = out1.at(1);
        for (int32_t i = 0; i < l; ++i) left[i] = right[i] = 0.5f * (left[i] + right[i]);
    }
}

}  // namespace velorin
