// The design-A entry: AgcEngine::runKernelsA cleans the channel's state
// record, resolves the family, overload variant, window shapes and loop
// flags of the call and runs the one member the table holds for them.
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "dsp/SseMath.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/BandGainKernelA.h"
#include "dynamics/kernels/DesignAKeys.h"

namespace velorin {

// Unity gain for the segment, the loaded record carried to the end copy:
// "Peak mode" values that no family takes.
void designAUnityMember(AgcEngine& e, const float*, int32_t channel, const float*, int32_t start,
                        int32_t last)
{
    const int32_t s0 = start >> e.decimator.decimationShift;
    const int32_t s1 = last >> e.decimator.decimationShift;
    float* out = e.scratch.bandGainBuffers[0] + channel * AgcEngine::kRow;
    for (int32_t i = s0; i < s1; ++i) out[i] = 1.0f;
    if (start == 0)  // a later call of the block loaded the end copy itself
        std::copy(std::begin(e.bandState.committedState[0][channel]),
                  std::end(e.bandState.committedState[0][channel]),
                  std::begin(e.bandState.endState[0][channel]));
    e.channelState.limitMidRatio[channel] = 1.0f;
}

namespace {

constexpr float kStateLimit = 4e27f;
constexpr float kStateFloor = -3.9e27f;

// Values of the record that are cleaned, with their defaults (the five
// groups of averages go four at a time).
struct CleanedValue {
    int32_t index;
    float fallback;
};
constexpr CleanedValue kCleanedScalars[] = {
    {kReleaseWeight, 1.0f}, {kDriftRamp, 1.0f}, {kDetectorGain, 1.0f},  {kMainGain, 1.0f},
    {kOutputGain, 1.0f},    {kHoldGain, 1.0f},  {kTrackGain, 1.0f},     {kCeilingGain, 1.0f},
    {kSteadiness, 0.0f},    {kCarried, 1.0f},   {kGateFloor, 1.0f},     {kGainPeak, 1.0f},
    {kDipFloor, 1.0f},      {kDipAvg, 1.0f},    {kDipRatio, 0.000001f}, {kDipRatioAvg, 0.000001f},
    {kAttackMargin, 0.0f},  {kPeakGain, 1.0f},  {kPeakGainAvg, 1.0f},   {kTrackRatioAvg, 1.0f},
};

// A value that is NaN or not strictly inside (-4e27, 4e27) takes its
// default; every other one is raised to at least -3.9e27 (no upper clamp).
void cleanRecord(float* r)
{
    for (const CleanedValue& v : kCleanedScalars) {
        const float x = r[v.index];
        r[v.index] = (x > -kStateLimit && x < kStateLimit) ? std::max(x, kStateFloor) : v.fallback;
    }
    // The peak follower divides by its gain: a gain driven to 0 (an
    // infinite level) would never recover.
    for (const int32_t i : {kPeakGain, kPeakGainAvg})
        if (!(r[i] > 0.0f)) r[i] = 1.0f;
    const __m128 low = _mm_set1_ps(-kStateLimit);
    const __m128 high = _mm_set1_ps(kStateLimit);
    const __m128 floor = _mm_set1_ps(kStateFloor);
    const __m128 one = _mm_set1_ps(1.0f);
    for (int32_t i = kLevelAvg; i < kSteadiness; i += 4) {
        const __m128 x = _mm_loadu_ps(r + i);
        const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(x, low), _mm_cmplt_ps(x, high));
        const __m128 kept = _mm_max_ps(x, floor);
        _mm_storeu_ps(r + i, _mm_or_ps(_mm_and_ps(inside, kept), _mm_andnot_ps(inside, one)));
    }
}

using BlockMembers = std::array<BandKernelA, kMembersPerBlock>;

constexpr BlockMembers kNoFamilyBlock = [] {
    BlockMembers m{};
    m.fill(&designAUnityMember);
    return m;
}();

// The table of every block, filled from the family sources.
template <size_t... B>
std::array<const BandKernelA*, kBlocksA> makeBlockTable(std::index_sequence<B...>)
{
    return {builtMembers<static_cast<BlockA>(B)>()..., kNoFamilyBlock.data()};
}

const std::array<const BandKernelA*, kBlocksA>& blockTable()
{
    static const std::array<const BandKernelA*, kBlocksA> table = makeBlockTable(
        std::make_index_sequence<kBuiltBlocks>{});
    return table;
}

// The block of a family path: Fam0 and Fam4 have all three overload
// variants, Fam1 to Fam3 take the level test for both peak byte values.
BlockA familyBlock(BlockA plain, bool overload, bool peakTest)
{
    const bool hasPeak = plain == BlockA::Fam0Plain || plain == BlockA::Fam4Plain;
    const int32_t variant = !overload ? 0 : (peakTest && hasPeak) ? 2 : 1;
    return static_cast<BlockA>(static_cast<int32_t>(plain) + variant);
}

}  // namespace

const BandKernelA* blockMembersA(BlockA block)
{
    return blockTable()[std::min(static_cast<int32_t>(block), kBlocksA - 1)];
}

ChoiceA designAChoice(const AgcEngine& e)
{
    const AgcEngineSettings& s = *e.settings;
    const bool overload = e.kernel.vavazadoruvoOn != 0;
    const bool peakTest = overload && e.detect.vavazadoruvoPeakMode != 0;
    const bool families = readField(e.inputs.inFamilies) != 0;
    ChoiceA c;
    if (s.symmetricAgc)
        c.block = peakTest ? BlockA::Fam0Peak : overload ? BlockA::DirectLevel : BlockA::DirectPlain;
    else if (families && e.detect.adaptivePeakMode == 0)
        c.block = familyBlock(BlockA::Fam0Plain, overload, peakTest);
    else if (families && e.detect.adaptivePeakMode == 1)
        c.block = familyBlock(BlockA::Fam1Plain, overload, peakTest);
    else if (families && e.detect.adaptivePeakMode == 2)
        c.block = familyBlock(BlockA::Fam2Plain, overload, peakTest);
    else if (families)
        c.block = BlockA::NoFamily;
    else
        c.block = familyBlock(e.detect.adaptivePeakMode == 0 ? BlockA::Fam4Plain : BlockA::Fam3Plain,
                              overload, peakTest);

    const int32_t shape = e.kernel.windowShapeClass;
    const AttackWindowA attack = shape == 1   ? AttackWindowA::U
                                 : shape != 0 ? AttackWindowA::None
                                              : AttackWindowA::V;
    // The move to target needs a rest gain above 0: its pull is relative to it.
    const float target = e.kernel.gateDriftTarget;
    const bool drift = e.coef.gateRatesActive && target > 0.0f && std::isfinite(target);
    c.member = static_cast<int32_t>(attack) * 8 + (e.kernel.windowShapeOdd ? 0 : 4) +
               (e.kernel.progressiveRelease ? 0 : 2) + (drift ? 0 : 1);
    return c;
}

void AgcEngine::runKernelsA(const float* levels, int32_t channel, const float* side, int32_t start,
                            int32_t last)
{
    if (channel < 0 || channel >= kChannels) return;
    start = std::clamp(start, 0, kRow);
    last = std::clamp(last, start, kRow);
    cleanRecord(start == 0 ? bandState.committedState[0][channel] : bandState.endState[0][channel]);
    if (!scratch.bandGainBuffers[0] || !levels || !side) return;
    const ChoiceA c = designAChoice(*this);
    blockTable()[static_cast<int32_t>(c.block)][c.member](*this, levels, channel, side, start, last);
}

}  // namespace velorin
