#include "modules/restoration/RestorationSettings.h"

namespace velorin {

namespace {

using D = DeclipperSettings;
using Q = DequantizerSettings;
using L = DelossifierSettings;

// The pass count follows quality, step reduction and distortion, and the
// lossy smearing is a window over the frame: these are clamped.
constexpr SettingRow<D> kDeclipperRows[] = {
    flagRow(&D::enabled, "DcEnable", 0),
    flagRow(&D::analogInput, "DcAnalog", 0),
    realRow(&D::maxRestoredPeak, "DcMaxPk", 4.0f, 1.0f, 8.0f),
    realRow(&D::quality, "DcQual", 25.0f, 1.0f, 40.0f, RangeUse::Clamped),
    realRow(&D::stepReduction, "DcStepRd", 0.87f, 0.0f, 0.98f, RangeUse::Clamped),
    realRow(&D::maxDistortion, "DcMaxDis", 0.11f, 0.01f, 0.25f, RangeUse::Clamped),
    realRow(&D::marginDefinite, "DcMarDef", 0.97f, 0.5f, 1.0f),
    realRow(&D::marginLikely, "DcMarLik", 0.8f, 0.5f, 1.0f),
    realRow(&D::marginMaybe, "DcMarMay", 0.67f, 0.5f, 1.0f),
    realRow(&D::notClippedBelow, "DcNotBel", 1020.0f, 0.0f, 32768.0f),
    flagRow(&D::tiltRequired, "DcChkTil", 1),
    realRow(&D::straightLineMargin, "DcStrMar", 0.45f, 0.0f, 1.0f),
    realRow(&D::shortTermMargin, "DcShoMar", 0.27f, 0.0f, 1.0f),
    flagRow(&D::shortTermMarginOn, "DcShoMOn", 1),
    flagRow(&D::forceHigher, "DcForHi", 0),
    realRow(&D::resembleThreshold, "DcIncStr", 1.0f, 0.0f, 3.0f),
    realRow(&D::textureThreshold, "DcIncTxt", 1.0f, 0.0f, 2.0f),
    realRow(&D::ignoreLoudestLong, "DcLMIgnL", 0.31f, 0.0f, 1.0f),
    realRow(&D::ignoreLoudestShort, "DcLMIgnS", 0.62f, 0.0f, 1.0f),
    realRow(&D::tiltDefault, "DcTilDef", 0.0f, -0.125f, 0.125f),
    realRow(&D::tiltMaxMove, "DcTilMov", 0.027777778f, 0.0f, 1.0f),
    flagRow(&D::tiltDetection, "DcTiltOn", 1),
    realRow(&D::tiltMinimum, "DcTilMin", -0.25f, -0.5f, 0.5f),
    realRow(&D::tiltMaximum, "DcTilMax", 0.25f, -0.5f, 0.5f),
    flagRow(&D::symmetricSpike, "DcChkSym", 0),
    integerRow(&D::declipIf, "DcIfType", 3, 1, 4, RangeUse::Kept),
    realRow(&D::declipIfMargin, "DcIfMar", 0.92f, 0.0f, 1.0f),
    flagRow(&D::raiseLikely, "DcDynLik", 1),
    flagRow(&D::raiseMaybe, "DcDynMay", 1),
    realRow(&D::dynamicsStatic, "DcDynSta", 1.0f, 1.0f, 4.0f),
    realRow(&D::dynamicsDynamic, "DcDynDyn", 1.0f, 0.0f, 1.0f),
    realRow(&D::veilDownSpeed, "DcVeiNDw", 0.44f, 0.0f, 5.0f),
    realRow(&D::veilSpikeDownSpeed, "DcVeiSDw", 1.16f, 0.0f, 5.0f),
    realRow(&D::veilSpeedTime, "DcVeiS2N", 1.62f, 0.0f, 10.0f),
    realRow(&D::veilMargin, "DcVeiMar", 0.9f, 0.5f, 1.0f),
    flagRow(&D::lossyInput, "DcMp3", 1),
    realRow(&D::lossyMargin, "DcMp3Mar", 0.925f, 0.70710677f, 1.0f),
    integerRow(&D::lossySmearing, "DcMp3Smp", 1, 0, 4096, RangeUse::Clamped),
};

// The block-size choice selects the sub-block orders: clamped.
constexpr SettingRow<Q> kDequantizerRows[] = {
    flagRow(&Q::enabled, "DqEnable", 0),
    realRow(&Q::quality, "DqQual", 0.8f, 0.0f, 1.0f),
    realRow(&Q::stepReduction, "DqStepRd", 0.71f, 0.0f, 0.99f),
    realRow(&Q::inputBits, "DqBits", 16.0f, 1.0f, 20.0f),
    realRow(&Q::maxReduction, "DqMxRed", 2.0f, 0.0f, 20.0f),
    realRow(&Q::reductionStart, "DqRdStar", 1.0f, 0.0f, 20.0f),
    integerRow(&Q::blockSizes, "DqSizes", 2, 0, 2, RangeUse::Clamped),
};

constexpr SettingRow<L> kDelossifierRows[] = {
    flagRow(&L::enabled, "DlEnab", 0),
    flagRow(&L::preRingingKiller, "DLPrEnab", 1),
    flagRow(&L::difference, "DLPrDiff", 0),
    flagRow(&L::testLeftOnly, "DLPrTEST", 0),
    realRow(&L::effectStrength, "DLPrEff", 1.5f, 1.0f, 3.0f),
};

template <class Block, size_t N>
Block readBlock(const Block& live, const SettingRow<Block> (&rows)[N])
{
    Block copy;
    readSettings<Block>(live, copy, rows);
    return copy;
}

}  // namespace

void DeclipperSettings::setDefaults()
{
    writeDefaults<D>(*this, kDeclipperRows);
}

DeclipperSettings DeclipperSettings::read() const
{
    return readBlock(*this, kDeclipperRows);
}

std::span<const SettingRow<DeclipperSettings>> DeclipperSettings::rows()
{
    return kDeclipperRows;
}

void DequantizerSettings::setDefaults()
{
    writeDefaults<Q>(*this, kDequantizerRows);
}

DequantizerSettings DequantizerSettings::read() const
{
    return readBlock(*this, kDequantizerRows);
}

std::span<const SettingRow<DequantizerSettings>> DequantizerSettings::rows()
{
    return kDequantizerRows;
}

void DelossifierSettings::setDefaults()
{
    writeDefaults<L>(*this, kDelossifierRows);
}

DelossifierSettings DelossifierSettings::read() const
{
    return readBlock(*this, kDelossifierRows);
}

std::span<const SettingRow<DelossifierSettings>> DelossifierSettings::rows()
{
    return kDelossifierRows;
}

}  // namespace velorin
