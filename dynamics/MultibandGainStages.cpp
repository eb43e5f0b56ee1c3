// The multiband container's own gain stages: the master controls' trims
// handed to the band engines, Natural Dynamics' expansion, the flat frequency
// response and the spectrum correction of Auto EQ and Bass EQ (see
// MultibandDynamics.h).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "dynamics/EngineMath.h"
#include "dynamics/MultibandDynamics.h"
#include "dynamics/MultibandFieldRows.h"
#include "dynamics/SquareSums.h"

namespace velorin {

namespace {

constexpr float kDbPerLog2 = 6.0205999f;  // 20 log10(2)
constexpr float kLog2PerDb = 1.0f / kDbPerLog2;

float bounded(float v, float low, float high, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, low, high) : fallback;
}

// The field at `Path` of the live block (a relaxed load) held in the
// control range of its row in `Rows`, `whenNotFinite` in place of a value
// that is not finite: a read by the row whose fallback is not the field's
// factory value.
template <const auto& Rows, auto... Path>
float heldInRowOr(const field_rows::BlockOf<Path...>& block, float whenNotFinite)
{
    constexpr auto row = fieldRowIn<Rows, Path...>();
    return bounded(readField(MemberPath<Path...>::in(block)), static_cast<float>(row.rangeLow()),
                   static_cast<float>(row.rangeHigh()), whenNotFinite);
}

// A strength that is not finite turns the expansion off, not back to its
// factory 1.
constexpr float kExpansionWhenNotFinite = 0.0f;
// A relative target that is not finite is the 0 dB level, not the
// record's factory threshold.
constexpr float kCorrectionTargetWhenNotFinite = 32768.0f;

// The containers' values read by their rows: Multiband 1's table holds
// those of both compressors (and Natural Dynamics'), the Auto EQ's those of
// the Bass EQ (the correction layouts); the other tables of each field give
// it the same range.
template <auto Field>
consteval bool compressorsAgree()
{
    return sameControlRange<Field, kMultiband1Fields, kMultiband2Fields>();
}
static_assert(compressorsAgree<&MultibandSettings::density>() &&
              compressorsAgree<&MultibandSettings::aggressiveness>() &&
              compressorsAgree<&MultibandSettings::attackMultiplier>() &&
              compressorsAgree<&MultibandSettings::releaseMultiplier>() &&
              compressorsAgree<&MultibandSettings::gainCoupling>() &&
              compressorsAgree<&MultibandSettings::gainLinkFirst>() &&
              compressorsAgree<&MultibandSettings::gainLinkSecond>() &&
              compressorsAgree<&MultibandSettings::gainLinkSecondToLast>() &&
              compressorsAgree<&MultibandSettings::gainLinkLast>() &&
              compressorsAgree<&MultibandSettings::speechLinkFirst>() &&
              compressorsAgree<&MultibandSettings::speechLinkSecond>() &&
              compressorsAgree<&MultibandSettings::dbLinkSpeed>() &&
              compressorsAgree<&MultibandSettings::dropIndependence>() &&
              compressorsAgree<&MultibandSettings::widebandGateFreeze>() &&
              compressorsAgree<&MultibandSettings::widebandGateSlowdown>() &&
              compressorsAgree<&MultibandSettings::widebandGateSpeed>());
static_assert(
    sameControlRange<&MultibandSettings::lowestBandFreedom, kMultiband1Fields, kMultiband2Fields,
                     kNaturalDynamicsFields>() &&
    sameControlRange<&MultibandSettings::highestBandFreedom, kMultiband1Fields, kMultiband2Fields,
                     kNaturalDynamicsFields>() &&
    sameControlRange<&MultibandSettings::flatness, kMultiband1Fields, kMultiband2Fields,
                     kNaturalDynamicsFields, kAutoEqRows, kBassEqRuleRows>() &&
    sameControlRange<&MultibandSettings::speechReductionAllBands, kNaturalDynamicsFields, kBassEqRuleRows>());
static_assert(sameControlRange<&MultibandSettings::attackMultiplier, kAutoEqRows, kBassEqRuleRows>() &&
              sameControlRange<&MultibandSettings::releaseMultiplier, kAutoEqRows, kBassEqRuleRows>() &&
              sameControlRange<&MultibandSettings::abruptChangeReductionDb, kAutoEqRows, kBassEqRuleRows>() &&
              sameControlRange<&MultibandSettings::rmsSizeMs, kAutoEqRows, kBassEqRuleRows>());

float dbGain(float db)
{
    return std::exp2(db * kLog2PerDb);
}

}  // namespace

bool MultibandDynamics::mastersApply() const
{
    const MultibandSettings& s = *settings;
    return !correction && !(s.singleBand && !s.eqLayout);
}

float MultibandDynamics::masterDensity() const
{
    return mastersApply() ? readInRowOf<kMultiband1Fields, &MultibandSettings::density>(*settings) : 1.0f;
}

float MultibandDynamics::bandDensity(int32_t band) const
{
    if (!mastersApply() || band < 0 || band >= kBands) return 1.0f;
    return masterDensity() * bounded(readField(settings->bandDensity[band]), 0.25f, 4.0f, 1.0f) *
           quickBands[band].density;
}

MultibandDynamics::QuickFactors MultibandDynamics::quickFactorsOf(int32_t band, const float* bandEdges) const
{
    QuickFactors f;
    if (band < 0 || band >= kBands) return f;
    const MultibandQuickAdjust& q = settings->quick;
    auto factor = [](float v) { return std::isfinite(v) && v > 0.0f ? v : 1.0f; };
    constexpr float kLowsBelow = 200.0f;
    constexpr float kMidsBelow = 2000.0f;
    constexpr float kPresenceBelow = 6000.0f;
    const float centre = std::sqrt(std::max(bandEdges[band], 20.0f) * std::max(bandEdges[band + 1], 20.0f));
    float groupDensity = 0.0f;
    float groupMix = 0.0f;
    if (centre < kLowsBelow) {
        groupDensity = readField(q.bassDensity);
        groupMix = readField(q.bassBandMix);
    } else if (centre < kMidsBelow) {
        groupDensity = readField(q.midsDensity);
        groupMix = readField(q.midsBandMix);
    } else if (centre < kPresenceBelow) {
        groupDensity = readField(q.presenceDensity);
        groupMix = readField(q.presenceBandMix);
    } else {
        groupDensity = readField(q.highsDensity);
        groupMix = readField(q.highsBandMix);
    }
    f.density = factor(readField(q.density)) * factor(groupDensity);
    f.mix = factor(groupMix);
    f.speed = factor(readField(q.aggressiveness));
    return f;
}

void MultibandDynamics::takeQuickAdjust()
{
    for (int32_t b = 0; b < kBands; ++b)
        quickBands[b] = b < bandCount && mastersApply() ? quickFactorsOf(b, edges) : QuickFactors{};
}

float MultibandDynamics::agcBandFactor(int32_t band, bool correctionLayout, const float* bandEdges) const
{
    // bandDensity(band) x agcDrive() of a container whose correction flag
    // is correctionLayout.
    const MultibandSettings& s = *settings;
    const bool masters = !correctionLayout && !(s.singleBand && !s.eqLayout);
    if (!masters || band < 0 || band >= kBands) return 1.0f;
    const float density = readInRowOf<kMultiband1Fields, &MultibandSettings::density>(s) *
                          bounded(readField(s.bandDensity[band]), 0.25f, 4.0f, 1.0f) *
                          quickFactorsOf(band, bandEdges).density;
    return density * blockDrive();
}

void MultibandDynamics::applyMasters()
{
    if (!mastersApply()) return;
    const MultibandSettings& s = *settings;
    // The Quick adjust speed factor multiplies the times as "Hotter" divides them.
    const float hotter =
        readInRowOf<kMultiband1Fields, &MultibandSettings::aggressiveness>(s) / quickBands[0].speed;
    const float attack = readInRowOf<kMultiband1Fields, &MultibandSettings::attackMultiplier>(s);
    const float release = readInRowOf<kMultiband1Fields, &MultibandSettings::releaseMultiplier>(s);
    const float hold = readInRowOf<kMultiband1Fields, &MultibandSettings::releaseHoldMultiplier>(s);
    const bool bandEnginesRun = runsBandEngines();
    for (int32_t b = 0; b < kBands; ++b) {
        if (!s.bandEngine[b]) continue;
        BandEngine::MasterTrims& t = masterTrims[b];
        t.releaseTrim = release;
        t.releaseDivisor = hotter;
        if (bandEnginesRun) {
            // The band engine's thresholds are its threshold times this
            // trim; it divides its attack by the attack divisor.
            thresholdTrims[b] = 1.0f / bandDensity(b);
            t.attackTrim = attack;
            if (s.bandCompressor[b]) {
                t.attackDivisor = hotter;
                t.releaseHoldScale = hold;
            }
        } else {
            t.attackTrim = attack / hotter;
        }
    }
}

float MultibandDynamics::bandThresholdTrim(int32_t band) const
{
    const AgcEngineSubSettings* sub = settings->bandEngine[band].get();
    if (!sub) return 0.0f;
    return mastersApply() && thresholdTrims[band] > 0.0f ? thresholdTrims[band] : sub->thresholdTrim;
}

namespace {

std::atomic<bool> linkedBoostSharing{true};

}  // namespace

bool MultibandDynamics::shareLinkedBoosts(bool on)
{
    return linkedBoostSharing.exchange(on, std::memory_order_relaxed);
}

bool MultibandDynamics::sameExpansionRun(const ExpansionRow& a, const ExpansionRow& b) const
{
    using engine::sameBits;
    return sameBits(a.average, b.average) && sameBits(a.boost, b.boost) &&
           sameBits(a.reference, b.reference) && sameBits(a.held, b.held) &&
           std::memcmp(a.level, b.level, sizeof(float) * length) == 0;
}

void MultibandDynamics::expandBands(uint8_t* boosted)
{
    const MultibandSettings& s = *settings;
    const float voice = bounded(voiceLevel, 0.0f, 1.0f, 0.0f);
    const float speech = readInRowOf<kNaturalDynamicsFields, &MultibandSettings::speechReductionAllBands>(s);
    const float global = heldInRowOr<kNaturalDynamicsFields, &MultibandSettings::expansionStrength>(
                             s, kExpansionWhenNotFinite) *
                         (1.0f - speech * voice);
    std::fill(boosted, boosted + kBands, uint8_t{0});
    const bool sharing = channels == 2 && linkedBoostSharing.load(std::memory_order_relaxed);
    // The rows without punch run four at a time, one row a lane; the
    // others (and the last one to three) one at a time.
    ExpansionRow quad[4];
    int32_t inQuad = 0;
    for (int32_t b = 0; b < bandCount; ++b) {
        const float strength = global * bounded(readField(s.bandExpansionStrength[b]), 0.0f, 4.0f, 1.0f);
        if (!(strength > 0.0f)) continue;
        boosted[b] = kOwnBoostRows;
        ExpansionRow channel0;
        for (int32_t c = 0; c < channels; ++c) {
            ExpansionRow& row = quad[inQuad];
            beginExpansionRow(row, b, c, strength);
            if (c == 0) {
                channel0 = row;
            } else if (sharing && sameExpansionRun(channel0, row)) {
                // Linked stereo: channel 1's row has channel 0's settings
                // (the band's); with channel 0's state and levels it takes
                // the same operations on the same values, so channel 0's
                // boosts and kept state are its own (copied after the runs).
                boosted[b] = kSharedBoostRow;
                continue;
            }
            if (row.punch) {
                runExpansionRow(row);
                endExpansionRow(row);
                continue;
            }
            if (++inQuad == 4) {
                runExpansionQuad(quad);
                for (const ExpansionRow& r : quad) endExpansionRow(r);
                inQuad = 0;
            }
        }
    }
    if (inQuad >= 2) {
        // Two or three rows left: the lanes still run them (cheaper than
        // one row at a time), the free lanes repeating the first row. A
        // repeated lane takes the same operations on the same values, so it
        // writes the first row's boosts again, the same bits; its kept
        // state goes nowhere.
        for (int32_t k = inQuad; k < 4; ++k) quad[k] = quad[0];
        runExpansionQuad(quad);
        for (int32_t k = 0; k < inQuad; ++k) endExpansionRow(quad[k]);
    } else {
        for (int32_t k = 0; k < inQuad; ++k) {
            runExpansionRow(quad[k]);
            endExpansionRow(quad[k]);
        }
    }
    sharedBoostRowCount = 0;
    for (int32_t b = 0; b < bandCount; ++b) {
        if (boosted[b] != kSharedBoostRow) continue;
        ++sharedBoostRowCount;
        expansionAverage[b][1] = expansionAverage[b][0];
        expansionBoost[b][1] = expansionBoost[b][0];
        punchReference[b][1] = punchReference[b][0];
        punchHeld[b][1] = punchHeld[b][0];
    }
}

// The band-engine path leaves the AGC engines' plane unused: the boost rows
// (dB) are kept there between the bands' runs and their application.
void MultibandDynamics::beginExpansionRow(ExpansionRow& r, int32_t b, int32_t c, float strength)
{
    const MultibandSettings& s = *settings;
    r.band = b;
    r.channel = c;
    r.strength = strength;
    r.boostDb = agcAudio + (2 * b + c) * kRow;
    const float msPerSample = 1000.0f / rate;
    r.follow = bounded(readField(s.expansionFollow[b]), 1e-7f, 0.01f, 1e-5f);
    r.multiply = bounded(readField(s.expansionMultiply[b]), 0.0f, 4.0f, 1.0f);
    r.subtract = bounded(readField(s.expansionSubtract[b]), 0.0f, 24.0f, 0.0f);
    r.capDb = 20.0f * std::log10(1.0f + bounded(readField(s.expansionMaxBoost[b]), 0.0f, 4.0f, 1.0f));
    r.up = bounded(readField(s.expansionRise[b]), 0.0f, 100.0f, 1.0f) * msPerSample;
    r.down = bounded(readField(s.expansionFade[b]), 0.0f, 100.0f, 0.05f) * msPerSample;
    r.detection = bounded(readField(s.dynamicsDetection[b]), -0.25f, 0.25f, 0.0f);
    r.sensitivity = 1.0f + 4.0f * r.detection;
    r.punch = readField(s.punchOn[b]) != 0;
    r.punchMultiply = bounded(readField(s.punchMultiply[b]), 0.0f, 4.0f, 0.5f);
    r.punchSubtract = bounded(readField(s.punchSubtract[b]), 0.0f, 24.0f, 0.0f);
    const float riseSamples = bounded(readField(s.punchRiseTime[b]), 1e-5f, 1.0f, 1e-4f) * rate;
    const float spread = bounded(readField(s.punchSpread[b]), 1.0f, 10.0f, 1.0f);
    r.spikeDb = bounded(readField(s.punchSpikeDb[b]), 0.1f, 40.0f, 0.4f);
    r.riseShare = 1.0f - std::exp(-1.0f / riseSamples);
    r.heldFall = std::exp(-1.0f / (riseSamples * spread));

    r.level = bandEngines[b]->detectorRow(c);
    r.commit = length - overlap > 0 ? length - overlap : length;
    r.average = expansionAverage[b][c];
    r.boost = expansionBoost[b][c];
    if (!expansionStarted[b][c]) {
        double sum = 0.0;
        for (int32_t i = 0; i < r.commit; ++i) sum += kDbPerLog2 * std::log2(std::max(r.level[i], 1.0f));
        r.average = static_cast<float>(sum / std::max(r.commit, 1));
        r.boost = 0.0f;
        expansionStarted[b][c] = 1;
    }
    if (r.punch && !punchStarted[b][c]) {
        punchReference[b][c] = r.average;
        punchHeld[b][c] = 0.0f;
    }
    punchStarted[b][c] = r.punch ? 1 : 0;
    r.reference = punchReference[b][c];
    r.held = punchHeld[b][c];
    r.keptAverage = r.average;
    r.keptBoost = r.boost;
    r.keptReference = r.reference;
    r.keptHeld = r.held;
}

void MultibandDynamics::endExpansionRow(const ExpansionRow& r)
{
    expansionAverage[r.band][r.channel] = r.keptAverage;
    expansionBoost[r.band][r.channel] = r.keptBoost;
    punchReference[r.band][r.channel] = r.keptReference;
    punchHeld[r.band][r.channel] = r.keptHeld;
}

namespace {

// Runs of samples: the levels in dB first (the logarithms apart from the
// chain), then the chain.
constexpr int32_t kExpansionRun = 256;

// A level equal to the one before it (held peaks: most samples of a block)
// takes that one's value in dB; the logarithm runs only where the level
// moves. A NaN is never equal, so it goes through the logarithm as before.
// Sample i's value goes to db[(i - from) * stride].
void levelsInDb(const float* level, int32_t from, int32_t to, float* db, int32_t stride = 1)
{
    float last = std::numeric_limits<float>::quiet_NaN();
    float lastDb = 0.0f;
    for (int32_t i = from; i < to; ++i) {
        const float v = level[i];
        if (!(v == last)) {
            last = v;
            lastDb = kDbPerLog2 * std::log2(std::max(v, 1.0f));
        }
        db[(i - from) * stride] = lastDb;
    }
}

}  // namespace

// std::max(a, b) is MAXSS(b, a) and std::min(a, b) MINSS(b, a); boost takes
// one of its two candidates by a mask. The state is kept at the commit
// sample (or after the block when the block commits whole).
void MultibandDynamics::runExpansionRow(ExpansionRow& r)
{
    alignas(16) float dbRun[kExpansionRun];
    const __m128 zero = _mm_setzero_ps();
    const __m128 capV = _mm_set_ss(r.capDb);
    const __m128 upV = _mm_set_ss(r.up);
    const __m128 downV = _mm_set_ss(r.down);
    __m128 boostV = _mm_set_ss(r.boost);
    float average = r.average;
    float reference = r.reference;
    float held = r.held;
    for (int32_t runStart = 0; runStart < length; runStart += kExpansionRun) {
        const int32_t runEnd = std::min(length, runStart + kExpansionRun);
        levelsInDb(r.level, runStart, runEnd, dbRun);
        for (int32_t i = runStart; i < runEnd; ++i) {
            if (i == r.commit) {
                r.keptAverage = average;
                r.keptBoost = _mm_cvtss_f32(boostV);
                r.keptReference = reference;
                r.keptHeld = held;
            }
            const float db = dbRun[i - runStart];
            average += r.follow * (db - average);
            const float above = r.detection == 0.0f ? db - average : r.sensitivity * (db - average);
            const __m128 raised = _mm_max_ss(zero, _mm_set_ss(r.multiply * above - r.subtract));
            float want = r.strength * _mm_cvtss_f32(_mm_min_ss(capV, raised));
            if (r.punch) {
                reference += r.riseShare * (db - reference);
                const float jump = db - reference;
                float allowance = std::max(r.punchMultiply * jump - r.punchSubtract, 0.0f);
                if (jump > r.spikeDb) allowance *= r.spikeDb / jump;
                held = std::max(allowance, held * r.heldFall);
                want = std::min(want, r.strength * held);
            }
            const __m128 wantV = _mm_set_ss(want);
            const __m128 rising = _mm_min_ss(_mm_add_ss(boostV, upV), wantV);
            const __m128 falling = _mm_max_ss(_mm_sub_ss(boostV, downV), wantV);
            const __m128 below = _mm_cmplt_ss(boostV, wantV);
            boostV = _mm_or_ps(_mm_and_ps(below, rising), _mm_andnot_ps(below, falling));
            _mm_store_ss(r.boostDb + i, boostV);
        }
    }
    const float boost = _mm_cvtss_f32(boostV);
    if (r.commit == length) {
        r.keptAverage = average;
        r.keptBoost = boost;
        r.keptReference = reference;
        r.keptHeld = held;
    }
}

// Four rows without punch, one a lane: each lane the operations of
// runExpansionRow in its order. With the detection at 0 the row's
// sensitivity is exactly 1, and 1 x (db - average) is db - average.
void MultibandDynamics::runExpansionQuad(ExpansionRow (&rows)[4])
{
    // The four rows' levels in dB interleaved, one sample's four a vector.
    alignas(16) float dbRun[kExpansionRun][4];
    auto lanes = [&](auto field) {
        return _mm_setr_ps(field(rows[0]), field(rows[1]), field(rows[2]), field(rows[3]));
    };
    const __m128 zero = _mm_setzero_ps();
    const __m128 follow = lanes([](const ExpansionRow& r) { return r.follow; });
    const __m128 sensitivity = lanes([](const ExpansionRow& r) { return r.sensitivity; });
    const __m128 multiply = lanes([](const ExpansionRow& r) { return r.multiply; });
    const __m128 subtract = lanes([](const ExpansionRow& r) { return r.subtract; });
    const __m128 cap = lanes([](const ExpansionRow& r) { return r.capDb; });
    const __m128 strength = lanes([](const ExpansionRow& r) { return r.strength; });
    const __m128 up = lanes([](const ExpansionRow& r) { return r.up; });
    const __m128 down = lanes([](const ExpansionRow& r) { return r.down; });
    __m128 average = lanes([](const ExpansionRow& r) { return r.average; });
    __m128 boost = lanes([](const ExpansionRow& r) { return r.boost; });
    const int32_t commit = rows[0].commit;
    auto keep = [&](__m128 a, __m128 g) {
        alignas(16) float av[4], bv[4];
        _mm_store_ps(av, a);
        _mm_store_ps(bv, g);
        for (int32_t k = 0; k < 4; ++k) {
            rows[k].keptAverage = av[k];
            rows[k].keptBoost = bv[k];
        }
    };
    auto sample = [&](int32_t i, __m128 db) {
        if (i == commit) keep(average, boost);
        average = _mm_add_ps(average, _mm_mul_ps(follow, _mm_sub_ps(db, average)));
        const __m128 above = _mm_mul_ps(sensitivity, _mm_sub_ps(db, average));
        const __m128 raised = _mm_max_ps(zero, _mm_sub_ps(_mm_mul_ps(multiply, above), subtract));
        const __m128 want = _mm_mul_ps(strength, _mm_min_ps(cap, raised));
        const __m128 rising = _mm_min_ps(_mm_add_ps(boost, up), want);
        const __m128 falling = _mm_max_ps(_mm_sub_ps(boost, down), want);
        const __m128 below = _mm_cmplt_ps(boost, want);
        boost = _mm_or_ps(_mm_and_ps(below, rising), _mm_andnot_ps(below, falling));
        return boost;
    };
    for (int32_t runStart = 0; runStart < length; runStart += kExpansionRun) {
        const int32_t runEnd = std::min(length, runStart + kExpansionRun);
        for (int32_t k = 0; k < 4; ++k) levelsInDb(rows[k].level, runStart, runEnd, &dbRun[0][k], 4);
        int32_t i = runStart;
        // Four samples, then their boosts turned from samples to rows.
        for (; i + 4 <= runEnd; i += 4) {
            const int32_t j = i - runStart;
            __m128 b0 = sample(i, _mm_load_ps(dbRun[j]));
            __m128 b1 = sample(i + 1, _mm_load_ps(dbRun[j + 1]));
            __m128 b2 = sample(i + 2, _mm_load_ps(dbRun[j + 2]));
            __m128 b3 = sample(i + 3, _mm_load_ps(dbRun[j + 3]));
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            _mm_storeu_ps(rows[0].boostDb + i, b0);
            _mm_storeu_ps(rows[1].boostDb + i, b1);
            _mm_storeu_ps(rows[2].boostDb + i, b2);
            _mm_storeu_ps(rows[3].boostDb + i, b3);
        }
        for (; i < runEnd; ++i) {
            alignas(16) float out[4];
            _mm_store_ps(out, sample(i, _mm_load_ps(dbRun[i - runStart])));
            for (int32_t k = 0; k < 4; ++k) rows[k].boostDb[i] = out[k];
        }
    }
    if (commit == length) keep(average, boost);
}

void MultibandDynamics::setUpGainTail(GainTail& t, const uint8_t* boosted) const
{
    const MultibandSettings& s = *settings;
    t.block = block;
    t.bandRows = bandAudio;
    t.gainRows = bandGains;
    t.boostRows = agcAudio;
    t.bands = bandCount;
    t.channels = channels;
    t.length = length;
    t.expansion = s.nineBandLayout;
    t.bandCoupling = couplingPlan();
    std::copy(boosted, boosted + kBands, t.boosted);
    t.coupling = 0.0f;
    if (t.expansion) {
        t.coupling = bandCount > 1
                         ? readInRowOf<kNaturalDynamicsFields, &MultibandSettings::expansionCoupling>(s)
                         : 0.0f;
        if (t.coupling > 0.0f) {
            // Each band's share of its neighbours' mean.
            for (int32_t b = 0; b < bandCount; ++b) t.share[b] = t.coupling;
            t.share[0] *= 1.0f - readInRowOf<kMultiband1Fields, &MultibandSettings::lowestBandFreedom>(s);
            t.share[bandCount - 1] *=
                1.0f - readInRowOf<kMultiband1Fields, &MultibandSettings::highestBandFreedom>(s);
        }
    }
    t.flatness = 0.0f;
    if (mastersApply() && readField(s.flatBandTops) == 0 && bandCount >= 2)
        t.flatness = readInRowOf<kMultiband1Fields, &MultibandSettings::flatness>(s);
    for (int32_t b = 0; b < bandCount; ++b) {
        t.clipLevels[b] = bandClipLevel(b);
        t.softClips[b] = t.clipLevels[b] > 0.0f && readField(s.bandSoftClip[b]) != 0;
    }
}

MultibandDynamics::CouplingPlan MultibandDynamics::couplingPlan() const
{
    const MultibandSettings& s = *settings;
    CouplingPlan p;
    if (bandCount < 2) return p;
    p.bands = bandCount;
    const float coupling = readInRowOf<kMultiband1Fields, &MultibandSettings::gainCoupling>(s);
    const int32_t last = bandCount - 1;
    // Band linking: the band that follows, the band it follows, the share.
    CouplingPlan::Link links[4] = {
        {0, 1, readInRowOf<kMultiband1Fields, &MultibandSettings::gainLinkFirst>(s)},
        {1, 2, bandCount > 2 ? readInRowOf<kMultiband1Fields, &MultibandSettings::gainLinkSecond>(s) : 0.0f},
        {last - 1, last - 2,
         bandCount > 2 ? readInRowOf<kMultiband1Fields, &MultibandSettings::gainLinkSecondToLast>(s) : 0.0f},
        {last, last - 1, readInRowOf<kMultiband1Fields, &MultibandSettings::gainLinkLast>(s)},
    };
    // The speech links: bands 1 and 2 follow their leaders further by the
    // share x the voice value of the distance their own link leaves.
    const float voice = bounded(voiceLevel, 0.0f, 1.0f, 0.0f);
    const float speech[2] = {
        readInRowOf<kMultiband1Fields, &MultibandSettings::speechLinkFirst>(s) * voice,
        bandCount > 2 ? readInRowOf<kMultiband1Fields, &MultibandSettings::speechLinkSecond>(s) * voice
                      : 0.0f};
    for (int32_t k = 0; k < 2; ++k)
        if (speech[k] > 0.0f) links[k].share += speech[k] * (1.0f - links[k].share);
    for (const CouplingPlan::Link& l : links)
        if (l.share > 0.0f) p.links[p.linkCount++] = l;
    p.nonLinear = readField(s.gainLinkNonLinear) != 0;
    // The dB links, as the page offers them: the outer pair from two bands,
    // the next pair from four, the middle pair from six; an extra link only
    // while its band's own link is not "none". Bands 2 and the second to
    // last take their own leader first, so bands 1 and the last follow
    // their linked gains.
    constexpr float kNone = 32.0f;
    auto dbLink = [&](int32_t band, int32_t leader, float ratio) {
        const float r = bounded(ratio, 1.0f, kNone, 1.0f);
        if (!(r > 1.0f) || band < 0 || leader < 0 || band >= bandCount || leader >= bandCount) return;
        p.dbLinks[p.dbLinkCount++] = {band, leader,
                                      r >= kNone ? std::numeric_limits<float>::infinity() : std::log(r)};
    };
    const float n2n1 = readField(s.dbLinkN2ToN1);
    const float n1n = readField(s.dbLinkN1ToN);
    if (bandCount > 3) dbLink(1, 2, readField(s.dbLink3To2));
    dbLink(0, 1, readField(s.dbLink2To1));
    if (bandCount > 5) {
        dbLink(last - 3, last - 4, readField(s.dbLinkN4ToN3));
        dbLink(last - 2, last - 3, readField(s.dbLinkN3ToN2));
    }
    if (bandCount > 3) dbLink(last - 1, last - 2, n2n1);
    dbLink(last, last - 1, n1n);
    if (bandCount > 5 && n2n1 < kNone) dbLink(last - 1, last - 3, readField(s.dbLinkN3ToN1));
    if (bandCount > 3 && n1n < kNone) dbLink(last, last - 2, readField(s.dbLinkN2ToN));
    const int32_t soft = readField(s.dbLinkSoft);
    p.soft = p.dbLinkCount > 0 && (soft == 1 || soft == 2) ? soft : 0;
    if (p.soft) {
        // The share of the rest covered per second, as a step per sample.
        const float speed = readInRowOf<kMultiband1Fields, &MultibandSettings::dbLinkSpeed>(s);
        p.softStep = speed >= 0.999f || !(rate > 0.0f)
                         ? 1.0f
                         : static_cast<float>(1.0 - std::pow(1.0 - static_cast<double>(speed), 1.0 / rate));
        p.pulls = softLinkPulls;
    }
    // The coupling matrix: row r's weights on the bands (its own cell
    // included), the automatic rows the overlap of the bands' split weights.
    for (int32_t r = 0; r < bandCount; ++r) {
        const bool automatic = readField(s.couplingAuto[r]) != 0;
        p.normalised[r] = readField(s.couplingNormalize[r]) != 0;
        float others = 0.0f;
        for (int32_t col = 0; col < bandCount; ++col) {
            const float w = automatic ? automaticCoupling[r][col]
                                      : bounded(readField(s.couplingMatrix[r][col]), 0.0f, 1.0f, 0.0f);
            p.weights[r][col] = w;
            if (col != r) others += w;
        }
        p.weighted[r] = others > 0.0f;
        p.matrix = p.matrix || p.weighted[r];
    }
    if (readField(s.balanceOn) != 0 && !runsBandEngines()) {
        p.balance = true;
        p.smoothStart = readField(s.balanceSmoothStart) != 0;
        for (int32_t b = 0; b < bandCount; ++b) {
            p.balanceThreshold[b] = std::log(bounded(readField(s.balanceThreshold[b]), 1.0f, 4.0f, 2.0f));
            const float slope = bounded(readField(s.balanceSlope[b]), 0.0f, 4.0f, 1.0f);
            p.balanceShare[b] = slope / (1.0f + slope);
            p.balancePower[b] = bounded(readField(s.balancePower[b]), 0.0f, 4.0f, 1.0f);
        }
    }
    if (coupling > 0.0f) {
        p.neighbours = true;
        for (int32_t b = 0; b < bandCount; ++b) p.share[b] = coupling;
        p.share[0] *= 1.0f - readInRowOf<kMultiband1Fields, &MultibandSettings::lowestBandFreedom>(s);
        p.share[last] *= 1.0f - readInRowOf<kMultiband1Fields, &MultibandSettings::highestBandFreedom>(s);
        p.downOnly = readField(s.gainCouplingPullsDownOnly) != 0;
    }
    return p;
}

void MultibandDynamics::coupleGains(const CouplingPlan& p, const float* const gains[], float* const scaled[],
                                    int32_t length, int32_t channel)
{
    if (!p.active()) return;
    const int32_t bands = p.bands;
    const int32_t last = bands - 1;
    // The gains in natural log units: the move in dB and in log units is
    // the same share of the same difference.
    constexpr float kLeastGain = 1e-9f;
    for (int32_t i = 0; i < length; ++i) {
        float logGain[kBands];
        for (int32_t b = 0; b < bands; ++b) {
            const float g = gains[b][i];
            logGain[b] = std::log(g > kLeastGain ? g : kLeastGain);
        }
        float move[kBands] = {};
        if (p.neighbours)
            for (int32_t b = 0; b < bands; ++b) {
                const float neighbours = b == 0      ? logGain[1]
                                         : b == last ? logGain[last - 1]
                                                     : 0.5f * (logGain[b - 1] + logGain[b + 1]);
                move[b] = p.share[b] * (neighbours - logGain[b]);
                if (p.downOnly && move[b] > 0.0f) move[b] = 0.0f;
            }
        // A band of a weighted matrix row moves towards the bands its row
        // weighs: normalised, to the weighted mean of the row's bands (its
        // own cell its own weight); else by each weight towards that band,
        // the moves scaled down where the row sums above 1.
        if (p.matrix)
            for (int32_t r = 0; r < bands; ++r) {
                if (!p.weighted[r]) continue;
                float sum = 0.0f;
                float total = 0.0f;
                for (int32_t col = 0; col < bands; ++col) {
                    total += p.weights[r][col];
                    if (col != r) sum += p.weights[r][col] * (logGain[col] - logGain[r]);
                }
                move[r] += p.normalised[r] ? sum / total : sum / std::max(total, 1.0f);
            }
        // A linked band follows its leader's coupled gain: the share of the
        // distance in dB, or non-linear the share of the leader's gain
        // mixed into its own as amplitudes.
        for (int32_t k = 0; k < p.linkCount; ++k) {
            const CouplingPlan::Link& l = p.links[k];
            const float distance = logGain[l.leader] + move[l.leader] - logGain[l.band] - move[l.band];
            if (p.nonLinear)
                move[l.band] += std::log((1.0f - l.share) + l.share * std::exp(distance));
            else
                move[l.band] += l.share * distance;
        }
        // A dB-linked band is pulled towards its leader's linked gain by at
        // most its link's dB (soft: the pull moves towards that at the
        // response speed).
        for (int32_t k = 0; k < p.dbLinkCount; ++k) {
            const CouplingPlan::DbLink& l = p.dbLinks[k];
            const float distance = logGain[l.leader] + move[l.leader] - logGain[l.band] - move[l.band];
            float pull = std::isfinite(distance) ? std::clamp(distance, -l.most, l.most) : 0.0f;
            if (p.soft) {
                float& held = p.pulls[channel][k];
                if (p.soft == 1 || pull > held)
                    held += p.softStep * (pull - held);
                else
                    held = pull;
                pull = held;
            }
            move[l.band] += pull;
        }
        if (p.balance) compensateBalance(p, logGain, move);
        for (int32_t b = 0; b < bands; ++b)
            if (move[b] != 0.0f && std::isfinite(move[b])) scaled[b][i] *= std::exp(move[b]);
    }
}

void MultibandDynamics::compensateBalance(const CouplingPlan& p, const float* logGain, float* move)
{
    const int32_t bands = p.bands;
    float mean = 0.0f;
    for (int32_t b = 0; b < bands; ++b) mean += logGain[b] + move[b];
    mean /= static_cast<float>(bands);
    constexpr float kSixDb = 0.69314718f;  // ln 2
    for (int32_t b = 0; b < bands; ++b) {
        // How much more than the mean the band is turned down (log units).
        const float below = mean - (logGain[b] + move[b]);
        const float threshold = p.balanceThreshold[b];
        float excess = below - threshold;
        if (p.smoothStart && threshold > 0.0f && below > 0.0f && below < 2.0f * threshold)
            excess = below * below / (4.0f * threshold);
        if (!(excess > 0.0f)) continue;
        const float back = p.balanceShare[b] * kSixDb * std::pow(excess / kSixDb, p.balancePower[b]);
        move[b] += std::min(back, excess);
    }
}

void MultibandDynamics::coupleAgcBandGains()
{
    const CouplingPlan plan = couplingPlan();
    if (!plan.active()) return;
    const float* gains[kBands];
    float* rows[kBands];
    for (int32_t b = 0; b < bandCount; ++b)
        if (!agcEngines[b]) return;
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t b = 0; b < bandCount; ++b) {
            gains[b] = agcEngines[b]->gainRow(c);
            rows[b] = agcAudio + (2 * b + c) * kRow;
        }
        coupleGains(plan, gains, rows, length, c);
    }
}

void MultibandDynamics::runGainTail(const GainTail& t)
{
    if (t.expansion) applyExpansion(t);
    if (t.bandCoupling.active())
        for (int32_t c = 0; c < t.channels; ++c) {
            float* rows[kBands];
            for (int32_t b = 0; b < t.bands; ++b) rows[b] = t.gainRows + (2 * b + c) * kRow;
            coupleGains(t.bandCoupling, rows, rows, t.length, c);
        }
    flattenGains(t);
    for (int32_t c = 0; c < t.channels; ++c) {
        float* out = t.block + c * kRow;
        for (int32_t b = 0; b < t.bands; ++b)
            addGainBand(out, t.bandRows + (2 * b + c) * kRow, t.gainRows + (2 * b + c) * kRow, t.length,
                        t.clipLevels[b], t.softClips[b] != 0);
    }
}

namespace {

// The gains of boosts (dB) into `Rows` gain rows (kRow apart). A boost of
// exactly 0 dB is a gain of exactly 1; a boost equal to the last one taken
// (over half of them: the boost holds at its cap or its target) reuses that
// one's gain. A NaN never compares equal and is taken each time. Four
// boosts all 0 dB, or all equal to the last one taken (never 0 dB: only a
// boost other than 0 is taken), go four a register: nothing, or the same
// products with that gain; any other four one at a time.
template <int32_t Rows>
void multiplyByBoosts(const float* boost, float* g, int32_t n)
{
    constexpr int32_t kRow = MultibandDynamics::kRow;
    float lastBoost = 0.0f;
    float lastGain = 1.0f;
    auto sample = [&](int32_t i) {
        const float db = boost[i];
        if (db == 0.0f) return;
        if (db != lastBoost) {
            lastBoost = db;
            lastGain = dbGain(db);
        }
        g[i] *= lastGain;
        if constexpr (Rows == 2) g[kRow + i] *= lastGain;
    };
    const __m128 zero = _mm_setzero_ps();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 db = _mm_loadu_ps(boost + i);
        if (_mm_movemask_ps(_mm_cmpeq_ps(db, zero)) == 15) continue;
        if (_mm_movemask_ps(_mm_cmpeq_ps(db, _mm_set1_ps(lastBoost))) == 15) {
            const __m128 gain = _mm_set1_ps(lastGain);
            _mm_storeu_ps(g + i, _mm_mul_ps(_mm_loadu_ps(g + i), gain));
            if constexpr (Rows == 2)
                _mm_storeu_ps(g + kRow + i, _mm_mul_ps(_mm_loadu_ps(g + kRow + i), gain));
            continue;
        }
        for (int32_t q = 0; q < 4; ++q) sample(i + q);
    }
    for (; i < n; ++i) sample(i);
}

}  // namespace

void MultibandDynamics::multiplyByBoostGains(const float* boost, float* gains, int32_t rows, int32_t n)
{
    if (rows == 2)
        multiplyByBoosts<2>(boost, gains, n);
    else
        multiplyByBoosts<1>(boost, gains, n);
}

void MultibandDynamics::applyExpansion(const GainTail& t)
{
    const int32_t bands = t.bands;
    const int32_t n = t.length;
    const uint8_t* boosted = t.boosted;
    const float* boosts = t.boostRows;
    float* gains = t.gainRows;
    // Channel 1 of a band with a shared row takes channel 0's boosts.
    auto boostRow = [&](int32_t b, int32_t c) {
        return boosts + (2 * b + (boosted[b] == kSharedBoostRow ? 0 : c)) * kRow;
    };
    if (!(t.coupling > 0.0f)) {
        for (int32_t b = 0; b < bands; ++b) {
            if (!boosted[b]) continue;
            // A shared row's gains go into both channels' rows in one pass.
            const int32_t rows = boosted[b] == kSharedBoostRow && t.channels == 2 ? 2 : 1;
            for (int32_t c = 0; c + rows <= t.channels; c += rows) {
                multiplyByBoostGains(boostRow(b, c), gains + (2 * b + c) * kRow, rows, n);
            }
        }
        return;
    }
    // A band without a boost of its own counts as 0 dB.
    const float* share = t.share;
    auto boostAt = [&](int32_t b, int32_t c, int32_t i) { return boosted[b] ? boostRow(b, c)[i] : 0.0f; };
    for (int32_t c = 0; c < t.channels; ++c) {
        for (int32_t i = 0; i < n; ++i) {
            float own[kBands];
            for (int32_t b = 0; b < bands; ++b) own[b] = boostAt(b, c, i);
            for (int32_t b = 0; b < bands; ++b) {
                const float below = b > 0 ? own[b - 1] : own[b + 1];
                const float above = b + 1 < bands ? own[b + 1] : own[b - 1];
                const float coupled = own[b] + share[b] * (0.5f * (below + above) - own[b]);
                gains[(2 * b + c) * kRow + i] *= dbGain(coupled);
            }
        }
    }
}

void MultibandDynamics::smoothPeakLevels(int32_t c)
{
    const MultibandSettings& s = *settings;
    const int32_t commit = length - overlap > 0 ? length - overlap : length;
    for (int32_t b = 0; b < bandCount; ++b) {
        const AgcEngineSubSettings* sub = s.bandEngine[b].get();
        if (!sub || readField(sub->detectionType) != 0) continue;
        float ms = bounded(readField(s.peakSmoothingMs[b]), 0.01f, 100.0f, 0.1f);
        const int32_t power = std::clamp(readField(s.peakBassPower[b]), 0, 5);
        const float bassHz = bounded(readField(s.peakBassHz[b]), 20.0f, 1000.0f, 40.0f);
        const float centre = std::sqrt(std::max(edges[b], 20.0f) * std::max(edges[b + 1], 20.0f));
        if (power > 0 && centre < bassHz) ms *= std::pow(bassHz / centre, static_cast<float>(power));
        const float fall = std::exp(-1000.0f / (ms * rate));
        float* level = bandEngines[b]->detectorRow(c);
        float held = peakHeld[b][c];
        for (int32_t i = 0; i < length; ++i) {
            if (i == commit) peakHeld[b][c] = held;
            held = std::max(level[i], held * fall);
            level[i] = held;
        }
        if (commit == length) peakHeld[b][c] = held;
    }
}

void MultibandDynamics::flattenGains(const GainTail& t)
{
    const float flat = t.flatness;
    if (!(flat > 0.0f)) return;
    const int32_t bands = t.bands;
    float* gains = t.gainRows;
    for (int32_t c = 0; c < t.channels; ++c) {
        for (int32_t i = 0; i < t.length; ++i) {
            float mean = 0.0f;
            for (int32_t b = 0; b < bands; ++b)
                mean += std::log2(std::max(gains[(2 * b + c) * kRow + i], 1e-9f));
            mean /= static_cast<float>(bands);
            for (int32_t b = 0; b < bands; ++b) {
                float& g = gains[(2 * b + c) * kRow + i];
                const float own = std::log2(std::max(g, 1e-9f));
                g = std::exp2(own + flat * (mean - own));
            }
        }
    }
}

void MultibandDynamics::correctSpectrum()
{
    const MultibandSettings& s = *settings;
    const bool bass = s.bassLayout != 0;
    // The corrected bands; the Bass EQ's top band only serves as reference.
    const int32_t corrected = bass ? bandCount - 1 : bandCount;
    const int32_t commit = length - overlap > 0 ? length - overlap : length;
    const float seconds = static_cast<float>(commit) / rate;
    const float adjustMs = readInRowOf<kAutoEqRows, &MultibandSettings::releaseMultiplier>(s);
    const float kick = readInRowOf<kAutoEqRows, &MultibandSettings::attackMultiplier>(s);
    const bool immediate = readField(s.immediateAttack) != 0;
    const bool abrupt = readField(s.abruptChangeProtection) != 0;
    const float abruptDb = readInRowOf<kAutoEqRows, &MultibandSettings::abruptChangeReductionDb>(s);
    const float flat = readField(s.flatBandTops)
                           ? 0.0f
                           : readInRowOf<kMultiband1Fields, &MultibandSettings::flatness>(s);
    const int32_t rmsWindow = std::clamp(
        static_cast<int32_t>(static_cast<float>(readInRowOf<kAutoEqRows, &MultibandSettings::rmsSizeMs>(s)) *
                             rate / 1000.0f),
        0, commit);
    const float voice = bounded(voiceLevel, 0.0f, 1.0f, 0.0f);

    float density[kBands][2] = {};
    // A band under -100 dBFS (digital silence, the start-up's delay
    // measurement) changes nothing and teaches nothing.
    bool silent[kBands][2] = {};
    constexpr double kSilentPower = 1e-10 * 32768.0 * 32768.0;
    // Every band row's sum of squares, four rows side by side.
    const float* squareRows[2 * kBands];
    double squareSums[2 * kBands] = {};
    int32_t squareRowCount = 0;
    for (int32_t b = 0; b < bandCount; ++b)
        for (int32_t c = 0; c < channels; ++c) squareRows[squareRowCount++] = bandAudio + (2 * b + c) * kRow;
    addSquaresRows(squareRows, squareSums, squareRowCount, commit);
    for (int32_t b = 0; b < bandCount; ++b) {
        const AgcEngineSubSettings* sub = s.bandEngine[b].get();
        // ITU-BS.1770 weighting at the band's middle: the high shelf (+4 dB
        // well above 1.5 kHz) and the low cut of its high-pass (38 Hz).
        float weightDb = 0.0f;
        if (sub && readField(sub->bs1770Bass)) {
            const float lo = edges[b] > 0.0f ? edges[b] : 20.0f;
            const float hi = std::min(edges[b + 1], 20000.0f);
            const float mid = std::sqrt(lo * std::max(hi, lo));
            weightDb = 4.0f * mid * mid / (mid * mid + 1500.0f * 1500.0f) -
                       10.0f * std::log10(1.0f + std::pow(38.0f / mid, 4.0f));
        }
        const float norm = std::max(pinkPower[b], 1e-12f);
        for (int32_t c = 0; c < channels; ++c) {
            const float* x = bandAudio + (2 * b + c) * kRow;
            const double sum = squareSums[b * channels + c];
            silent[b][c] = sum / std::max(commit, 1) < kSilentPower;
            double db = 10.0 * std::log10(sum / std::max(commit, 1) / norm + 1e-20);
            if (rmsWindow > 0) {
                double acc = 0.0;
                int32_t windows = 0;
                for (int32_t start = 0; start + rmsWindow <= commit; start += rmsWindow, ++windows) {
                    double w = 0.0;
                    for (int32_t i = start; i < start + rmsWindow; ++i) w += static_cast<double>(x[i]) * x[i];
                    acc += 10.0 * std::log10(w / rmsWindow / norm + 1e-20);
                }
                if (windows > 0) db = acc / windows;
            }
            density[b][c] = static_cast<float>(db) + weightDb;
        }
    }

    // A band's relative target in dB (0 dB at 32768).
    const auto targetDb = [&s](int32_t b) {
        const AgcEngineSubSettings* sub = s.bandEngine[b].get();
        return sub ? 20.0f * std::log10(heldInRowOr<kCorrectionTargetRow, &AgcEngineSubSettings::threshold>(
                                            *sub, kCorrectionTargetWhenNotFinite) /
                                        32768.0f)
                   : 0.0f;
    };
    float want[kBands][2] = {};
    for (int32_t c = 0; c < channels; ++c) {
        float reference = 0.0f;
        if (bass && readField(s.bandMode) == 1) {
            // The bass bands relative to the top band: the top band's own
            // target sets where it stands against them, so a higher target
            // there leaves the bass bands that much lower.
            reference = density[bandCount - 1][c] - targetDb(bandCount - 1);
        } else {
            for (int32_t b = 0; b < std::max(corrected, 1); ++b) reference += density[b][c];
            reference /= static_cast<float>(std::max(corrected, 1));
        }
        for (int32_t b = 0; b < corrected; ++b) {
            const float target = targetDb(b);
            const float speech = bass ? readField(s.speechReductionAllBands)
                                      : readField(s.speechReduction[b]);
            const float strength = bounded(readField(s.effectStrength[b]), 0.0f, 1.0f, 0.0f) *
                                   (1.0f - bounded(speech, 0.0f, 1.0f, 0.0f) * voice);
            const float cut = bounded(readField(s.minimumLevel[b]), -24.0f, 0.0f, 0.0f);
            const float boost = bounded(readField(s.maximumLevel[b]), 0.0f, 24.0f, 0.0f);
            float w = std::clamp(strength * (reference + target - density[b][c]), cut, boost);
            if (!silent[b][c] && !densityStarted[b][c]) {
                recentDensity[b][c] = density[b][c];
                densityStarted[b][c] = 1;
            }
            if (abrupt && density[b][c] - recentDensity[b][c] > abruptDb) w = std::min(w, 0.0f);
            want[b][c] = w;
        }
    }

    // Each band and channel towards its want; then channel linking and flat
    // response; then the gain rows, a ramp over the committed samples.
    float next[kBands][2] = {};
    const float recentShare = 1.0f - std::exp(-seconds * 1000.0f / adjustMs);
    for (int32_t b = 0; b < corrected; ++b) {
        const float threshold = bounded(readField(s.gateThreshold[b]), 0.0f, 1.0f, 0.5f);
        const bool gateOn = threshold > 0.0157f;
        const float silenceDb = 20.0f * std::log10(std::max(threshold, 1e-6f));
        const float toCentre = bounded(readField(s.gateTargetSpeed[b]), 0.0f, 12.0f, 0.0f) * seconds;
        const float recovery = bounded(readField(s.gateRecoverySpeed[b]), 0.0f, 12.0f, 0.0f) * seconds;
        for (int32_t c = 0; c < channels; ++c) {
            const float now = correctionStarted ? correctionDb[b][c] : 0.0f;
            float v = now;
            if (silent[b][c]) {
                next[b][c] = now;
                continue;
            }
            if (gateOn && density[b][c] < recentDensity[b][c] + silenceDb) {
                gated[b][c] = 1;
                v = now > 0.0f ? std::max(now - toCentre, 0.0f) : std::min(now + toCentre, 0.0f);
            } else {
                if (gated[b][c]) recovering[b][c] = 1;
                gated[b][c] = 0;
                const float goal = want[b][c];
                const float tau = std::fabs(goal - now) > 6.0f ? adjustMs * kick : adjustMs;
                const float share = 1.0f - std::exp(-seconds * 1000.0f / tau);
                v = (immediate && goal < now) ? goal : now + share * (goal - now);
                if (recovering[b][c] && recovery > 0.0f) v = std::clamp(v, now - recovery, now + recovery);
                if (std::fabs(v - goal) < 0.5f) recovering[b][c] = 0;
            }
            next[b][c] = v;
            recentDensity[b][c] += recentShare * (density[b][c] - recentDensity[b][c]);
        }
        if (channels == 2) {
            const AgcEngineSettings* a = s.bandAgc[b].get();
            const float link =
                a ? readInRowOf<kMultibandBandEngineRows, &AgcEngineSettings::channelLinking>(*a) : 32.0f;
            const float gap = next[b][0] - next[b][1];
            if (link < 32.0f && std::fabs(gap) > link) {
                const float mid = 0.5f * (next[b][0] + next[b][1]);
                const float half = 0.5f * std::copysign(link, gap);
                next[b][0] = mid + half;
                next[b][1] = mid - half;
            }
        }
    }
    if (flat > 0.0f && corrected > 1) {
        for (int32_t c = 0; c < channels; ++c) {
            float mean = 0.0f;
            for (int32_t b = 0; b < corrected; ++b) mean += next[b][c];
            mean /= static_cast<float>(corrected);
            for (int32_t b = 0; b < corrected; ++b) next[b][c] += flat * (mean - next[b][c]);
        }
    }
    for (int32_t b = 0; b < bandCount; ++b) {
        const AgcEngineSubSettings* sub = s.bandEngine[b].get();
        const float mix = b < corrected && sub
                              ? readInRowOf<kCorrectionMixRow, &AgcEngineSubSettings::bandOutputLevel>(*sub)
                              : 1.0f;
        for (int32_t c = 0; c < channels; ++c) {
            float* g = bandGains + (2 * b + c) * kRow;
            const float from = (b < corrected && correctionStarted ? dbGain(correctionDb[b][c]) : 1.0f) * mix;
            const float to = (b < corrected ? dbGain(next[b][c]) : 1.0f) * mix;
            if (from == to) {
                std::fill(g, g + length, to);
            } else {
                const float step = (to - from) / static_cast<float>(commit);
                for (int32_t i = 0; i < length; ++i)
                    g[i] = i < commit ? from + step * static_cast<float>(i) : to;
            }
            if (b < corrected) correctionDb[b][c] = next[b][c];
        }
    }
    correctionStarted = 1;
}

float MultibandDynamics::bandClipLevel(int32_t band) const
{
    if (!mastersApply()) return 0.0f;
    const float level = readField(settings->bandClipLevel[band]);
    return (std::isfinite(level) && level > 0.0f && level < MultibandSettings::kBandClipOff) ? level : 0.0f;
}

float MultibandDynamics::clipBandSample(float x, float level, bool soft)
{
    const float a = std::fabs(x);
    if (!soft) return a > level ? std::copysign(level, x) : x;
    const float half = 0.5f * level;
    if (a <= half) return x;
    return std::copysign(half + half * std::tanh((a - half) / half), x);
}

void MultibandDynamics::speedUpSuddenDrops()
{
    if (!mastersApply()) return;
    const MultibandSettings& s = *settings;
    const int32_t commit = length - overlap > 0 ? length - overlap : length;
    const float release = readInRowOf<kMultiband1Fields, &MultibandSettings::releaseMultiplier>(s);
    const float recentShare = 1.0f - std::exp(-static_cast<float>(commit) / (rate * 1.0f));
    // Each protected band's depth of drop (0 .. 1), and the deepest.
    float depths[kBands] = {};
    float deepest = 0.0f;
    // Each band's sum of squares over its channels in order, four bands
    // side by side.
    double bandSums[kBands] = {};
    for (int32_t c = 0; c < channels; ++c) {
        const float* rows[kBands];
        for (int32_t b = 0; b < bandCount; ++b) rows[b] = bandAudio + (2 * b + c) * kRow;
        addSquaresRows(rows, bandSums, bandCount, commit);
    }
    for (int32_t b = 0; b < bandCount; ++b) {
        const double sum = bandSums[b];
        const float power = static_cast<float>(sum / std::max(commit * channels, 1));
        float& recent = dropRecentPower[b];
        const float before = recent > 0.0f ? recent : power;
        recent = before + recentShare * (power - before);
        const AgcEngineSettings* a = s.bandAgc[b].get();
        if (!a || !s.bandEngine[b] || !readField(a->suddenDropOn)) continue;
        const float start = readInRowOf<kMultibandSuddenDropStartRow, &AgcEngineSettings::suddenDropThreshold>(*a);
        const float end = std::min(
            readInRowOf<kMultibandSuddenDropFullRow, &AgcEngineSettings::suddenDropThresholdEnd>(*a), start);
        // The drop as an amplitude ratio against the recent level.
        const float ratio = before > 0.0f ? std::sqrt(power / before) : 1.0f;
        float depth = 0.0f;
        if (ratio < start)
            depth = start > end
                        ? std::min(std::log(start / std::max(ratio, 1e-9f)) / std::log(start / end), 1.0f)
                        : 1.0f;
        depths[b] = depth;
        deepest = std::max(deepest, depth);
    }
    // The adaptive types: a band follows its own drop by the independence
    // share and the deepest band's by the rest, and speeds up to its own
    // "Speedup" at the full depth (x1 there leaves the release).
    const bool adaptive = kind == 3 || kind == 7;
    const float independence = adaptive
                                   ? readInRowOf<kMultiband1Fields, &MultibandSettings::dropIndependence>(s)
                                   : 1.0f;
    for (int32_t b = 0; b < bandCount; ++b) {
        const AgcEngineSettings* a = s.bandAgc[b].get();
        if (!a || !s.bandEngine[b] || !readField(a->suddenDropOn)) continue;
        const float depth = independence * depths[b] + (1.0f - independence) * deepest;
        const float speedup =
            readInRowOf<kMultibandSuddenDropSpeedupRow, &AgcEngineSettings::suddenDropRelativeSpeedup>(*a);
        float faster = 1.0f + 9.0f * speedup * depth;
        if (adaptive)
            faster *= 1.0f + (bounded(readField(s.adaptiveDropSpeedup[b]), 1.0f, 8.0f, 1.0f) - 1.0f) * depth;
        masterTrims[b].releaseTrim = release / faster;
    }
}

const float* MultibandDynamics::gateWidebandRelease()
{
    const MultibandSettings& s = *settings;
    constexpr float kOff = MultibandSettings::kWidebandGateOff;
    const float freeze = readInRowOf<kMultiband1Fields, &MultibandSettings::widebandGateFreeze>(s);
    const float slowdown = std::max(
        readInRowOf<kMultiband1Fields, &MultibandSettings::widebandGateSlowdown>(s), freeze);
    if (!(freeze > kOff || slowdown > kOff) || !block || length < 1 || !(rate > 0.0f)) {
        widebandGatePower = 0.0f;
        return nullptr;
    }
    const float speed = readInRowOf<kMultiband1Fields, &MultibandSettings::widebandGateSpeed>(s);
    const float share = 1.0f - std::exp(-speed / (0.1f * rate));
    const float scale = agcDrive() * masterDensity();
    // The power of a sample: the mean over the channels, as the bands take it.
    const float weight = scale * scale / static_cast<float>(channels);
    auto powerAt = [&](int32_t i) {
        float p = 0.0f;
        for (int32_t c = 0; c < channels; ++c) {
            const float x = block[c * kRow + i];
            p += x * x;
        }
        return p * weight;
    };
    const float inverse = 1.0f / std::max(slowdown - freeze, 1.0f);
    auto opening = [&](float power) {
        return std::min(std::max(std::sqrt(power) - freeze, 0.0f) * inverse, 1.0f);
    };
    // The block's own part (past the fade-in overlap, up to the commit)
    // moves the level; the overlaps keep the level at their edge.
    const int32_t commit = length - overlap > 0 ? length - overlap : length;
    const int32_t from = overlap < commit ? overlap : 0;
    float power = widebandGatePower;
    if (!(power > 0.0f)) {
        float sum = 0.0f;
        for (int32_t i = from; i < commit; ++i) sum += powerAt(i);
        power = sum / static_cast<float>(commit - from);
    }
    const float start = opening(power);
    for (int32_t i = 0; i < from; ++i) widebandGateRow[i] = start;
    for (int32_t i = from; i < commit; ++i) {
        power += share * (powerAt(i) - power);
        widebandGateRow[i] = opening(power);
    }
    const float end = opening(power);
    for (int32_t i = commit; i < length; ++i) widebandGateRow[i] = end;
    // A level that is no number starts again at the next block.
    widebandGatePower = std::isfinite(power) ? power : 0.0f;
    return widebandGateRow;
}

}  // namespace velorin
