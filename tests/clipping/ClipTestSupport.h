// Helpers of the clipper tests: a clipper with everything a lane gives it
// (scratch pool, work memory, block context and record), run over a long
// signal block by block the way the frame path runs it (blocks windowed by
// a power-complementary window at half overlap, outputs added), and the
// programme material of tests/data.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "clipping/AdvancedClipper.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/ScratchPool.h"
#include "dsp/BlockContract.h"
#include "dsp/FftWorkMemory.h"
#include "support/TestSupport.h"

namespace velorin {

// The tests' reach into the clip stage's and the spectral core's state.
template <>
struct ModuleStateAccess<ClipperCore> {
    static auto& params(ClipperCore& m) { return m.params_; }
    static auto& bandScratch(ClipperCore& m) { return m.bandScratch_; }
    static auto& stageEnvelope(ClipperCore& m) { return m.stageEnvelope_; }
    static auto& ceilingBlock(ClipperCore& m) { return m.ceilingBlock_; }
    static const auto& tapContext(const ClipperCore& m) { return m.tapContext_; }
    static const auto& stageEnvelope(const ClipperCore& m) { return m.stageEnvelope_; }
    static const auto& ceilingShort(const ClipperCore& m) { return m.ceilingShort_; }
    static const auto& ceilingMedium(const ClipperCore& m) { return m.ceilingMedium_; }
    static const auto& shortRowsReady(const ClipperCore& m) { return m.shortRowsReady_; }
    static const auto& mediumRowsReady(const ClipperCore& m) { return m.mediumRowsReady_; }
    static float* altSignal(const ClipperCore& m) { return m.altSignal(); }
};
using CoreState = ModuleStateAccess<ClipperCore>;

template <>
struct ModuleStateAccess<ClipStage> {
    static const auto& passCount(const ClipStage& m) { return m.passCount; }
    static const auto& secondaryPassCount(const ClipStage& m) { return m.secondaryPassCount; }
    static const auto& shortFadeLength(const ClipStage& m) { return m.shortFadeLength; }
    static const auto& mediumFadeLength(const ClipStage& m) { return m.mediumFadeLength; }
    static const auto& outputLevelRatio(const ClipStage& m) { return m.outputLevelRatio; }
    static auto& workBand(ClipStage& m) { return m.workBand; }
    static auto& secondBand(ClipStage& m) { return m.secondBand; }
    static auto& thirdBand(ClipStage& m) { return m.thirdBand; }
    static auto& sumScratch(ClipStage& m) { return m.sumScratch; }
    static auto& windowLevelA(ClipStage& m) { return m.windowLevelA; }
    static auto& windowLevelB(ClipStage& m) { return m.windowLevelB; }
    static auto& binPeakInput(ClipStage& m) { return m.binPeakInput; }
    static constexpr int32_t kOctaveRampFloats = ClipStage::kOctaveRampFloats;
    static void octaveSpread(const ClipStage& m, float* row, int32_t size, int32_t top)
    {
        m.octaveSpread(row, size, top);
    }
    static void octaveRamp(const ClipStage& m, int32_t size, int32_t top, float* ramp)
    {
        m.octaveRamp(size, top, ramp);
    }
    static void octaveSpreadWith(const ClipStage& m, float* row, int32_t top, const float* ramp)
    {
        m.octaveSpread(row, top, ramp);
    }
    static auto& binPeakReduction(ClipStage& m) { return m.binPeakReduction; }
    static auto& frameWindow(ClipStage& m) { return m.frameWindow; }
    static auto& lowSegment(ClipStage& m) { return m.lowSegment; }
    static auto& midSegment(ClipStage& m) { return m.midSegment; }
    static const auto& blockMagnitude(const ClipStage& m) { return m.blockMagnitude; }
    static const auto& tonalRatio(const ClipStage& m) { return m.tonalRatio; }
    static const auto& curveGainBlock(const ClipStage& m) { return m.curveGainBlock; }
    static const float* curveValues(const ClipStage& m) { return m.curveValues; }
};
using StageState = ModuleStateAccess<ClipStage>;

template <>
struct ModuleStateAccess<AdvancedClipper> {
    // The equaliser curve (gain - 1 per bin) the stages read; kept until
    // the equaliser, the rate or the block size changes.
    static auto& eqCurve(AdvancedClipper& m) { return m.eqCurve; }
    // processStft's first pass taking a frame's spectrum from the reference
    // frame's transform where their samples are the same (cleared: every
    // frame transformed).
    static auto& stftSharesEqualFrames(AdvancedClipper& m) { return m.stftSharesEqualFrames; }
};
using LaneClipperState = ModuleStateAccess<AdvancedClipper>;

}  // namespace velorin

namespace velorin::cliptest {

// The STFT reference limit of a spectral-only clipper through its process
// call: signal and reference channel-planar, order the block's.
inline void limitStft(AdvancedClipper& clipper, const FftWorkMemory& work, int32_t order, float* frame,
                      float* signal, float b, float c, float d, float* reference, bool exactCeilings,
                      bool harmonicSpread, int32_t channels, bool smallBlockRoundTrip)
{
    BlockInfo info;
    info.fftOrder = order;
    clipper.setReferenceLimit({reference, b, c, d, exactCeilings, harmonicSpread, smallBlockRoundTrip});
    clipper.process(withScratch(blockOf(signal, channels, info, &work), frame));
}

constexpr int32_t kStride = AdvancedClipper::kStride;
constexpr float kFullScale = 32768.0f;

// The processor's vector switch set for a scope (the four-lane soft-clip
// loops and kernels, as the program runs them; the tests' process starts
// with it clear) and put back afterwards.
class SseSwitch {
public:
    explicit SseSwitch(bool on) : saved(useSse.load()) { useSse.store(on); }
    ~SseSwitch() { useSse.store(saved); }
    SseSwitch(const SseSwitch&) = delete;
    SseSwitch& operator=(const SseSwitch&) = delete;

private:
    bool saved;
};

// A stereo signal, one vector per channel, at the internal scale of +-32768.
// The reserved name is the loop variable of the copy constructor clang
// writes for the array member:
// NOLINTNEXTLINE(bugprone-reserved-identifier)
struct Stereo {
    std::vector<float> channel[2];
    size_t size() const { return channel[0].size(); }
};

// The samples of a 16-bit stereo WAV file (empty when it can't be read).
inline Stereo readWav16(const std::string& path)
{
    Stereo s;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const size_t frames = std::min<size_t>(size, bytes.size() - at - 8) / 4;
            for (int c = 0; c < 2; ++c) s.channel[c].resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                for (int c = 0; c < 2; ++c) {
                    int16_t v = 0;
                    std::memcpy(&v, &bytes[at + 8 + 4 * i + 2 * c], 2);
                    s.channel[c][i] = static_cast<float>(v);
                }
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return s;
}

inline Stereo music(const char* name, float gainDb = 0.0f, size_t frames = 0)
{
    Stereo s = readWav16(std::string(VELORIN_TEST_DATA) + "/" + name);
    const float g = std::pow(10.0f, gainDb / 20.0f);
    for (auto& ch : s.channel) {
        if (frames && ch.size() > frames) ch.resize(frames);
        for (float& v : ch) v *= g;
    }
    return s;
}

inline Stereo sine(size_t frames, float hz, float dbfs, float rate = 44100.0f)
{
    Stereo s;
    const float a = kFullScale * std::pow(10.0f, dbfs / 20.0f);
    for (auto& ch : s.channel) {
        ch.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            ch[i] = a * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    }
    return s;
}

// A clipper with the lane around it.
class ClipperRig {
public:
    explicit ClipperRig(int32_t order = 12, bool withSharedBuffers = false, float rate = 44100.0f)
        : order_(order)
        , n_(1 << order)
    {
        ensureFftSpecs();
        settings.setDefaults();
        pool = ScratchPool::create();
        for (FftWorkMemory& w : work) w.allocate(false);
        clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &settings, 42, false, false, nullptr, -1);
        window.resize(n_);
        for (int32_t i = 0; i < n_; ++i) {
            const double s = std::sin(M_PI * (i + 0.5) / n_);
            window[i] = static_cast<float>(s * s);
        }
        tables.synthesisWindow = window.data();
        info.frameLength = n_;
        info.overlap = n_ / 2;
        info.hop = n_ / 2;
        info.fftOrder = order;
        info.sampleRate = rate;
        info.tables = &tables;
        info.scratchPool = pool;
        in.assign(2 * kStride + 64, 0.0f);
        out.assign(2 * kStride + 64, 0.0f);
        (void)withSharedBuffers;
    }
    ~ClipperRig()
    {
        clipper.reset();
        for (FftWorkMemory& w : work) w.release();
        ScratchPool::destroy(pool);
    }
    ClipperRig(const ClipperRig&) = delete;
    ClipperRig& operator=(const ClipperRig&) = delete;

    // The options of a plain block: every value at its default.
    ClipperOptions call() const { return ClipperOptions{}; }

    // The block context of in -> out.
    BlockContext context()
    {
        BlockContext c = blockOf(in.data(), channels, info, &work[0], nullptr, out.data());
        c.length = n_;
        c.secondWork = &work[1];
        return c;
    }

    // One block: in -> out through the clipper.
    void runBlock(const ClipperOptions& o)
    {
        pool->reset();
        clipper->setOptions(o);
        clipper->process(context());
    }

    // The whole signal through the clipper in windowed blocks at half
    // overlap; the outputs are added. The output lags nothing: block k covers
    // samples k * n/2 .. k * n/2 + n - 1 of both.
    Stereo run(const Stereo& x, const ClipperOptions& base)
    {
        const size_t total = x.size();
        const int32_t hop = n_ / 2;
        Stereo y;
        for (auto& ch : y.channel) ch.assign(total + n_, 0.0f);
        for (size_t start = 0; start + n_ <= total + n_ - hop; start += hop) {
            for (int c = 0; c < 2; ++c) {
                for (int32_t i = 0; i < n_; ++i) {
                    const size_t at = start + i;
                    const float v = at < total ? x.channel[c][at] : 0.0f;
                    in[c * kStride + i] = v * window[i];
                }
            }
            runBlock(base);
            for (int c = 0; c < 2; ++c)
                for (int32_t i = 0; i < n_; ++i) y.channel[c][start + i] += out[c * kStride + i];
        }
        for (auto& ch : y.channel) ch.resize(total);
        return y;
    }

    int32_t blockSize() const { return n_; }

    ClipperSettings settings;
    ScratchPool* pool = nullptr;
    FftWorkMemory work[2];
    AlignedPtr<AdvancedClipper> clipper;
    std::vector<float> window;
    AnalysisTables tables;
    BlockInfo info;
    int32_t channels = 2;
    std::vector<float> in;
    std::vector<float> out;

private:
    int32_t order_;
    int32_t n_;
};

// Peak and RMS of a signal (both channels), skipping `edge` samples at each end.
struct Levels {
    float peak = 0.0f;
    double rms = 0.0;
};

inline Levels levelsOf(const Stereo& s, size_t edge = 0)
{
    Levels l;
    double sum = 0.0;
    size_t count = 0;
    for (const auto& ch : s.channel) {
        for (size_t i = edge; i + edge < ch.size(); ++i) {
            l.peak = std::max(l.peak, std::fabs(ch[i]));
            sum += static_cast<double>(ch[i]) * ch[i];
            ++count;
        }
    }
    l.rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    return l;
}

}  // namespace velorin::cliptest
