// The settings of the AGC, the bass AGC, the RMS-style AGC, the wideband
// compressor, the ES limiters, the final limiter, the hard limiter and the
// FM hiss remover at values far outside their ranges (0, -1, 1e30, NaN,
// +-infinity, integer extremes) for 50 blocks of music through the chain: nothing crashes, the
// output stays finite, and within 2 seconds of the factory values the
// output is a normal programme again. The suite runs every field at once
// per value; VELORIN_SWEEP_FULL=1 sweeps field by field (about two minutes;
// under the sanitizers: VELORIN_SWEEP_FULL=1 scripts/sanitize.sh -R SettingsSweep).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StageTestSupport.h"
#include "dsp/AnalysisTables.h"
#include "dynamics/AgcEngineSettings.h"
#include "modules/stages/Agc.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

using stagetest::ChainHarness;
using stagetest::kStride;

constexpr int32_t kLength = 4096;
constexpr int32_t kOverlap = 2048;
constexpr int32_t kBadBlocks = 50;
constexpr int32_t kRecoveryBlocks = 43;  // 2 s of hops at 44.1 kHz

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const std::vector<float> kFloatValues = {0.0f, -1.0f, 1e30f, kNan, kInf, -kInf};
const std::vector<int32_t> kIntValues = {0, -1, INT_MAX, INT_MIN};
const std::vector<uint8_t> kByteValues = {0, 1, 255};

// One setting: its name and how a value index (into the lists above) is
// written; count: how many values it takes.
struct Field {
    std::string name;
    int count;
    std::function<void(ProcessorSettings&, int)> set;
};

template <class Block>
Field floatField(std::string name, Block ProcessorSettings::*block, float Block::*field)
{
    return {name, static_cast<int>(kFloatValues.size()),
            [=](ProcessorSettings& s, int v) { (s.*block).*field = kFloatValues[v]; }};
}

// A float field of a block's table, written through its row.
template <class Block, class Row>
Field rowField(std::string name, Block ProcessorSettings::*block, const FieldRow<Row>& row)
{
    return {name, static_cast<int>(kFloatValues.size()),
            [=](ProcessorSettings& s, int v) { row.assign(s.*block, kFloatValues[v]); }};
}

template <class Block>
Field intField(std::string name, Block ProcessorSettings::*block, int32_t Block::*field)
{
    return {name, static_cast<int>(kIntValues.size()),
            [=](ProcessorSettings& s, int v) { (s.*block).*field = kIntValues[v]; }};
}

template <class Block>
Field byteField(std::string name, Block ProcessorSettings::*block, uint8_t Block::*field)
{
    return {name, static_cast<int>(kByteValues.size()),
            [=](ProcessorSettings& s, int v) { (s.*block).*field = kByteValues[v]; }};
}

Field engineFloat(std::string name, float AgcEngineSubSettings::*field)
{
    return {name, static_cast<int>(kFloatValues.size()),
            [=](ProcessorSettings& s, int v) { s.agc.engine->*field = kFloatValues[v]; }};
}

Field engineByte(std::string name, uint8_t AgcEngineSubSettings::*field)
{
    return {name, static_cast<int>(kByteValues.size()),
            [=](ProcessorSettings& s, int v) { s.agc.engine->*field = kByteValues[v]; }};
}

std::vector<Field> fields()
{
    using PS = ProcessorSettings;
    std::vector<Field> f;
    int i = 0;
    for (const FieldRow<AgcSettings>& row : kAgcFloatRows)
        f.push_back(rowField("agc float " + std::to_string(i++), &PS::agc, row));
    for (auto [name, member] : {std::pair{"agc bandCount", &AgcSettings::bandCount},
                                std::pair{"agc frameLength", &AgcSettings::frameLength}})
        f.push_back(intField(name, &PS::agc, member));
    for (auto [name, member] : {std::pair{"agc separateBass", &AgcSettings::separateBass},
                                std::pair{"agc separateHigh", &AgcSettings::separateHigh},
                                std::pair{"agc bs412Prepare", &AgcSettings::bs412Prepare},
                                std::pair{"agc stereoLink", &AgcSettings::stereoLink},
                                std::pair{"agc gateFollows", &AgcSettings::gateFollowsBlockFactor},
                                std::pair{"agc releaseToTarget", &AgcSettings::releaseToTarget},
                                std::pair{"agc matrix", &AgcSettings::matrix},
                                std::pair{"agc channelMixMax", &AgcSettings::channelMixMax},
                                std::pair{"agc reciprocalKnee", &AgcSettings::reciprocalKnee},
                                std::pair{"agc separateDiff", &AgcSettings::separateDiff}})
        f.push_back(byteField(name, &PS::agc, member));
    for (auto [name, member] : {std::pair{"target", &AgcEngineSubSettings::threshold},
                                std::pair{"ratio", &AgcEngineSubSettings::ratio},
                                std::pair{"drive", &AgcEngineSubSettings::levelScale},
                                std::pair{"tolerance", &AgcEngineSubSettings::window}})
        f.push_back(engineFloat(name, member));
    for (auto [name, member] : {std::pair{"head", &AgcEngineSubSettings::bs1770Head},
                                std::pair{"bass", &AgcEngineSubSettings::bs1770Bass},
                                std::pair{"eq", &AgcEngineSubSettings::sidechainEqOn}})
        f.push_back(engineByte(name, member));
    i = 0;
    for (const FieldRow<BassAgcSettings>& row : kBassAgcFloatRows)
        f.push_back(rowField("bass AGC float " + std::to_string(i++), &PS::bassAgc, row));
    i = 0;
    for (const FieldRow<StftLimiterModuleSettings>& row : kStftLimiterModuleFloatRows)
        f.push_back(rowField("RMS-style float " + std::to_string(i++), &PS::stftLimiter, row));
    i = 0;
    for (const FieldRow<WidebandCompressorSettings>& row : kWidebandCompressorFloatRows)
        f.push_back(rowField("wideband float " + std::to_string(i++), &PS::widebandCompressor, row));
    f.push_back(
        intField("wideband threshold", &PS::widebandCompressor, &WidebandCompressorSettings::threshold));
    f.push_back(floatField("limiter stage level", &PS::limiterStage, &LimiterStageSettings::level));
    f.push_back(floatField("blend knee", &PS::preemphasisLimiter, &PreemphasisLimiterSettings::blendKnee));
    i = 0;
    for (const FieldRow<FinalLimiterSettings>& row : kFinalLimiterFloatRows)
        f.push_back(rowField("final float " + std::to_string(i++), &PS::finalLimiter, row));
    for (auto [name, member] : {std::pair{"final preLimit", &FinalLimiterSettings::preLimit},
                                std::pair{"final limiterMode", &FinalLimiterSettings::limiterMode},
                                std::pair{"final difference", &FinalLimiterSettings::difference},
                                std::pair{"final active", &FinalLimiterSettings::active}})
        f.push_back(byteField(name, &PS::finalLimiter, member));
    f.push_back(floatField("hard limit time", &PS::hardLimit, &HardLimitSettings::limitTime));
    i = 0;
    for (const FieldRow<FmHissRemoverSettings>& row : kFmHissRemoverFloatRows)
        f.push_back(rowField("FM hiss float " + std::to_string(i++), &PS::fmHissRemover, row));
    return f;
}

// Every stage of these modules switched on, in one of two forms: the AGC in
// three bands with its separate stage, the bass AGC, the old compressor and
// the limiter stage; or the RMS-style AGC and the pre-emphasis limiter.
void factory(ChainHarness& h, int form)
{
    ProcessorSettings& s = *h.settings;
    s.setDefaults();
    ChainControl& c = h.controls();
    c.runAgc = 1;
    c.runAgcAlt = 1;
    c.runBassAgc = 1;
    c.runWidebandCompressor = 1;
    c.widebandAgcStyle = static_cast<uint8_t>(form);
    c.runPreemphasisLimiting = 1;
    c.runFmHissRemover = 1;
    h.chain->snapshot.fmPreemphasisActive = static_cast<uint8_t>(form);
    h.stage().runHardLimit = 1;
    s.agc.bandCount = 3;
    s.agc.separateBass = s.agc.separateHigh = 1;
    s.agc.engine->threshold = 8192.0f;
    s.agc.engine->levelScale = 4.0f;
    s.limiterStage.level = 20000.0f;
    s.finalLimiter.enabled = 1;
    s.finalLimiter.preLimit = 1;
}

struct Sweep {
    Sweep()
    {
        h.setGeometry(kLength, kOverlap, 12, 2);
        h.info.sampleRate = 44100.0f;
        tables = AnalysisTables::create(kLength);
        h.info.tables = tables;
        AnalysisTables::rebuild(tables, h.info, 0);
        music = musicFrames();
    }
    ~Sweep() { AnalysisTables::destroy(tables); }

    // The next block of the looped music at -6 dBFS, times the analysis window.
    std::vector<float> block()
    {
        std::vector<float> b(2 * kStride, 0.0f);
        const size_t frames = music.size() / 2;
        for (int32_t k = 0; k < kLength; ++k) {
            const size_t t = (position + static_cast<size_t>(k)) % frames;
            for (int c = 0; c < 2; ++c)
                b[c * kStride + k] = 0.5f * music[2 * t + c] * tables->synthesisWindow[k];
        }
        position += kLength - kOverlap;
        return b;
    }

    // Blocks through the chain; false (with a failure) at a sample that is
    // not finite. rms: the last block's output and input level.
    bool run(int32_t blocks, const std::string& what, double* outRms = nullptr, double* inRms = nullptr)
    {
        for (int32_t n = 0; n < blocks; ++n) {
            std::vector<float> b = block();
            const std::vector<float> in = b;
            h.runBlock(b.data());
            double so = 0.0, si = 0.0;
            for (int c = 0; c < 2; ++c) {
                for (int32_t k = 0; k < kLength; ++k) {
                    const float v = b[c * kStride + k];
                    if (!std::isfinite(v)) {
                        ADD_FAILURE() << what << ": block " << n << " sample " << k << " is " << v;
                        return false;
                    }
                    so += static_cast<double>(v) * v;
                    si += static_cast<double>(in[c * kStride + k]) * in[c * kStride + k];
                }
            }
            if (outRms) *outRms = std::sqrt(so / (2 * kLength));
            if (inRms) *inRms = std::sqrt(si / (2 * kLength));
        }
        return true;
    }

    // Bad values, then the factory values: finite throughout, and 2 s later
    // a programme within 20 dB of its input and no louder than full scale.
    void trial(int form, const std::string& what, const std::function<void(ProcessorSettings&)>& bad)
    {
        factory(h, form);
        bad(*h.settings);
        if (!run(kBadBlocks, what)) return;
        factory(h, form);
        double out = 0.0, in = 0.0;
        if (!run(kRecoveryBlocks, what + ", back at the factory values", &out, &in)) return;
        EXPECT_GT(out, in * 0.1) << what;
        EXPECT_LT(out, 32768.0) << what;
    }

    ChainHarness h;
    AnalysisTables* tables = nullptr;
    std::vector<float> music;
    size_t position = 0;
};

}  // namespace

TEST(SettingsSweep, EveryFieldOutOfRange)
{
    Sweep sweep;
    ASSERT_FALSE(sweep.music.empty());
    const std::vector<Field> all = fields();
    const char* full = std::getenv("VELORIN_SWEEP_FULL");
    for (int form : {0, 1}) {
        if (full && std::string(full) == "1") {
            for (const Field& f : all)
                for (int v = 0; v < f.count; ++v)
                    sweep.trial(form, f.name + " value " + std::to_string(v),
                                [&](ProcessorSettings& s) { f.set(s, v); });
            continue;
        }
        // Every field at once, value by value.
        for (int v = 0; v < 6; ++v) {
            sweep.trial(form, "form " + std::to_string(form) + " value " + std::to_string(v),
                        [&](ProcessorSettings& s) {
                            for (const Field& f : all) f.set(s, v % f.count);
                        });
        }
    }
}

}  // namespace velorin
