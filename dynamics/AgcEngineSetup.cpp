// Construction, reset and the per-block set-up of the AGC engine: change
// detection, side-chain weights, detection mode and decimation, the
// decimated level table, the block weighting, the RMS window, the scratch
// buffers of the block. The coefficients are AgcEngineTables.cpp's.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/ScratchPool.h"
#include "core/ZeroedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/EngineMath.h"

namespace velorin {

using namespace engine;

namespace {

// The least RMS size (ms) the detector's window takes: none below 0 (its
// rows start at 0), and one for the forced design, whose detector always
// smooths.
constexpr int32_t kRmsSizeFloor = 0;
constexpr int32_t kForcedRmsSizeFloor = 1;

// Bytes of the settings block that take part in change detection: every
// field up to and including windowCenterSpeed; of the detector record every
// field up to and including window.
int32_t settingsImageBytes(const AgcEngineSettings& s)
{
    return static_cast<int32_t>(reinterpret_cast<const uint8_t*>(&s.windowCenterSpeed + 1) -
                                reinterpret_cast<const uint8_t*>(&s));
}

int32_t subSettingsImageBytes(const AgcEngineSubSettings& s)
{
    return static_cast<int32_t>(reinterpret_cast<const uint8_t*>(&s.window + 1) -
                                reinterpret_cast<const uint8_t*>(&s));
}

// Piecewise linear weight: value + slope x (f - start) from the last row
// whose start is at most f; below the first row the first row applies.
struct WeightRow {
    float start;
    float value;
    float slope;
};

constexpr WeightRow kLowFrequencyRows[] = {
    {0.0f, 0.175f, 0.005f},     {10.0f, 0.225f, 0.0075f},  {20.0f, 0.3f, 0.01f},
    {30.0f, 0.4f, 0.013f},      {40.0f, 0.53f, 0.0101f},   {50.0f, 0.631f, 0.0093f},
    {60.0f, 0.724f, 0.0035f},   {80.0f, 0.794f, 0.00335f}, {100.0f, 0.861f, 0.00105f},
    {200.0f, 0.966f, 0.00034f}, {300.0f, 1.0f, 0.0f},
};

// Below 500 Hz the weight is 1.0 (the first row's value at its start).
constexpr WeightRow kHighFrequencyRows[] = {
    {0.0f, 1.0f, 0.0f},
    {500.0f, 1.0f, 0.00013333333f},
    {800.0f, 1.04f, 0.0002f},
    {1000.0f, 1.08f, 0.00045f},
    {1400.0f, 1.26f, 0.00023333334f},
    {2000.0f, 1.42f, 0.00011f},
    {3000.0f, 1.53f, 0.00002745f},
    {5000.0f, 1.5849f, 0.0f},
};

template <size_t N>
float piecewiseWeight(const WeightRow (&rows)[N], float f)
{
    const WeightRow* row = &rows[0];
    for (const WeightRow& r : rows) {
        if (f >= r.start) row = &r;
    }
    if (row == &rows[0] && !(f >= rows[0].start)) return rows[0].value;
    return row->value + row->slope * (f - row->start);
}

// The owner's decimation level as a shift: above 4 gives 4, 3 and 4 give 3.
int32_t shiftForLevel(int32_t level)
{
    if (level > 4) return 4;
    if (level >= 3) return 3;
    if (level == 2 || level == 1) return level;
    return 0;
}

const float* orOnes(const float* table)
{
    return table ? table : kUnitSideInput.data();
}

}  // namespace

// Chain inputs compared bit for bit (a NaN input equals itself).
bool AgcEngine::InputCopies::sameBitsAs(const InputCopies& b) const
{
    return sameBits(gainExponent, b.gainExponent) && sameBits(sharedDrive, b.sharedDrive) &&
           sameBits(threshold, b.threshold) && kind == b.kind && sameBits(gateLevel, b.gateLevel) &&
           sameBits(gateFreeze, b.gateFreeze) && wholeBandRms == b.wholeBandRms && families == b.families &&
           sameBits(thresholdTrim, b.thresholdTrim) && sameBits(attackTrim, b.attackTrim) &&
           sameBits(releaseTrim, b.releaseTrim) && sameBits(releaseDivisor, b.releaseDivisor) &&
           sameBits(symmetricScale, b.symmetricScale) && sameBits(attackScale, b.attackScale) &&
           sameBits(releaseScale, b.releaseScale) && sameBits(levelOffset, b.levelOffset) &&
           extraOn == b.extraOn && gateOff1 == b.gateOff1 && gateOff2 == b.gateOff2 &&
           decimationLevel == b.decimationLevel;
}

AgcEngine::SetupModes AgcEngine::deriveModes(const AgcEngineSettings& s, const AgcEngineSubSettings& sub,
                                             bool forced, int32_t levelShift)
{
    SetupModes m;
    m.forced = forced;
    m.mode = forced ? 9 : sub.detectionType;
    const bool sym = (s.symmetricAgc || s.lowLevelBoostMode) ? !s.legacyMode : true;
    m.modeClass = 3;  // any class outside 0..2
    m.notPlainPeak = true;
    if (forced) {
        m.rmsFamily = true;
        m.modeClass = 1;
        m.symDetect = sym;
        m.rmsWindowOn = true;
    } else {
        switch (m.mode) {
        case 0:
            m.peakType = true;
            m.notPlainPeak = false;
            m.modeClass = -8;
            break;
        case 1:
        case 4:
            m.meanFamily = true;
            m.modeClass = m.mode - 8;
            break;
        case 5:
        case 6:
            m.rmsFamily = true;
            m.modeClass = m.mode - 8;
            m.rmsWindowOn = true;
            break;
        case 7:
            m.notPlainPeak = false;
            m.modeClass = -1;
            break;
        case 8:
            m.meanFamily = true;
            m.modeClass = 0;
            break;
        case 9:
            m.rmsFamily = true;
            m.modeClass = 1;
            m.symDetect = sym;
            m.rmsWindowOn = true;
            break;
        case 10:
            m.rmsFamily = true;
            m.peakType = true;
            m.modeClass = 2;
            m.symDetect = sym;
            break;
        default:  // 2, 3 and every type outside 0..10
            break;
        }
    }
    m.rmsSize = forced ? std::max(kForcedRmsSizeFloor, s.rmsSizeMs) : std::max(kRmsSizeFloor, s.rmsSizeMs);
    m.rmsSizeZero = forced ? false : s.rmsSizeMs < 1;
    if (!forced) {
        // The cases in their order of priority; two give the same shift.
        if (((s.lowCpu && (m.rmsFamily || m.meanFamily)) || m.mode == 7) && !m.peakType)
            m.shift = 4;  // NOLINT(bugprone-branch-clone)
        else if (s.symmetricAgc && m.rmsSize > 0 && !s.legacyMode)
            m.shift = 4;
        else
            m.shift = 0;
    } else {
        m.shift = (s.adaptivePeakMode == 0 && !s.vavazadoruvoPeakMode) ? 4 : std::clamp(levelShift, 0, 4);
    }
    return m;
}

float AgcEngine::lowFrequencyWeight(float f)
{
    return piecewiseWeight(kLowFrequencyRows, f);
}

float AgcEngine::highFrequencyWeight(float f)
{
    if (!(f >= 500.0f)) return 1.0f;
    return piecewiseWeight(kHighFrequencyRows, f);
}

// ---- Construction, reset, destruction ----

void AgcEngine::useSettings(AgcEngineSettings* block)
{
    if (!block || block == settings) return;
    settings = block;
    detect.needsFullUpdate = 1;
    sideChainKey = SideChainKey{};
    inputs.forceSidechainCurve = 1;
}

AgcEngine::AgcEngine(AgcEngineSettings* settingsBlock, uint8_t variantByte, int32_t resolution)
{
    DspModule::reset();
    inputs.decimationLevel = 0;
    settings = settingsBlock;
    variant = variantByte;
    curveResolution = std::clamp(resolution, 1, kMaxResolution);
    curveResolutionF = static_cast<float>(curveResolution);
    geometry.blockLength = -1;
    geometry.overlap = -1;
    // reset() without the weighting table's ones: the table is read only by
    // the band loops of a block, after prepareBlock, and an engine's first
    // prepareBlock always runs the whole set-up (needsFullUpdate starts at
    // 1), which writes the table (every entry, or with a weight exponent the
    // block's entries, the only ones read). An engine that never runs leaves
    // its pages untouched.
    resetState();
    // Ones until a band's row is built: one shared row, so that an engine
    // that never runs leaves its own rows untouched.
    static const auto ones = [] {
        std::array<float, kReleaseTableSize + 1> row;
        row.fill(1.0f);
        return row;
    }();
    for (const float*& row : bandReleaseRows) row = ones.data();
    for (auto& key : releaseTableKey) std::fill(std::begin(key), std::end(key), -1.0f);
    detect.thresholdLevel = 8192.0f;
}

AlignedPtr<AgcEngine> AgcEngine::create(AgcEngineSettings* settingsBlock, uint8_t variantByte,
                                        int32_t resolution)
{
    return makeAlignedZeroed<AgcEngine>(settingsBlock, variantByte, resolution);
}

AgcEngine::~AgcEngine() = default;

void AgcEngine::destroy(AgcEngine* engine)
{
    delete engine;
}

void AgcEngine::reset()
{
    resetState();
    buildWeighting(nullptr, weightExponent);
}

void AgcEngine::resetState()
{
    DspModule::reset();
    inputs.inGainExponent = 0.0f;
    gainInitPending = 1;
    weightExponent = -1.0f;
    static constexpr float kSlotDefaults[kDesignBSlots] = {0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1};
    for (int32_t b = 0; b < kBands; ++b) {
        for (int32_t c = 0; c < kChannels; ++c) {
            bandState.gainState[b][c] = 4096.0f;
            bandState.unityFactor[b][c] = 1.0f;
            std::copy(std::begin(kSlotDefaults), std::end(kSlotDefaults), bandState.committedState[b][c]);
        }
    }
    for (int32_t c = 0; c < kChannels; ++c) {
        float* r = bandState.committedState[0][c];
        std::fill(r + 12, r + 18, 1.0f);
        std::fill(r + 20, r + 40, 1.0f);
        r[40] = 0.0f;
        std::fill(r + 41, r + 46, 1.0f);
        r[46] = r[47] = 1e-6f;
        r[48] = 0.0f;
        std::fill(r + 49, r + 53, 1.0f);
        channelState.meterLowLevelMax[c] = channelState.meterLowCoupledMax[c] = 0.0f;
        channelState.meterLowLevelRestart[c] = 0;
        bandCoupling[c] = lowLevelFactor[c] = meterOverloadMax[c] = 0.0f;
        meterGateMin[c] = meterTrackMin[c] = meterTrackFloor[c] = 1.0f;
        meterGateRestart[c] = meterTrackRestart[c] = meterOverloadRestart[c] = 0;
        channelState.limiterMix[c] = inputs.limiterMixNext[c] = 0.0f;
        channelState.useAltGains[c] = channelState.limiterGainsSet[c] = 0;
        channelState.extraBlend[c][0] = channelState.extraBlend[c][1] = 1.0f;
        channelState.extraMidRatio[c] = channelState.limitMidRatio[c] = 1.0f;
        channelState.limitTrack[c][0] = channelState.limitTrack[c][1] = 1.0f;
        channelState.centreGain[c] = 1.0f;
        meters.reportedGain[c] = meters.minAppliedGain[c] = meters.heldMinGain[c] = 1.0f;
        meters.heldMinReset[c] = 0;
    }
    inputs.inAttackScale = inputs.inReleaseScale = 1.0f;
    inputs.inLevelOffset = 0.0f;
    inputs.inExtraOn = 0;
    inputs.inSymmetricScale = 1.0f;
    inputs.inGateOff1 = inputs.inGateOff2 = 0;
    bandState.loopCounter = 1;
    std::fill(std::begin(bandState.loopState), std::end(bandState.loopState), 1.0f);
    decimator.decimated = 0;
    decimator.decimation = 1;
    decimator.decimationShift = 0;
    decimator.decimationScale = 1.0f;
    inputs.lowCutHz = 0.0f;
    resetGainHistograms();
    detect.needsFullUpdate = 1;
    detect.forceSymRms = 0;
    detect.adaptivePeakMode = 0;
    detect.vavazadoruvoPeakMode = 0;
}

// ---- Weighting table ----

void AgcEngine::setWeightExponent(const BlockInfo* info, float exponent)
{
    weightExponent = exponent;
    buildWeighting(info, exponent);
}

void AgcEngine::buildWeighting(const BlockInfo* info, float exponent)
{
    if (weightExponent < 0.0f || !info) {
        std::fill(std::begin(tables.weightingTable), std::end(tables.weightingTable), 1.0f);
        return;
    }
    const int32_t length = std::clamp(info->frameLength, 0, kRow);
    const float* c = orOnes(info->tables ? info->tables->fadeOutWeight : geometry.clipShapeTable);
    float* t = tables.weightingTable;
    float f = 0.0f;
    for (int32_t i = 0; i < length; ++i) {
        t[i] = std::pow(c[i], exponent);
        f = std::max(f, t[i]);
    }
    if (length < 2) {
        std::fill(t, t + length, 1.0f);
        return;
    }
    const float g = std::max(0.0f, 2.0f * t[0] - t[1]);
    float r = 0.0f;
    for (int32_t i = length - 1; i >= 0; --i) {
        r = std::max(r, t[i]);
        const float m = (r - g) / (f - g);
        t[i] = m <= 0.50000006f ? std::sqrt(2.0f * m) : 1.0f;
    }
    if (decimator.decimated) {
        const int32_t d = decimator.decimation;
        for (int32_t i = 0; i < length; i += d) {
            float sum = 0.0f;
            for (int32_t k = i; k < std::min(i + d, length); ++k) sum += t[k];
            t[i >> decimator.decimationShift] = sum / static_cast<float>(d);
        }
    }
}

// ---- Block set-up ----

AgcEngine::InputCopies AgcEngine::currentInputs() const
{
    InputCopies now;
    now.gainExponent = inputs.inGainExponent;
    now.sharedDrive = readField(inputs.inSharedDrive);
    const AgcEngineSubSettings& sub = *settings->subSettings;
    now.threshold = detectorThreshold(sub);
    now.kind = detectorKind(sub);
    now.gateLevel = symmetricGateLevel(sub);
    now.gateFreeze = symmetricGateFreeze(*settings);
    now.wholeBandRms = readField(inputs.inWholeBandRms);
    now.families = readField(inputs.inFamilies);
    now.thresholdTrim = thresholdTrimOf(sub);
    now.attackTrim = attackTrimOf(sub);
    now.releaseTrim = releaseTrimOf(sub);
    now.releaseDivisor = releaseDivisorOf(sub);
    now.symmetricScale = inputs.inSymmetricScale;
    now.attackScale = inputs.inAttackScale;
    now.releaseScale = inputs.inReleaseScale;
    now.levelOffset = inputs.inLevelOffset;
    now.extraOn = inputs.inExtraOn;
    now.gateOff1 = inputs.inGateOff1;
    now.gateOff2 = inputs.inGateOff2;
    now.decimationLevel = shiftForLevel(inputs.decimationLevel);
    return now;
}

void AgcEngine::setSharedTarget(float threshold, int32_t kind)
{
    publishField(inputs.inSharedThreshold, threshold);
    publishField(inputs.inSharedKind, kind);
}

void AgcEngine::setSharedGate(float level, float freeze)
{
    publishField(inputs.inSharedGateLevel, level);
    publishField(inputs.inSharedGateFreeze, freeze);
}

void AgcEngine::setBandSwitches(bool wholeBandRms, bool families)
{
    publishField(inputs.inWholeBandRms, static_cast<uint8_t>(wholeBandRms ? 1 : 0));
    publishField(inputs.inFamilies, static_cast<uint8_t>(families ? 1 : 0));
}

void AgcEngine::setMasterTrims(float threshold, float attack, float release, float releaseDivisor)
{
    publishField(inputs.inThresholdTrim, threshold);
    publishField(inputs.inAttackTrim, attack);
    publishField(inputs.inReleaseTrim, release);
    publishField(inputs.inReleaseDivisor, releaseDivisor);
}

void AgcEngine::takeSharedBandValues(const AgcEngine& owner)
{
    setSharedTarget(readField(owner.inputs.inSharedThreshold), readField(owner.inputs.inSharedKind));
    setSharedGate(readField(owner.inputs.inSharedGateLevel), readField(owner.inputs.inSharedGateFreeze));
}

bool AgcEngine::scratchReady() const
{
    return scratch.detectorBuffer && scratch.limiterGains && scratch.auxLevels &&
           scratch.limiterGainsSmoothed && scratch.altGains && scratch.secondGains && scratch.spareBuffer &&
           scratch.bandGainBuffers[0] && scratch.bandGainBuffers[1];
}

void AgcEngine::prepareBlock(const FftWorkMemory* work, const BlockInfo& info)
{
    // 1. Work pointers and block context. The lane's block arrives windowed
    // by the synthesis window U. The detector weights it by the analysis
    // ratio (so the overlap sum of consecutive blocks is the plain signal),
    // scales an overlap-added sum by tailInverse and a plain tail by
    // 1 / U; the tail weight of the block's statistics (and the level
    // table) is fadeOutWeight, whose RMS over the block and its second half
    // are the two reference levels; the limiters see the plain signal
    // through reciprocal = 1 / floorWindow. Without tables every window is 1.
    if (work) bindWorkPointers(this, work);
    const AnalysisTables* t = info.tables;
    geometry.clipShapeTable = orOnes(t ? t->fadeOutWeight : nullptr);
    geometry.synthesisWindow = orOnes(t ? t->analysisRatio : nullptr);
    geometry.overlapOutputWindow = orOnes(t ? t->tailInverse : nullptr);
    geometry.tailWindow = orOnes(t ? t->inverseWindowSoft : nullptr);
    geometry.levelTable = geometry.clipShapeTable;
    geometry.peakWeight = orOnes(t ? t->reciprocal : nullptr);
    geometry.peakWeightInverse = orOnes(t ? t->floorWindow : nullptr);
    geometry.blockLevelRef[0] = t && t->fadeOutRms[0] > 0.0f ? t->fadeOutRms[0] : 1.0f;
    geometry.blockLevelRef[1] = t && t->fadeOutRms[1] > 0.0f ? t->fadeOutRms[1] : 1.0f;

    // 2. Geometry.
    const int32_t length = std::clamp(info.frameLength, 0, kRow);
    const int32_t order = std::clamp(info.fftOrder, 1, 12);
    const bool geometryChanged = length != geometry.blockLength || info.overlap != geometry.overlap ||
                                 !sameBits(info.sampleRate, sampleRate()) || order != fftOrder();
    geometry.blockLength = length;
    geometry.overlap = info.overlap;
    setSampleRate(info.sampleRate);
    setFftOrder(order);

    AgcEngineSettings& s = *settings;
    AgcEngineSubSettings& sub = *s.subSettings;

    // 3. Side-chain weights.
    const int8_t head = (sub.bs1770Head ? sub.bs1770Head : sub.bs1770Both) ? 1 : 0;
    const int8_t bass = (sub.bs1770Bass ? sub.bs1770Bass : sub.bs1770Both) ? 1 : 0;
    const int8_t eq = sub.sidechainEqOn ? 1 : 0;
    SideChainKey& key = sideChainKey;
    const bool rebuild = !sameBits(key.sampleRate, sampleRate()) || key.head != head || key.bass != bass ||
                         key.eq != eq ||
                         (eq && (key.counter1 != sub.sidechainEq.changeCounter() ||
                                 key.counter2 != sub.sidechainEq.generation() ||
                                 sub.sidechainEq.settingsChanged())) ||
                         key.fftSize != fftSize();
    const uint8_t forcedNow = (readField(inputs.inWholeBandRms) || (detectorKind(sub) & ~4) == 3) ? 1 : 0;
    bool unchanged = false;
    if (rebuild) {
        key.sampleRate = sampleRate();
        key.head = head;
        key.bass = bass;
        key.eq = eq;
        key.fftSize = fftSize();
        const bool force = inputs.forceSidechainCurve != 0;
        inputs.forceSidechainCurve = 0;
        sub.sidechainEq.computeCurve(fftSize(), tables.sidechainEqCurve, key.curve, force, sampleRate());
        key.counter1 = sub.sidechainEq.changeCounter();
        key.counter2 = sub.sidechainEq.generation();
        for (int32_t k = 0; k <= halfSize(); ++k) {
            const float f = static_cast<float>(k) * sampleRate() / static_cast<float>(fftSize());
            float w = bass ? lowFrequencyWeight(f) : 1.0f;
            if (head) w *= highFrequencyWeight(f);
            if (eq) w *= fromDb(tables.sidechainEqCurve[k]);
            tables.sidechainWeights[k] = w;
        }
    } else {
        // 4. The fast path.
        const InputCopies now = currentInputs();
        unchanged = !detect.needsFullUpdate &&
                    geometry.overlapFlag == static_cast<uint8_t>(info.overlapsHalf) &&
                    detect.forceSymRms == forcedNow && detect.adaptivePeakMode == s.adaptivePeakMode &&
                    detect.vavazadoruvoPeakMode == s.vavazadoruvoPeakMode &&
                    sameAsRecord(settingsImage, s, static_cast<size_t>(settingsImageBytes(s))) &&
                    sameAsRecord(subSettingsImage, sub, static_cast<size_t>(subSettingsImageBytes(sub))) &&
                    now.sameBitsAs(inputCopies);
    }
    for (int32_t c = 0; c < kChannels; ++c) {
        channelState.limiterMix[c] = inputs.limiterMixNext[c];
        inputs.limiterMixNext[c] = 0.0f;
        channelState.useAltGains[c] = 0;
        channelState.limiterGainsSet[c] = 0;
    }
    const bool levelTableMoved = decimator.decimated && length > 0 &&
                                 !sameBits(geometry.levelTable[length - 1], decimatedKeyLast);
    if (!unchanged || geometryChanged || levelTableMoved) updateDerivedState(info);
    quietReleaseValues();

    // 13. Per-block work.
    std::copy(std::begin(bandCoef.holdCoef), std::end(bandCoef.holdCoef), bandCoef.holdCoefWork);
    std::copy(std::begin(bandCoef.releaseWeightRise), std::end(bandCoef.releaseWeightRise),
              bandCoef.releaseWeightRiseWork);
    std::copy(std::begin(bandCoef.attackRate), std::end(bandCoef.attackRate), bandCoef.attackRateWork);
    std::fill(std::begin(bandCoef.bandLevelFactors), std::end(bandCoef.bandLevelFactors), 1.0f);
    geometry.scratchPool = info.scratchPool;
    if (geometry.scratchPool) {
        float** const claims[kBlockBuffers] = {
            &scratch.detectorBuffer,       &scratch.limiterGains,       &scratch.auxLevels,
            &scratch.limiterGainsSmoothed, &scratch.altGains,           &scratch.secondGains,
            &scratch.spareBuffer,          &scratch.bandGainBuffers[0], &scratch.bandGainBuffers[1]};
        for (float** slot : claims) *slot = claim_ss(geometry.scratchPool);
    }
}

void AgcEngine::updateDerivedState(const BlockInfo& info)
{
    AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    const int32_t length = geometry.blockLength;

    // 5. Snapshot.
    // The walkers may write the records meanwhile: taken field by field.
    readRecordBytes(settingsImage, s, static_cast<size_t>(settingsImageBytes(s)));
    readRecordBytes(subSettingsImage, sub, static_cast<size_t>(subSettingsImageBytes(sub)));
    inputCopies = currentInputs();
    detect.needsFullUpdate = 0;

    // 6. Flags.
    detect.forceSymRms = (readField(inputs.inWholeBandRms) || (detectorKind(sub) & ~4) == 3) ? 1 : 0;
    detect.adaptivePeakMode = s.adaptivePeakMode;
    detect.vavazadoruvoPeakMode = s.vavazadoruvoPeakMode;
    detect.limiterActive = s.limitType == 3 ? (s.limitOffset < 1024.0f) : (sub.limitLevel < 2050000.0f);

    // 7. Detection mode and its families.
    const SetupModes m = deriveModes(s, sub, detect.forceSymRms, inputCopies.decimationLevel);
    detect.detectionMode = m.mode;
    detect.rmsFamily = m.rmsFamily;
    detect.symDetect = m.symDetect;
    detect.rmsWindowOn = m.rmsWindowOn;
    detect.modeClass = m.modeClass;
    detect.rmsSize = m.rmsSize;
    detect.rmsSizeZero = m.rmsSizeZero;

    // 8. Decimation.
    decimator.decimationShift = m.shift;
    decimator.decimated = m.shift > 0 ? 1 : 0;
    decimator.decimation = 1 << m.shift;
    decimator.decimationScale = 1.0f / static_cast<float>(decimator.decimation);
    decimator.levelInput = decimator.decimated ? tables.decimatedLevels : geometry.levelTable;
    buildWeighting(&info, weightExponent);
    geometry.overlapFlag = info.overlapsHalf ? 1 : 0;

    // 9. Decimated level table.
    if (decimator.decimated && length > 0 &&
        (!sameBits(geometry.levelTable[length - 1], decimatedKeyLast) ||
         decimatedKeyShift != decimator.decimationShift)) {
        decimatedKeyLast = geometry.levelTable[length - 1];
        decimatedKeyShift = decimator.decimationShift;
        for (int32_t i = 0; i < length; i += decimator.decimation) {
            float sum = 0.0f;
            for (int32_t k = i; k < std::min(i + decimator.decimation, length); ++k)
                sum += geometry.levelTable[k];
            tables.decimatedLevels[i >> decimator.decimationShift] = sum * decimator.decimationScale;
        }
    }

    // 10. Block weighting.
    const int32_t n = length >> decimator.decimationShift;
    if (length != weightingKeyLength || geometry.overlap != weightingKeyOverlap ||
        decimator.decimationShift != weightingKeyShift) {
        weightingKeyLength = length;
        weightingKeyOverlap = geometry.overlap;
        weightingKeyShift = decimator.decimationShift;
        weightingChanged = 1;
        const int32_t o = std::max(geometry.overlap, 0) >> decimator.decimationShift;
        int32_t n1 = geometry.overlapFlag ? std::max(o, n - o) : n - o;
        n1 = std::clamp(n1, 0, n);
        for (int32_t p = 0; p < n; ++p)
            tables.blockWeighting[p] = p < n1 ? 1.0f : geometry.clipShapeTable[p * decimator.decimation];
    }

    // 11. RMS window.
    const bool build = detect.rmsWindowOn && !(s.symmetricAgc && s.legacyMode) && detect.rmsSize > 0;
    if (!build) {
        if (tables.rmsWindowActive || tables.rmsWindowLength != 0.0f) {
            rmsCachedHalfWidth = 0;
            weightingChanged = 1;
        }
        tables.rmsWindowActive = 0;
        tables.rmsWindowLength = 0.0f;
    } else {
        const float span = atMost(0.0005f * sampleRate() * static_cast<float>(detect.rmsSize),
                                  static_cast<float>(fftSize()));
        const int32_t len = decimator.decimation / 2 + truncatedIn(1.5f * span, 0, 2 * kMaxFftSize);
        tables.rmsWindowLength = static_cast<float>(len) / static_cast<float>(decimator.decimation);
        const int32_t reach = (len - 1) >> decimator.decimationShift;
        const int32_t h = std::clamp(reach, 0, kMaxRmsHalfWidth);
        tables.rmsWindowActive = reach > 0 ? 1 : 0;
        tables.rmsHalfWidth = h;
        if (h != rmsCachedHalfWidth) {
            rmsCachedHalfWidth = h;
            weightingChanged = 1;
            for (int32_t j = -h; j <= h; ++j) {
                const double x = std::sin(
                    std::numbers::pi * (0.5 + static_cast<double>(j) * decimator.decimation / (2.0 * len)));
                tables.rmsWindow[h + j] = static_cast<float>(x * x);
            }
        }
        if (tables.rmsWindowActive && weightingChanged) {
            for (int32_t p = 0; p < n; ++p) {
                float sum = 0.0f;
                for (int32_t j = -std::min(p, h); j <= std::min(h, n - 1 - p); ++j)
                    sum += tables.blockWeighting[p + j] * tables.rmsWindow[h + j];
                tables.rmsWindowNorm[p] = 1.0f / sum;
            }
            weightingChanged = 0;
        }
    }

    // 12. Coefficients and curve tables.
    computeCoefficients(m);
}

void AgcEngine::releaseScratch()
{
    ScratchPool* pool = geometry.scratchPool;
    float** const order[kBlockBuffers] = {
        &scratch.bandGainBuffers[0], &scratch.bandGainBuffers[1],   &scratch.spareBuffer,
        &scratch.secondGains,        &scratch.limiterGainsSmoothed, &scratch.altGains,
        &scratch.auxLevels,          &scratch.limiterGains,         &scratch.detectorBuffer};
    for (float** slot : order) {
        if (*slot && pool) release_ss(pool, *slot);
        *slot = nullptr;
    }
}

}  // namespace velorin
