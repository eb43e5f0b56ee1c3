// The per-band records of both multiband compressors that their rows name
// only through the walkers: the sudden-drop protection values with the
// effective sudden-drop factor the walkers derive from them, and the band
// coupling matrix with its automatic rows. One rule template, instantiated
// per compressor from its row of kMultibands.
#include <array>

#include "chain/ProcessorSettings.h"
#include "pages/PageRules.h"
#include "pages/rows/MultibandBandPages.h"
#include "params/PFloat.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;
using E = AgcEngineSettings;

struct MultibandRecordLayout {
    MultibandSettings PS::*block;
    int32_t dropSwitchId;        // band 0's ids; bands follow one by one
    int32_t dropThresholdId;
    int32_t dropThresholdEndId;
    int32_t dropSpeedupId;
    int32_t couplingId;          // cell (1, 1); a row's cells follow one by one, rows ten apart
    int32_t couplingAutoId;
    int32_t couplingNormalizeId;
};

constexpr MultibandRecordLayout kMultibands[] = {
    {&PS::multiband1, PARAM_Multiband4_sudden_drop_protection_band0, PARAM_Multiband4_sdp_threshold_band0,
     PARAM_Multiband4_sdp_threshold_end_band0, PARAM_Multiband4_sdp_speedup_band0,
     PARAM_Multiband3_BandCouplingMatrix_1_1, PARAM_Multiband3_BandCouplingMatrix_Auto_1,
     PARAM_Multiband3_BandCouplingMatrix_Norm_1},
    {&PS::multiband2, PARAM_Multiband5_sudden_drop_protection_band0, PARAM_Multiband5_sdp_threshold_band0,
     PARAM_Multiband5_sdp_threshold_end_band0, PARAM_Multiband5_sdp_speedup_band0,
     PARAM_Multiband5_BandCouplingMatrix_1_1, PARAM_Multiband5_BandCouplingMatrix_Auto_1,
     PARAM_Multiband5_BandCouplingMatrix_Norm_1},
};
constexpr int32_t kCouplingRowStep = 10;
constexpr uint8_t kDerivingWalkers =
    walkerBit(Walker::Load) | walkerBit(Walker::Store) | walkerBit(Walker::Visibility);

// ---- sudden drop ----

// The band's effective sudden-drop factor, from the values its record holds
// (not from the parameters).
template <auto Block>
void deriveSuddenDropFactor(const RowContext& c)
{
    if (E* e = bandGainEngine(c, Block))
        e->suddenDropFactor =
            static_cast<float>(suddenDropFactor(e->maxDynamicAdjust, e->maxSlowdown, e->suddenDropRelativeSpeedup));
}

// ---- band coupling ----

// Whether the walk in progress found the engine's refresh byte set (taken
// and cleared at the first cell, one walk at a time per thread).
thread_local bool couplingRefreshTaken[std::size(kMultibands)] = {};

template <size_t I, int32_t Column>
float* couplingCell(const RowContext& c)
{
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return nullptr;
    return &(c.sources.settings->*kMultibands[I].block).couplingMatrix[c.index][Column];
}

template <size_t I, int32_t Column>
bool takesAutomaticRow(const RowContext& c)
{
    if (c.index == 0 && Column == 0) {
        couplingRefreshTaken[I] = false;
        if (c.sources.settings != nullptr) {
            uint8_t& refresh = (c.sources.settings->*kMultibands[I].block).couplingRefresh;
            couplingRefreshTaken[I] = refresh != 0;
            refresh = 0;
        }
    }
    return couplingRefreshTaken[I] && enabledAndOn(c, familyMemberId(kMultibands[I].couplingAutoId, c.index));
}

// Settings to controls: the cell from the matrix; an automatic row the
// engine refreshed also becomes the cells' defaults.
template <size_t I, int32_t Column>
void loadCouplingCell(const RowContext& c)
{
    const float* cell = couplingCell<I, Column>(c);
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    const bool automatic = takesAutomaticRow<I, Column>(c);
    if (cell == nullptr || slider == nullptr) return;
    slider->setValue(*cell);
    if (automatic) slider->setDefaultValue(*cell);
}

// Controls to settings: an automatic row the engine refreshed is taken from
// the matrix first (value and default); then the cell goes into the matrix.
template <size_t I, int32_t Column>
void storeCouplingCell(const RowContext& c)
{
    float* cell = couplingCell<I, Column>(c);
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    const bool automatic = takesAutomaticRow<I, Column>(c);
    if (cell == nullptr || slider == nullptr) return;
    if (automatic) {
        slider->setValue(*cell);
        slider->setDefaultValue(*cell);
    }
    *cell = static_cast<float>(parameterValue(slider));
}

template <size_t I, int32_t Column>
constexpr WalkerRules couplingColumn()
{
    WalkerRules r = boundTo(kMultibands[I].couplingId + Column, field<&couplingCell<I, Column>>(), kMultibandMaxBands);
    r.idStep = kCouplingRowStep;
    r.load = loadCouplingCell<I, Column>;
    r.store = storeCouplingCell<I, Column>;
    return r;
}

// ---- one compressor's rules ----

constexpr int kRulesPerMultiband = 6 + kMultibandMaxBands;

template <size_t I, size_t... Column>
constexpr std::array<WalkerRules, kRulesPerMultiband> multibandRules(std::index_sequence<Column...>)
{
    constexpr MultibandRecordLayout L = kMultibands[I];
    constexpr auto Block = L.block;
    WalkerRules speedup = boundTo(L.dropSpeedupId, gainEngineField<Block, &E::suddenDropRelativeSpeedup>(),
                                  kMultibandMaxBands);
    speedup.derive = deriveSuddenDropFactor<Block>;
    speedup.deriveWalkers = kDerivingWalkers;
    return {
        boundTo(L.dropSwitchId, gainEngineField<Block, &E::suddenDropOn>(), kMultibandMaxBands),
        boundTo(L.dropThresholdId, gainEngineField<Block, &E::suddenDropThreshold>(), kMultibandMaxBands),
        boundTo(L.dropThresholdEndId, gainEngineField<Block, &E::suddenDropThresholdEnd>(), kMultibandMaxBands),
        speedup,
        boundTo(L.couplingAutoId, settingsArray<Block, &MultibandSettings::couplingAuto>(), kMultibandMaxBands),
        boundTo(L.couplingNormalizeId, settingsArray<Block, &MultibandSettings::couplingNormalize>(),
                kMultibandMaxBands),
        couplingColumn<I, static_cast<int32_t>(Column)>()...,
    };
}

template <size_t... I>
constexpr auto allMultibandRules(std::index_sequence<I...>)
{
    return joinRules<kRulesPerMultiband>(multibandRules<I>(std::make_index_sequence<kMultibandMaxBands>())...);
}

constexpr auto kMultibandRules = allMultibandRules(std::make_index_sequence<std::size(kMultibands)>());

}  // namespace

WalkerRuleTable processingMultibandWalkerRules()
{
    return {kMultibandRules.data(), static_cast<int>(kMultibandRules.size())};
}

}  // namespace velorin
