// Settings block of one multiband dynamics container (Natural Dynamics,
// Multiband 1 and 2, Auto EQ, Bass EQ, the AGC's single-band container and
// the four-band container). init() configures the layout once and allocates
// the per-band records, which keep their addresses for the life of the
// program; setDefaults() writes the factory values of block and bands.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngineSettings.h"
#include "dynamics/BandEdgeDefaults.h"
#include "dynamics/CompressorTypeSettings.h"

namespace velorin {

constexpr int kMultibandMaxBands = 9;

// The Quick adjust factors the settings walk writes into a multiband block
// (1: as set on the block's own pages).
struct MultibandQuickAdjust {
    float aggressiveness = 1.0f;
    float density = 1.0f;
    float bassDensity = 1.0f;
    float bassBandMix = 1.0f;
    float midsDensity = 1.0f;
    float midsBandMix = 1.0f;
    float presenceDensity = 1.0f;
    float presenceBandMix = 1.0f;
    float highsDensity = 1.0f;
    float highsBandMix = 1.0f;
};

struct alignas(64) MultibandSettings {
    // Band-kind bits of bandKinds.
    static constexpr int32_t kCompressorBands = 1;  // per-band CompressorTypeSettings
    static constexpr int32_t kAgcBands = 2;         // per-band AgcEngineSettings

    uint8_t enabled = 0;
    uint8_t difference = 0;
    int32_t bandKinds = 0;
    int32_t engineKind = 0;
    int32_t engineKindCopy = 0;
    uint8_t sevenBand = 0;
    int32_t bandCount = 0;
    float releaseMultiplier = 1.0f;
    float attackMultiplier = 1.0f;
    // The main page's "Density" (thresholds and band outputs raised together),
    // "Hotter" (divides every attack and release time) and "Master release
    // hold" (the band engines' release hold).
    float density = 1.0f;
    float aggressiveness = 1.0f;
    float releaseHoldMultiplier = 1.0f;
    float leftSlope[kMultibandMaxBands];
    float rightSlope[kMultibandMaxBands];
    // The band frequencies ("Center frequency band N"): the lower edge of
    // each band, rising. Band 0 reaches down to the container's low cut and
    // the highest band in use up to half the sample rate, so band 0's own
    // frequency moves no split; every other band starts at its frequency.
    float lowerEdge[kMultibandMaxBands];
    float flatTop[kMultibandMaxBands];
    float relativeThreshold[kMultibandMaxBands];
    // Wideband linking of the AGC's bands: a band's level is kept above
    // linkAbove and below linkBelow times the wideband level; 0.25 and 4
    // are "off".
    static constexpr float kLinkAboveOff = 0.25f;
    static constexpr float kLinkBelowOff = 4.0f;
    float linkAbove[kMultibandMaxBands];
    float linkBelow[kMultibandMaxBands];
    float outputFactor[kMultibandMaxBands];  // written by the module while it runs
    uint8_t monitor[kMultibandMaxBands];
    int32_t layoutMode = 0;
    // Layout, fixed by init().
    uint8_t nineBandLayout = 0;
    uint8_t eqLayout = 0;
    uint8_t bassLayout = 0;
    uint8_t highCutLayout = 0;
    uint8_t singleBand = 0;
    uint8_t parallel = 0;
    // Per-band records, owned by the block.
    AlignedPtr<AgcEngineSubSettings> bandEngine[kMultibandMaxBands];
    AlignedPtr<CompressorTypeSettings> bandCompressor[kMultibandMaxBands];
    AlignedPtr<AgcEngineSettings> bandAgc[kMultibandMaxBands];
    // Not settings: where each band AGC's engine shows its shape factors.
    AlignedPtr<AgcShapeDisplay> bandShapes[kMultibandMaxBands];
    uint8_t configured = 0;
    // Read by the chain.
    int32_t placement = 0;           // Bass EQ: 0 after the AGC, 1 between the multibands
    float drive = 1.0f;              // "Drive"
    float amplification = 1.0f;      // "Amplification"
    float emphasisTau = 0.0f;        // us; above 0 the emphasis passes are on
    float emphasisUpper = 10000.0f;  // the lowest stop frequency of the pre-emphasis curve
    float parallelMix = 0.5f;        // Multiband 2 share in parallel mode
    float bandOffsetDb[kMultibandMaxBands] = {};
    uint8_t bandOffsetOn[kMultibandMaxBands] = {};
    MultibandQuickAdjust quick;
    // Each band's clipper after its gain ("Clip level band N", linear at
    // +-32768; 2,050,000 and above: off) and its soft form ("Soft clipping").
    static constexpr float kBandClipOff = 2050000.0f;
    float bandClipLevel[kMultibandMaxBands];
    uint8_t bandSoftClip[kMultibandMaxBands];
    // Sudden drop protection of the adaptive types: each band's speed-up at
    // the deepest drop ("Adaptive - Sudden drop speedup", x1 to x8), and how
    // far each band follows its own drop rather than the deepest of all
    // bands ("Sudden drop protection independence", 1: its own).
    float adaptiveDropSpeedup[kMultibandMaxBands];
    // Each band's own density factor ("Density drive band N"), times the
    // block's "Density".
    float bandDensity[kMultibandMaxBands];
    float dropIndependence = 1.0f;
    // The wideband release gate of the types that run an AGC engine per band
    // ("Gate freeze", "Gate slowdown", "Gate speed"): every band's release
    // is held while the wideband level (the RMS of the container's input,
    // as the bands take it, followed over 100 ms / the speed) lies at or
    // below the freeze level, slowed between it and the slowdown level and
    // free above; both at or below 0.3 (their "off") leave the gate out.
    static constexpr float kWidebandGateOff = 0.3f;
    float widebandGateFreeze = 0.0f;
    float widebandGateSlowdown = 0.0f;
    float widebandGateSpeed = 1.0f;
    // The AGC's bass band against its main band: "Bass band linking" keeps
    // the bass band's gain within this factor (1 .. 16) of the main band's,
    // and "Link bass band on speech" moves it, in dB, that share (0 .. 1)
    // of the way to the main band's gain while the speech detection finds
    // speech (times the lane's voice value).
    float bassLink = 16.0f;
    float speechBassLink = 0.0f;
    // Natural Dynamics' expansion of sounds above their average level:
    // "Effect strength" (global and per band), the average's follow speed
    // (share per sample), "Multiply", "Subtract" (dB), "Maximum boost"
    // (share above unity gain) and the rise and fade-out speeds (dB/ms).
    float expansionStrength = 1.0f;
    float bandExpansionStrength[kMultibandMaxBands];
    float expansionFollow[kMultibandMaxBands];
    float expansionMultiply[kMultibandMaxBands];
    float expansionSubtract[kMultibandMaxBands];
    float expansionMaxBoost[kMultibandMaxBands];
    float expansionRise[kMultibandMaxBands];
    float expansionFade[kMultibandMaxBands];
    // "Dynamics Detection" (-0.25 .. 0.25): the expansion takes the level
    // above the average times 1 + 4 x this value.
    float dynamicsDetection[kMultibandMaxBands];
    // The punch filter of the expansion ("Use Punch detection" and its
    // values): the boost is kept to what the band's jump above its recent
    // level allows: multiply x jump - subtract (dB), reduced by spike / jump
    // above "Reduce for jump above" (dB), followed over the rise time (s)
    // and held for the rise time x the spread multiplier.
    uint8_t punchOn[kMultibandMaxBands];
    float punchMultiply[kMultibandMaxBands];
    float punchSubtract[kMultibandMaxBands];
    float punchRiseTime[kMultibandMaxBands];
    float punchSpread[kMultibandMaxBands];
    float punchSpikeDb[kMultibandMaxBands];
    // "Band coupling" (share) pulls each band's boost towards its
    // neighbours'; the lowest and highest bands keep their "freedom" share
    // of their own.
    float expansionCoupling = 0.0f;
    // The peak detector of a band whose detection type is "Peak": its level
    // falls back with "Peak smoothing ms", times (bass detection / the
    // band's centre)^"Smoothing bass power" for a band centred below "Peak
    // bass detection" (Hz).
    float peakSmoothingMs[kMultibandMaxBands];
    float peakBassHz[kMultibandMaxBands];
    int32_t peakBassPower[kMultibandMaxBands];
    // The RMS detector of a band whose detection type is above "Peak": the
    // centred window (ms) of its band engine's level, "RMS block size"; a
    // block without that control keeps the band kernels' 5 ms.
    float rmsBlockMs[kMultibandMaxBands];
    float lowestBandFreedom = 0.0f;
    float highestBandFreedom = 0.0f;
    // "Band coupling" of the compressor types that run an AGC engine per
    // band (share): each band's gain (in dB) moves the share towards the
    // mean of its neighbours' gains, the lowest and highest band by the share
    // x (1 - their freedom above); with "Only pull down" only the moves that
    // lower a band's gain are taken. 0 leaves every band its own gain.
    float gainCoupling = 0.0f;
    uint8_t gainCouplingPullsDownOnly = 0;
    // Band linking of the same types (shares, after the coupling): band 1
    // follows band 2's gain (in dB) by the first share, band 2 band 3's by
    // the second, the second-to-last band the third-to-last's by the third
    // and the last band the second-to-last's by the fourth.
    float gainLinkFirst = 0.0f;
    float gainLinkSecond = 0.0f;
    float gainLinkSecondToLast = 0.0f;
    float gainLinkLast = 0.0f;
    // "Non-linear": the four links (and the speech links) mix the gains as
    // amplitudes instead of in dB, so a band follows a leader that
    // compresses less further than one that compresses more.
    uint8_t gainLinkNonLinear = 0;
    // The speech links (shares): while the lane holds speech, band 1 follows
    // band 2 (and band 2 band 3) by a further share x the voice value of the
    // distance its own link leaves.
    float speechLinkFirst = 0.0f;
    float speechLinkSecond = 0.0f;
    // Band linking in dB (amplitude ratios, 1 .. 32): a band's gain is
    // pulled towards its leader's by at most the ratio's dB (1, 0 dB, pulls
    // nothing; 32, "none", takes the leader's gain whatever the distance).
    // Leaders: band 2 for band 1, band 3 for band 2, and from the top the
    // fifth to last for the fourth to last, the fourth to last for the
    // third to last, the third to last for the second to last, the second
    // to last for the last; the two extra links pull the second to last
    // towards the fourth to last and the last towards the third to last
    // while their band's own link is not "none".
    float dbLink2To1 = 1.0f;
    float dbLink3To2 = 1.0f;
    float dbLinkN4ToN3 = 1.0f;
    float dbLinkN3ToN2 = 1.0f;
    float dbLinkN2ToN1 = 1.0f;
    float dbLinkN1ToN = 1.0f;
    float dbLinkN3ToN1 = 1.0f;
    float dbLinkN2ToN = 1.0f;
    // Soft linking of the dB links (0 off, 1 full, 2 upwards only): a link's
    // pull moves at "Response speed" (the share of the rest covered per
    // second; 0.999 and above at once), with "Upwards only" only the pulls
    // that raise a band.
    int32_t dbLinkSoft = 0;
    float dbLinkSpeed = 0.0f;
    // Spectral Balance Compensation of the types that run an AGC engine per
    // band: a band turned down more than the bands' mean (the ratio of the
    // mean gain to its own) past its threshold (1 .. 4, 100 % .. 400 %) gets
    // back slope / (1 + slope) of the excess (in steps of 6 dB, raised to its
    // power, never more than the excess); "Smooth slope from 100%" starts it
    // at 100 % with a soft knee that meets the straight form at twice the
    // threshold's dB.
    uint8_t balanceOn = 0;
    uint8_t balanceSmoothStart = 0;
    float balanceThreshold[kMultibandMaxBands];
    float balanceSlope[kMultibandMaxBands];
    float balancePower[kMultibandMaxBands];
    // Spectrum correction bands (Auto EQ): written by the settings walk.
    float effectStrength[kMultibandMaxBands];     // share
    float minimumLevel[kMultibandMaxBands];       // "Max cut", dB
    float maximumLevel[kMultibandMaxBands];       // "Max boost", dB
    float speechReduction[kMultibandMaxBands];    // share
    float gateThreshold[kMultibandMaxBands];      // linear
    float gateTargetSpeed[kMultibandMaxBands];    // dB/s
    float gateRecoverySpeed[kMultibandMaxBands];  // dB/s
    // Bass EQ: written by the settings walk.
    int32_t bandMode = 0;  // 0 bands relative to each other, 1 relative to the top band
    int32_t rmsSizeMs = 0;
    uint8_t abruptChangeProtection = 0;
    float abruptChangeReductionDb = 0.0f;
    float speechReductionAllBands = 0.0f;  // share
    uint8_t flatBandTops = 0;
    float flatness = 0.0f;  // share
    uint8_t protectOddShapes = 0;
    uint8_t immediateAttack = 0;
    // Band coupling matrix [row][column] with its per-row automatic and
    // normalize switches (an automatic row's cells: what the container
    // measured, carried in by the settings walk).
    float couplingMatrix[kMultibandMaxBands][kMultibandMaxBands];
    uint8_t couplingAuto[kMultibandMaxBands];
    uint8_t couplingNormalize[kMultibandMaxBands];

    MultibandSettings() { writeBandDefaults(); }

    // Whether a band below the band count uses wideband linking (its link
    // above is above 0.25 or its link below under 4). The lanes call it
    // while the walkers write the fields.
    bool widebandLinked() const
    {
        const int32_t n = std::min(readField(bandCount), kMultibandMaxBands);
        for (int32_t b = 0; b < n; ++b) {
            if (readField(linkAbove[b]) > kLinkAboveOff || readField(linkBelow[b]) < kLinkBelowOff)
                return true;
        }
        return false;
    }

    // Configures the layout, allocates the per-band records and writes the
    // defaults. False (after "Memory allocation of size %d failed." on
    // standard error) when a record cannot be allocated; call once.
    bool init(uint8_t nineBand, int32_t kind, int32_t flags, uint8_t seven, uint8_t eq, uint8_t bass,
              uint8_t single, uint8_t parallelBands)
    {
        configured = 1;
        singleBand = single;
        nineBandLayout = nineBand;
        eqLayout = eq;
        bassLayout = bass;
        parallel = parallelBands;
        engineKind = kind;
        engineKindCopy = kind;
        sevenBand = seven;
        bandKinds = flags;
        for (int b = 0; b < kMultibandMaxBands; ++b) {
            bandEngine[b] = makeAligned<AgcEngineSubSettings>();
            if (!bandEngine[b]) return false;
        }
        if (flags & kCompressorBands) {
            for (int b = 0; b < kMultibandMaxBands; ++b) {
                bandCompressor[b] = makeAligned<CompressorTypeSettings>();
                CompressorTypeSettings* c = bandCompressor[b].get();
                if (!c) return false;
                c->engine = bandEngine[b].get();
                c->configured = 1;
                c->variant = nineBandLayout;
            }
        }
        if (flags & kAgcBands) {
            for (int b = 0; b < kMultibandMaxBands; ++b) {
                bandAgc[b] = makeAligned<AgcEngineSettings>();
                bandShapes[b] = makeAligned<AgcShapeDisplay>();
                AgcEngineSettings* a = bandAgc[b].get();
                if (!a || !bandShapes[b]) return false;
                a->subSettings = bandEngine[b].get();
                a->shapeDisplay = bandShapes[b].get();
                a->configured = 1;
                a->secondGainPath = eqLayout && !singleBand;
                a->symmetricAgc = singleBand && !eqLayout;
                a->lowLevelBoostMode = singleBand && eqLayout;
            }
        }
        setDefaults();
        return true;
    }

    // Factory values of the block and of its per-band records; the layout,
    // the kinds and the records themselves stay.
    void setDefaults()
    {
        const MultibandSettings initial;
        enabled = initial.enabled;
        difference = initial.difference;
        releaseMultiplier = initial.releaseMultiplier;
        attackMultiplier = initial.attackMultiplier;
        density = initial.density;
        aggressiveness = initial.aggressiveness;
        releaseHoldMultiplier = initial.releaseHoldMultiplier;
        layoutMode = initial.layoutMode;
        bandMode = initial.bandMode;
        rmsSizeMs = initial.rmsSizeMs;
        abruptChangeProtection = initial.abruptChangeProtection;
        abruptChangeReductionDb = initial.abruptChangeReductionDb;
        speechReductionAllBands = initial.speechReductionAllBands;
        flatBandTops = initial.flatBandTops;
        flatness = initial.flatness;
        protectOddShapes = initial.protectOddShapes;
        immediateAttack = initial.immediateAttack;
        if (eqLayout) {
            if (singleBand)
                bandCount = 1;
            else if (sevenBand)
                bandCount = 7;
            else if (bassLayout || highCutLayout)
                bandCount = 3;
            else
                bandCount = 5;
        } else {
            bandCount = singleBand ? 1 : sevenBand ? 7 : 5;
        }
        if (nineBandLayout) bandCount = 9;
        // The spectrum corrections (the Auto EQ's and the Bass EQ's layouts)
        // keep their adjustment time in ms here.
        if (eqLayout && !singleBand && !sevenBand && !highCutLayout) releaseMultiplier = 500.0f;
        writeBandDefaults();
        // The Bass EQ's silence gates start off (their lowest threshold).
        if (eqLayout && bassLayout)
            for (float& threshold : gateThreshold) threshold = 0.015625f;
        writeFactoryEdges();
        expansionStrength = initial.expansionStrength;
        expansionCoupling = initial.expansionCoupling;
        lowestBandFreedom = initial.lowestBandFreedom;
        highestBandFreedom = initial.highestBandFreedom;
        gainCoupling = initial.gainCoupling;
        gainCouplingPullsDownOnly = initial.gainCouplingPullsDownOnly;
        gainLinkFirst = initial.gainLinkFirst;
        gainLinkSecond = initial.gainLinkSecond;
        gainLinkSecondToLast = initial.gainLinkSecondToLast;
        gainLinkLast = initial.gainLinkLast;
        gainLinkNonLinear = initial.gainLinkNonLinear;
        speechLinkFirst = initial.speechLinkFirst;
        speechLinkSecond = initial.speechLinkSecond;
        dbLink2To1 = initial.dbLink2To1;
        dbLink3To2 = initial.dbLink3To2;
        dbLinkN4ToN3 = initial.dbLinkN4ToN3;
        dbLinkN3ToN2 = initial.dbLinkN3ToN2;
        dbLinkN2ToN1 = initial.dbLinkN2ToN1;
        dbLinkN1ToN = initial.dbLinkN1ToN;
        dbLinkN3ToN1 = initial.dbLinkN3ToN1;
        dbLinkN2ToN = initial.dbLinkN2ToN;
        dbLinkSoft = initial.dbLinkSoft;
        dbLinkSpeed = initial.dbLinkSpeed;
        balanceOn = initial.balanceOn;
        balanceSmoothStart = initial.balanceSmoothStart;
        dropIndependence = initial.dropIndependence;
        widebandGateFreeze = initial.widebandGateFreeze;
        widebandGateSlowdown = initial.widebandGateSlowdown;
        widebandGateSpeed = initial.widebandGateSpeed;
        bassLink = initial.bassLink;
        speechBassLink = initial.speechBassLink;
        for (int b = 0; b < kMultibandMaxBands; ++b) {
            if (bandEngine[b]) bandEngine[b]->setDefaults();
            if (bandCompressor[b]) bandCompressor[b]->setDefaults();
            if (bandAgc[b]) bandAgc[b]->setDefaults();
            // The whole-band AGC's bands: sudden-drop speed-up x1 (none).
            if (bandAgc[b] && singleBand && !eqLayout) bandAgc[b]->suddenDropRelativeSpeedup = 1.0f;
        }
    }

    // After init(): the four-band layout of the four-band container.
    void setFourBandDefaults()
    {
        static const float kEdges[kMultibandMaxBands - 1] = {355,   1160,  8800,  15000,
                                                             16000, 17000, 18000, 19000};
        static const float kLimits[4] = {35000.0f, 46000.0f, 46000.0f, 48000.0f};
        bandCount = 4;
        lowerEdge[0] = 20.0f;
        lowerEdge[1] = 52.0f;
        for (int b = 2; b < kMultibandMaxBands; ++b) lowerEdge[b] = kEdges[b - 2];
        for (int b = 0; b < kMultibandMaxBands; ++b) leftSlope[b] = rightSlope[b] = 12.0f;
        releaseMultiplier = 2.0f;
        attackMultiplier = 2.0f;
        layoutMode = 0;
        for (int b = 0; b < kMultibandMaxBands; ++b) {
            if (bandAgc[b]) bandAgc[b]->feedbackSquared = 1;
            AgcEngineSubSettings* e = bandEngine[b].get();
            if (!e) continue;
            e->detectionType = 9;
            e->ratio = 1000.0f;
            e->threshold = 8192.0f;
            e->knee = 10.0f;
            e->attackMs = 10.0f;
            e->releaseMs = 500.0f;
            if (b < 4) e->limitLevel = kLimits[b];
        }
        if (bandAgc[3]) bandAgc[3]->thresholdFactor = 2.0f;
    }

    // The band module this layout belongs to (the numbering of
    // factoryLowerEdges): Natural Dynamics 3, Auto EQ 4, Bass EQ 5, the
    // others the common rows (-1).
    int bandModule() const
    {
        if (nineBandLayout) return 3;
        if (eqLayout && bassLayout) return 5;
        if (eqLayout && !singleBand && !sevenBand && !highCutLayout) return 4;
        return -1;
    }

    // The factory lower edges of the band count: the module's row for the
    // bands in use, the bands above it in equal steps from the last one up
    // towards 24000 Hz.
    void writeFactoryEdges()
    {
        const int n = std::clamp(bandCount, 1, kMultibandMaxBands);
        const float* row = factoryLowerEdges(bandModule(), n);
        const float step = (24000.0f - 15000.0f) / static_cast<float>(10 - n);
        for (int b = 0; b < kMultibandMaxBands; ++b)
            lowerEdge[b] = b < n ? row[b] : row[n - 1] + step * static_cast<float>(b - n + 1);
    }

private:
    void writeBandDefaults()
    {
        for (int b = 0; b < kMultibandMaxBands; ++b) {
            leftSlope[b] = 12.0f;
            rightSlope[b] = 12.0f;
            flatTop[b] = 0.5f;  // the smallest flat-top value
            relativeThreshold[b] = 1.0f;
            linkAbove[b] = kLinkAboveOff;
            linkBelow[b] = kLinkBelowOff;
            outputFactor[b] = 1.0f;
            monitor[b] = 0;
            lowerEdge[b] = 0.0f;
            bandClipLevel[b] = 262144.0f;
            adaptiveDropSpeedup[b] = 1.0f;
            bandDensity[b] = 1.0f;
            bandSoftClip[b] = 0;
            bandExpansionStrength[b] = 1.0f;
            expansionFollow[b] = 0.00001f;
            expansionMultiply[b] = 0.5f;
            expansionSubtract[b] = 2.0f;
            expansionMaxBoost[b] = 0.4f;
            expansionRise[b] = 1.0f;
            expansionFade[b] = 0.05f;
            dynamicsDetection[b] = 0.0f;
            punchOn[b] = 0;
            punchMultiply[b] = 0.5f;
            punchSubtract[b] = 0.0f;
            punchRiseTime[b] = 0.0001f;
            punchSpread[b] = 1.0f;
            punchSpikeDb[b] = 0.4f;
            peakSmoothingMs[b] = 0.1f;
            peakBassHz[b] = 40.0f;
            peakBassPower[b] = 0;
            rmsBlockMs[b] = 5.0f;
            effectStrength[b] = minimumLevel[b] = maximumLevel[b] = speechReduction[b] = 0.0f;
            gateThreshold[b] = 0.5f;
            gateTargetSpeed[b] = gateRecoverySpeed[b] = 0.0f;
            balanceThreshold[b] = 2.0f;
            balanceSlope[b] = 1.0f;
            balancePower[b] = 1.0f;
            for (float& cell : couplingMatrix[b]) cell = 0.0f;
            couplingAuto[b] = couplingNormalize[b] = 0;
        }
    }
};

// ---- Auto EQ ----
// The Auto EQ's own fields of its multiband container, as its page sets
// them (a table of the Auto EQ's keys, apart from the other containers').
// The container reads them by its own rules (the band count cut to the
// bands), so the rows hold the keys and the controls' ranges; no read
// cleans the block through them.
inline constexpr FieldRow<MultibandSettings> kAutoEqRows[] = {
    switchRow<&MultibandSettings::enabled>("NCMEnab"),
    plainRow<&MultibandSettings::rmsSizeMs>("NCMRMSS", 0, 40),
    switchRow<&MultibandSettings::abruptChangeProtection>("NCMSJPO"),
    plainRow<&MultibandSettings::abruptChangeReductionDb>("NCMSJLv", 0, 6),
    plainRow<&MultibandSettings::bandCount>("NCMBands"),
    switchRow<&MultibandSettings::flatBandTops>("NCMFlaTp"),
    plainRow<&MultibandSettings::flatness>("NCMFlaN", 0, 1),
    switchRow<&MultibandSettings::protectOddShapes>("NCMFlatP"),
    switchRow<&MultibandSettings::immediateAttack>("NCMESRIA"),
    // The response speeds, which the walkers' rules bind.
    plainRow<&MultibandSettings::releaseMultiplier>("NCMRelM", 500, 2500),
    plainRow<&MultibandSettings::attackMultiplier>("NCMAttM", 0.1, 2),
};

// ---- The rule-bound controls of Bass EQ ----
//
// The container's own table over the block's fields its walkers' rules
// bind (the containers share the block's kind, so each has a table of its
// own, listed with its block in kSettingsFieldTables). The containers read
// these values by their own rules: the rows give the keys and the
// controls' ranges, and the read takes the values as they are.

inline constexpr FieldRow<MultibandSettings> kBassEqRuleRows[] = {
    plainRow<&MultibandSettings::placement>("NCMEAfte"),
    switchRow<&MultibandSettings::enabled>("NCBEnab"),
    plainRow<&MultibandSettings::releaseMultiplier>("NCBRelM", 500, 2500),
    plainRow<&MultibandSettings::attackMultiplier>("NCBAttM", 0.1, 2),
    plainRow<&MultibandSettings::bandMode>("NCBDorin"),
    plainRow<&MultibandSettings::rmsSizeMs>("NCBRMSS", 0, 40),
    switchRow<&MultibandSettings::abruptChangeProtection>("NCBSJPO"),
    plainRow<&MultibandSettings::abruptChangeReductionDb>("NCBSJLv", 0, 6),
    plainRow<&MultibandSettings::speechReductionAllBands>("NCBEVoic", 0, 1),
    plainRow<&MultibandSettings::bandCount>("NCBBands"),
    switchRow<&MultibandSettings::flatBandTops>("NCBFlatT"),
    plainRow<&MultibandSettings::flatness>("NCBFlaN", 0, 1),
    switchRow<&MultibandSettings::protectOddShapes>("NCBFlatP"),
    switchRow<&MultibandSettings::immediateAttack>("NCBESRIA"),
};

// ---- The band arrays of Auto EQ, Bass EQ and Natural Dynamics ----
//
// One row per band element of each array a band loop of their pages sets,
// keyed with the band's number as the page numbers its bands (from 1; the
// element index counts from 0). The containers read these values by their
// own rules: the rows give the keys and the controls' ranges, and no read
// cleans the block through them.

namespace band_array_rows {

// A key's text as a template argument.
template <size_t N>
struct KeyFormat {
    char text[N] = {};
    consteval KeyFormat(const char (&format)[N])
    {
        for (size_t i = 0; i < N; ++i) text[i] = format[i];
    }
};

// Not constexpr: reaching it stops the compile (a key whose number is not
// written as "%d", "%2d" or "%02d").
inline void theKeyHasNoBandNumber()
{}

// `Format` with its number written as `Number` ("%2d" pads with a space,
// "%02d" with a zero).
template <KeyFormat Format, int Number>
consteval std::array<char, 16> formatKey()
{
    std::array<char, 16> out{};
    size_t at = 0;
    bool numbered = false;
    for (size_t i = 0; Format.text[i] != '\0'; ++i) {
        if (Format.text[i] != '%') {
            out[at++] = Format.text[i];
            continue;
        }
        char pad = ' ';
        if (Format.text[++i] == '0') pad = Format.text[i++];
        size_t width = 0;
        if (Format.text[i] >= '1' && Format.text[i] <= '9')
            width = static_cast<size_t>(Format.text[i++] - '0');
        if (Format.text[i] != 'd' || numbered) theKeyHasNoBandNumber();
        numbered = true;
        char digits[4] = {};
        size_t count = 0;
        for (int n = Number; count == 0 || n > 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
        for (size_t p = count; p < width; ++p) out[at++] = pad;
        while (count > 0) out[at++] = digits[--count];
    }
    if (!numbered || at >= out.size()) theKeyHasNoBandNumber();
    return out;
}
template <KeyFormat Format, int Number>
inline constexpr std::array<char, 16> kBandKey = formatKey<Format, Number>();

// The row of element `Band` of the array `Member`, keyed with band number
// Band + 1, its control's range low .. high (arguments, not template
// arguments: not every compiler takes a floating-point one).
template <int Band, KeyFormat Format, auto Member>
constexpr FieldRow<MultibandSettings> element(double low, double high)
{
    return plainRow<Member, Band>(kBandKey<Format, Band + 1>.data(), low, high);
}
// The same for a switch (no range).
template <int Band, KeyFormat Format, auto Member>
constexpr FieldRow<MultibandSettings> element()
{
    return switchRow<Member, Band>(kBandKey<Format, Band + 1>.data());
}

}  // namespace band_array_rows

// The rows of the bands of one array: every band, every band but the first
// (a left slope), every band but the last (a right slope).
static_assert(kMultibandMaxBands == 9, "the band rows below name nine bands");
#define VELORIN_BAND_ROW(band, format, member, ...) \
    band_array_rows::element<band, format, member>(__VA_ARGS__)
#define VELORIN_BANDS_2_TO_8(...)                                                                         \
    VELORIN_BAND_ROW(1, __VA_ARGS__), VELORIN_BAND_ROW(2, __VA_ARGS__), VELORIN_BAND_ROW(3, __VA_ARGS__), \
        VELORIN_BAND_ROW(4, __VA_ARGS__), VELORIN_BAND_ROW(5, __VA_ARGS__),                               \
        VELORIN_BAND_ROW(6, __VA_ARGS__), VELORIN_BAND_ROW(7, __VA_ARGS__)
#define VELORIN_EVERY_BAND(...) \
    VELORIN_BAND_ROW(0, __VA_ARGS__), VELORIN_BANDS_2_TO_8(__VA_ARGS__), VELORIN_BAND_ROW(8, __VA_ARGS__)
#define VELORIN_BANDS_BUT_FIRST(...) VELORIN_BANDS_2_TO_8(__VA_ARGS__), VELORIN_BAND_ROW(8, __VA_ARGS__)
#define VELORIN_BANDS_BUT_LAST(...) VELORIN_BAND_ROW(0, __VA_ARGS__), VELORIN_BANDS_2_TO_8(__VA_ARGS__)

// The Auto EQ's bands.
inline constexpr FieldRow<MultibandSettings> kAutoEqBandRows[] = {
    VELORIN_EVERY_BAND("NCMFrq%02d", &MultibandSettings::lowerEdge, 0.0, 24000.0),
    VELORIN_BANDS_BUT_FIRST("NCMSL%2d", &MultibandSettings::leftSlope, 3.0, 48.0),
    VELORIN_BANDS_BUT_LAST("NCMSR%2d", &MultibandSettings::rightSlope, 3.0, 48.0),
    VELORIN_EVERY_BAND("NCMFl%2d", &MultibandSettings::flatTop, 0.5, 1.0),
    VELORIN_EVERY_BAND("NCMEf%2d", &MultibandSettings::effectStrength, 0.0, 1.0),
    VELORIN_EVERY_BAND("NCMEMn%2d", &MultibandSettings::minimumLevel, -12.0, 0.0),
    VELORIN_EVERY_BAND("NCMEMx%2d", &MultibandSettings::maximumLevel, 0.0, 24.0),
    VELORIN_EVERY_BAND("NCMEVo%02d", &MultibandSettings::speechReduction, 0.0, 1.0),
    VELORIN_EVERY_BAND("NCGStp%d", &MultibandSettings::gateThreshold, 0.015625, 0.5),
    VELORIN_EVERY_BAND("NCGTCS%d", &MultibandSettings::gateTargetSpeed, 0.0, 12.0),
    VELORIN_EVERY_BAND("NCGTCR%d", &MultibandSettings::gateRecoverySpeed, 0.0, 12.0),
};

// The Bass EQ's bands.
inline constexpr FieldRow<MultibandSettings> kBassEqBandRows[] = {
    VELORIN_EVERY_BAND("NCBFrq%02d", &MultibandSettings::lowerEdge, 0.0, 24000.0),
    VELORIN_BANDS_BUT_FIRST("NCBStL%02d", &MultibandSettings::leftSlope, 3.0, 48.0),
    VELORIN_BANDS_BUT_LAST("NCBStR%02d", &MultibandSettings::rightSlope, 3.0, 48.0),
    VELORIN_EVERY_BAND("NCBFlV%02d", &MultibandSettings::flatTop, 0.5, 1.0),
    VELORIN_EVERY_BAND("NCBEf%02d", &MultibandSettings::effectStrength, 0.0, 1.0),
    VELORIN_EVERY_BAND("NCBEMn%02d", &MultibandSettings::minimumLevel, -12.0, 0.0),
    VELORIN_EVERY_BAND("NCBEMx%02d", &MultibandSettings::maximumLevel, 0.0, 24.0),
    VELORIN_EVERY_BAND("NCBStp%d", &MultibandSettings::gateThreshold, 0.015625, 0.5),
    VELORIN_EVERY_BAND("NCBTCS%d", &MultibandSettings::gateTargetSpeed, 0.0, 12.0),
    VELORIN_EVERY_BAND("NCBTCR%d", &MultibandSettings::gateRecoverySpeed, 0.0, 12.0),
};

// Natural Dynamics' bands.
inline constexpr FieldRow<MultibandSettings> kNaturalDynamicsBandRows[] = {
    VELORIN_EVERY_BAND("NDFrq%02d", &MultibandSettings::lowerEdge, 0.0, 24000.0),
    VELORIN_BANDS_BUT_FIRST("NDSteL%2d", &MultibandSettings::leftSlope, 3.0, 48.0),
    VELORIN_BANDS_BUT_LAST("NDSteR%2d", &MultibandSettings::rightSlope, 3.0, 48.0),
    VELORIN_EVERY_BAND("NDFltV%2d", &MultibandSettings::flatTop, 0.5, 1.0),
    // Strength.
    VELORIN_EVERY_BAND("NDMul%2d", &MultibandSettings::bandExpansionStrength, 0.25, 4.0),
    VELORIN_EVERY_BAND("NDDet%2d", &MultibandSettings::dynamicsDetection, -0.25, 0.25),
    // Initial boost.
    VELORIN_EVERY_BAND("NDFol%2d", &MultibandSettings::expansionFollow, 0.000001, 0.0001),
    VELORIN_EVERY_BAND("NDNM%2d", &MultibandSettings::expansionMultiply, 0.25, 4.0),
    VELORIN_EVERY_BAND("NDNS%2d", &MultibandSettings::expansionSubtract, 0.0, 4.0),
    VELORIN_EVERY_BAND("NSNX%2d", &MultibandSettings::expansionMaxBoost, 0.0, 4.0),
    // Punch filter.
    VELORIN_EVERY_BAND("NDDif%2d", &MultibandSettings::punchOn),
    VELORIN_EVERY_BAND("NDPM%2d", &MultibandSettings::punchMultiply, 0.5, 2.0),
    VELORIN_EVERY_BAND("NDPS%2d", &MultibandSettings::punchSubtract, 0.0, 2.0),
    VELORIN_EVERY_BAND("NDPR%2d", &MultibandSettings::punchRiseTime, 0.0001, 0.03),
    VELORIN_EVERY_BAND("NDPST%2d", &MultibandSettings::punchSpread, 1.0, 5.0),
    VELORIN_EVERY_BAND("NDBSR%2d", &MultibandSettings::punchSpikeDb, 0.4, 10.0),
    // Smoothing.
    VELORIN_EVERY_BAND("NDSmL%2d", &MultibandSettings::expansionRise, 0.05, 10.0),
    VELORIN_EVERY_BAND("NDSmR%2d", &MultibandSettings::expansionFade, 0.01, 1.0),
    // Non-standard tweaks.
    VELORIN_EVERY_BAND("NDRmBS%2d", &MultibandSettings::rmsBlockMs, 0.1, 40.0),
    VELORIN_EVERY_BAND("NDPkBV%2d", &MultibandSettings::peakSmoothingMs, 0.1, 10.0),
    VELORIN_EVERY_BAND("NDPkBS%2d", &MultibandSettings::peakBassHz, 40.0, 400.0),
    VELORIN_EVERY_BAND("NDPkBP%2d", &MultibandSettings::peakBassPower, 0.0, 5.0),
};

#undef VELORIN_BANDS_BUT_LAST
#undef VELORIN_BANDS_BUT_FIRST
#undef VELORIN_EVERY_BAND
#undef VELORIN_BANDS_2_TO_8
#undef VELORIN_BAND_ROW

}  // namespace velorin
