#include "modules/stereo/StereoReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ScratchPool.h"
#include "dsp/BlockFraming.h"
#include "dsp/SettingsFieldRows.h"

namespace velorin {

namespace {

constexpr float kNoBound = 1000000.0f;
constexpr float kDoneBound = 1000001.0f;
constexpr float kSecondsPerMetre = 0.002915452f;  // 1 / 343

// Index range of one axis: -(n + 1) .. n + 1, or 0 alone.
struct AxisRange {
    int32_t low = 0;
    int32_t high = 0;
    int32_t chunks() const { return (high - low) / StereoReverb::kChunkEdge + 1; }
};

// Distance along one axis from the source to the image of the microphone
// with index i.
inline float axisDistance(int32_t i, float size, float microphone, float source)
{
    return static_cast<float>(i) * size + ((i & 1) ? size - microphone : microphone) - source;
}

// The nearest |distance| along the axis over indices first .. last.
float nearest(int32_t first, int32_t last, float size, float microphone, float source)
{
    float best = kNoBound;
    for (int32_t i = first; i <= last; ++i)
        best = std::min(best, std::fabs(axisDistance(i, size, microphone, source)));
    return best;
}

}  // namespace

StereoReverb::StereoReverb(StereoReverbSettings* block, EqualizerSettings* eqBlock, uint8_t eqFlag)
    : settings(block)
    , equalizerSettings(eqBlock)
    , equalizerFlag(eqFlag)
{
    setFftOrder(12);
    StereoReverb::reset();
}

bool StereoReverb::prepare(const BlockSpec& spec)
{
    if (!core) {
        core = makeAligned<StereoReverbCore>();
        if (core) core->prepare(spec);
    }
    if (!equalizer) equalizer = makeAligned<FftEqualizer>(equalizerSettings, equalizerFlag, 2);
    if (!response)
        response = static_cast<float*>(
            allocAligned64Zeroed(kResponseLength * static_cast<int32_t>(sizeof(float))));
    if (!chunks)
        chunks = static_cast<Chunk*>(allocAligned64Zeroed(kMaxChunks * static_cast<int32_t>(sizeof(Chunk))));
    return ready();
}

StereoReverb::~StereoReverb()
{
    freeAligned(response);
    freeAligned(chunks);
}

void StereoReverb::reset()
{
    DspModule::reset();
    busy = 0;
    skipped = 0;
}

uint32_t StereoReverb::random16()
{
    randomState = randomState * 1103515245u + 12345u;
    return (randomState >> 16) & 0xFFFFu;
}

StereoReverb::Inputs StereoReverb::readInputs(float rate) const
{
    const StereoReverbSettings& s = blockSettings;
    Inputs in;
    in.rate = rate;
    in.marker = kModelMarker;
    in.microphoneDistance = s.microphoneDistance;
    in.type = s.type == 1 ? 1 : 0;
    for (int32_t a = 0; a < 3; ++a) {
        in.size[a] = s.size[a];
        in.source[a] = s.source[a];
        in.microphone[a] = s.microphone[a];
    }
    in.reflectiveness = s.reflectiveness;
    in.roughness = s.roughness;
    return in;
}

void StereoReverb::startModel(const Inputs& in)
{
    cached = in;
    ++modelsStarted;
    const bool plate = in.type == 1;
    for (int32_t a = 0; a < 3; ++a) {
        sourcePosition[a] = in.size[a] * in.source[a];
        microphonePosition[a] = in.size[a] * in.microphone[a];
    }
    std::memset(response, 0, sizeof(float) * kResponseLength);
    if (plate) {
        distanceNorm = 2.0f * in.microphoneDistance / (1.0f / in.size[0] + 1.0f / in.size[1]);
        gainNorm = distanceNorm;
    } else {
        distanceNorm = 3.0f * in.microphoneDistance /
                       (1.0f / in.size[0] + 1.0f / in.size[1] + 1.0f / in.size[2]);
        gainNorm = distanceNorm * distanceNorm;
    }
    AxisRange axes[3];
    for (int32_t a = 0; a < 3; ++a) {
        imageBound[a] = std::min(static_cast<int32_t>(343.0f / in.size[a]), kMaxImageIndex);
        if (a < 2 || !plate) axes[a] = {-(imageBound[a] + 1), imageBound[a] + 1};
    }
    if (plate) imageBound[2] = 0;
    const int32_t orders = (imageBound[0] + 1) + (imageBound[1] + 1) + (plate ? 0 : imageBound[2] + 1);
    reflection[0] = 1.0f;
    for (int32_t n = 1; n <= orders; ++n) reflection[n] = reflection[n - 1] * in.reflectiveness;

    // Chunks of 48 x 48 x 48 indices, Z outermost, each with the nearest
    // distance its image sources can have.
    float nearestOf[3][22];
    for (int32_t a = 0; a < 3; ++a)
        for (int32_t c = 0; c < axes[a].chunks(); ++c) {
            const int32_t first = axes[a].low + c * kChunkEdge;
            const int32_t last = std::min(first + kChunkEdge - 1, axes[a].high);
            nearestOf[a][c] = nearest(first, last, in.size[a], microphonePosition[a], sourcePosition[a]);
        }
    chunkCount = 0;
    for (int32_t cz = 0; cz < axes[2].chunks(); ++cz)
        for (int32_t cy = 0; cy < axes[1].chunks(); ++cy)
            for (int32_t cx = 0; cx < axes[0].chunks(); ++cx) {
                Chunk& ch = chunks[chunkCount++];
                ch.first[0] = static_cast<int16_t>(axes[0].low + cx * kChunkEdge);
                ch.first[1] = static_cast<int16_t>(axes[1].low + cy * kChunkEdge);
                ch.first[2] = static_cast<int16_t>(axes[2].low + cz * kChunkEdge);
                const float x = nearestOf[0][cx], y = nearestOf[1][cy], z = nearestOf[2][cz];
                ch.bound = std::sqrt(x * x + y * y + z * z);
            }
    chunksDone = 0;
}

int32_t StereoReverb::runChunk(const Chunk& ch)
{
    const bool plate = cached.type == 1;
    int32_t last[3];
    for (int32_t a = 0; a < 3; ++a) {
        const int32_t high = (a == 2 && plate) ? 0 : imageBound[a] + 1;
        last[a] = std::min(ch.first[a] + kChunkEdge - 1, high);
    }
    float dxs[kChunkEdge], dys[kChunkEdge];
    for (int32_t k = ch.first[0]; k <= last[0]; ++k)
        dxs[k - ch.first[0]] = axisDistance(k, cached.size[0], microphonePosition[0], sourcePosition[0]);
    for (int32_t j = ch.first[1]; j <= last[1]; ++j)
        dys[j - ch.first[1]] = axisDistance(j, cached.size[1], microphonePosition[1], sourcePosition[1]);
    const float spread = cached.roughness * (1.0f / 65536.0f);
    const float rate = cached.rate;
    const float d = distanceNorm;
    const float G = gainNorm;
    int32_t visited = 0;
    for (int32_t i = ch.first[2]; i <= last[2]; ++i) {
        // A plate has only index 0 here: the source's and the microphone's
        // heights still part them.
        const float dz = axisDistance(i, cached.size[2], microphonePosition[2], sourcePosition[2]);
        for (int32_t j = ch.first[1]; j <= last[1]; ++j) {
            const float dy = dys[j - ch.first[1]];
            for (int32_t k = ch.first[0]; k <= last[0]; ++k) {
                ++visited;
                const float dx = dxs[k - ch.first[0]];
                const float mirror = std::sqrt(dx * dx + dy * dy + dz * dz);
                const float r = mirror * (1.0f + static_cast<float>(random16()) * spread);
                if (i == 0 && j == 0 && k == 0) continue;
                lastMirrorDistance = mirror;
                const float v = plate ? 1.0f / r : 1.0f / (r * r);
                const float t = kSecondsPerMetre * (r - d) * rate;
                if (!(t > 0.0f)) continue;
                const int32_t at = static_cast<int32_t>(t + 0.5f);
                if (at >= kResponseLength) continue;
                response[at] += reflection[std::abs(i) + std::abs(j) + std::abs(k)] * G * v;
            }
        }
    }
    return visited;
}

void StereoReverb::update(float rate)
{
    if (settings) readSettingsBlock(*settings, blockSettings, kStereoReverbFields);
    updateModel(rate);
}

void StereoReverb::updateModel(float rate)
{
    if (!ready() || !settings) return;
    // An update that did not finish holds the next ones off for ten blocks.
    if (busy < 0) {
        busy = 1;
    } else if (busy++ != 0) {
        if (++skipped <= 10) return;
        busy = 1;
    }
    skipped = 0;

    const Inputs in = readInputs(rate);
    if (!(in == cached)) startModel(in);

    const bool blocking = blockSettings.blocking != 0;
    int32_t visited = 0;
    bool stepped = false;
    int32_t next = 0;  // blocking: table order, past the chunks done before
    while (chunksDone < chunkCount) {
        int32_t pick = -1;
        if (blocking) {
            while (next < chunkCount && chunks[next].bound >= kDoneBound) ++next;
            if (next == chunkCount) break;
            pick = next;
        } else {
            float best = kNoBound;
            for (int32_t c = 0; c < chunkCount; ++c)
                if (chunks[c].bound < best) {
                    best = chunks[c].bound;
                    pick = c;
                }
            if (pick < 0) break;
        }
        visited += runChunk(chunks[pick]);
        chunks[pick].bound = kDoneBound;
        ++chunksDone;
        stepped = true;
        if (!blocking && visited > kImageBudget) break;
    }
    if (stepped) {
        constexpr int32_t n = kResponseLength - 1;
        float* taps = core->tapStorage();
        for (int32_t j = 0; j < n; ++j) taps[j] = response[n - 1 - j];
        core->setTapCounts(0, n);
        publishField(shownMirrorDistance, lastMirrorDistance);
    }
    --busy;
}

float stereoReverbWet(const StereoReverbSettings& settings)
{
    return readSettings(settings, kStereoReverbFields).wet;
}

void addStereoReverb(float* left, float* right, const float* side, int32_t n, float wet)
{
    for (int32_t k = 0; k < n; ++k) {
        left[k] += wet * side[k];
        right[k] -= wet * side[k];
    }
}

void StereoReverb::processSide(const FftWorkMemory& memory, const AnalysisTableSpec& frame, float* side,
                               uint8_t* toggle)
{
    attachWorkMemory(memory);
    if (!ready() || !settings || !side) return;
    const BlockFraming f = blockFramingOf(frame, 12, true);
    if (f.length <= 0 || !(f.sampleRate > 0.0f)) return;
    setSampleRate(f.sampleRate);
    updateModel(f.sampleRate);
    core->setDesign(0.0f, blockSettings.slowFir != 0);
    core->process(blockOf(side, 1, frame, &memory, toggle));
    if (equalizerSettings && equalizerSettings->enabled)
        equalizer->process(blockOf(side, 1, frame, &memory, toggle));
}

void StereoReverb::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    if (settings) readSettingsBlock(*settings, blockSettings, kStereoReverbFields);
    if (context.channels == 1)
        processSide(*context.work, *context.info, context.block, context.traversal);
    else
        processStage(*context.work, *context.info, context.block, context.traversal);
}

void StereoReverb::processStage(const FftWorkMemory& memory, const AnalysisTableSpec& frame, float* audio,
                                uint8_t* toggle)
{
    if (!settings || !audio || frame.frameLength <= 0 || frame.frameLength > 4096) return;
    ScratchClaim<1> scratch(frame.scratchPool);
    if (!scratch.ok()) return;
    float* side = scratch[0];
    const int32_t n = frame.frameLength;
    for (int32_t k = 0; k < n; ++k) side[k] = audio[k] - audio[kStride + k];
    processSide(memory, frame, side, toggle);
    addStereoReverb(audio, audio + kStride, side, n, blockSettings.wet);
}

}  // namespace velorin
