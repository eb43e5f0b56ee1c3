// The page builders: initParSet fills the run-time option lists and builds
// the parameter tree in its fixed order through buildParSet; each builder
// runs its page group's row tables through the builder engine. Builders of
// page groups that other work brings (repair, processing, bass/highs/
// clipping, signal pages) are empty here and keep their place in the order.
#pragma once

#include <cstdint>
#include <span>

#include "model/Parameter.h"
#include "pages/PageRows.h"

namespace velorin {

class Model;
class ParSet;
struct PageSources;

// What every builder gets: the tree, the running creation counter, the
// current section record (overwritten by the builders) and the sources.
struct PageBuild {
    ParSet& parSet;
    uint32_t& counter;
    LabelRecord& section;
    const PageSources& sources;
};

using PageBuilder = void (*)(PageBuild& build);

// Runs a row table through the builder engine.
void runRows(PageBuild& build, const RowTable& table);

// ---- the page groups' row tables ----
RowTable overviewRows();
RowTable globalRows();
RowTable skinRows();
RowTable systemRows();
RowTable schedulerRows();
RowTable cpuRows();
RowTable pluginRows();
RowTable buttonsRows();
// A page group of one table per page (pages/rows/<group>/<Page>Rows.cpp),
// in creation order.
using PageTable = RowTable (*)();
// Whether one of the pages' tables holds the row.
bool pagesHold(std::span<const PageTable> pages, const ParameterRow* row);

// The web interface and I/O pages (pages/rows/io), in creation order.
RowTable webInterfaceRows();
RowTable ioRows();
RowTable codecOutputRows();
RowTable codecGpsRows();
RowTable codecStatisticsRows();
inline constexpr PageTable kIoPages[] = {
    webInterfaceRows, ioRows, codecOutputRows, codecGpsRows, codecStatisticsRows,
};

// The head of the audio pages, the repair pages and the processing top
// pages (pages/rows/repair, pages/rows/processing).
RowTable audioHeadRows();
RowTable repairTopRows();
RowTable dehummerRows();
RowTable declipperRows();
RowTable declipperInputRows();
RowTable declipperRestorationRows();
RowTable declipperDetectionRows();
RowTable declipperVeilRows();
RowTable dequantizerRows();
RowTable delossifierRows();
RowTable noiseGateRows();
RowTable fmHissRows();
RowTable azimuthCorrectionRows();
RowTable singleInstrumentPhaseRows();
RowTable phaseInversionRows();
RowTable processingTopRows();
RowTable speechDetectionRows();
inline constexpr PageTable kRepairPages[] = {
    audioHeadRows,          repairTopRows,
    dehummerRows,           declipperRows,
    declipperInputRows,     declipperRestorationRows,
    declipperDetectionRows, declipperVeilRows,
    dequantizerRows,        delossifierRows,
    noiseGateRows,          fmHissRows,
    azimuthCorrectionRows,  singleInstrumentPhaseRows,
    phaseInversionRows,     processingTopRows,
    speechDetectionRows,
};

// The processing pages (pages/rows/processing), in creation order.
RowTable phaseEffectsRows();
RowTable phaseRotationRows();
RowTable phaseDelayRows();
RowTable bandpassRows();
RowTable equalizerRows();
RowTable autoEqRows();
RowTable autoEqLevelsRows();
RowTable autoEqSoundRows();
RowTable autoEqSilenceRows();
RowTable autoEqBandsRows();
RowTable naturalDynamicsRows();
RowTable naturalDynamicsStrengthRows();
RowTable naturalDynamicsInitialBoostRows();
RowTable naturalDynamicsPunchFilterRows();
RowTable naturalDynamicsSmoothingRows();
RowTable naturalDynamicsBandsRows();
RowTable naturalDynamicsDetectionRows();
RowTable naturalDynamicsTweaksRows();
RowTable lowLevelBoostRows();
RowTable lowLevelBoostSideChainRows();
RowTable agcRows();
RowTable agcBandBehaviorRows();
RowTable agcBandsRows();
RowTable agcGeneralRows();
RowTable preAgcRows();
RowTable agcLegacyBandsRows();
RowTable agcBandLinksRows();
RowTable agcSideChainRows();
RowTable agcPowerBassHighsRows();
RowTable agcDeprecatedBassRows();
RowTable compressorRows();
RowTable compressorSideChainRows();
RowTable multiband1MainRows();
RowTable multiband1SpeedsRows();
RowTable multiband1AttackReleaseRows();
RowTable multiband1DynamicRows();
RowTable multiband1DetailRows();
RowTable oldMultibandRows();
RowTable multiband2MainRows();
RowTable multiband2AttackReleaseRows();
RowTable multiband2DynamicRows();
RowTable multiband2DetailRows();
RowTable widebandCompressorRows();
RowTable widebandCompressorSideChainRows();
RowTable widebandCompressorOldRows();
RowTable stereoRows();
RowTable stereoBoostRows();
RowTable stereoImageRows();
RowTable stereoDelayRows();
RowTable stereoReverbRows();
RowTable fakeStereoRows();
inline constexpr PageTable kProcessingPages[] = {
    phaseEffectsRows,
    phaseRotationRows,
    phaseDelayRows,
    bandpassRows,
    equalizerRows,
    autoEqRows,
    autoEqLevelsRows,
    autoEqSoundRows,
    autoEqSilenceRows,
    autoEqBandsRows,
    naturalDynamicsRows,
    naturalDynamicsStrengthRows,
    naturalDynamicsInitialBoostRows,
    naturalDynamicsPunchFilterRows,
    naturalDynamicsSmoothingRows,
    naturalDynamicsBandsRows,
    naturalDynamicsDetectionRows,
    naturalDynamicsTweaksRows,
    lowLevelBoostRows,
    lowLevelBoostSideChainRows,
    agcRows,
    agcBandBehaviorRows,
    agcBandsRows,
    agcGeneralRows,
    preAgcRows,
    agcLegacyBandsRows,
    agcBandLinksRows,
    agcSideChainRows,
    agcPowerBassHighsRows,
    agcDeprecatedBassRows,
    compressorRows,
    compressorSideChainRows,
    multiband1MainRows,
    multiband1SpeedsRows,
    multiband1AttackReleaseRows,
    multiband1DynamicRows,
    multiband1DetailRows,
    oldMultibandRows,
    multiband2MainRows,
    multiband2AttackReleaseRows,
    multiband2DynamicRows,
    multiband2DetailRows,
    widebandCompressorRows,
    widebandCompressorSideChainRows,
    widebandCompressorOldRows,
    stereoRows,
    stereoBoostRows,
    stereoImageRows,
    stereoDelayRows,
    stereoReverbRows,
    fakeStereoRows,
};

// The broadcasting pages (pages/rows/signal).
RowTable pilotAndRdsRows();
RowTable bs412Rows();
RowTable zezararozeRows();
RowTable compositeClippingRows();
RowTable rdsDataRows();
RowTable rdsAlternativeFrequenciesRows();
RowTable rdsAfBSameRows();
RowTable rdsAfBRegionalRows();
RowTable rdsAfBMultipleRows();
RowTable rdsEonRows();
RowTable rdsUecpRows();
RowTable rdsMonitoringRows();
RowTable amSignalRows();
RowTable hdSignalRows();
inline constexpr PageTable kSignalPages[] = {
    pilotAndRdsRows,    bs412Rows,
    zezararozeRows,     compositeClippingRows,
    rdsDataRows,        rdsAlternativeFrequenciesRows,
    rdsAfBSameRows,     rdsAfBRegionalRows,
    rdsAfBMultipleRows, rdsEonRows,
    rdsUecpRows,        rdsMonitoringRows,
    amSignalRows,       hdSignalRows,
};

// The bass, highs, limiting and clipping pages (pages/rows/bass, highs,
// clipping).
RowTable bassRows();
RowTable bassEqRows();
RowTable bassEqLevelsRows();
RowTable bassEqSoundRows();
RowTable bassEqSilenceRows();
RowTable bassEqBandsRows();
RowTable immersiveBassRows();
RowTable trueBassRows();
RowTable subBassBoostRows();
RowTable basstardizerRows();
RowTable bassExciterRows();
RowTable zivodivaRididRows();
RowTable highsExciterRows();
RowTable brillianceRows();
RowTable limitingClippingRows();
RowTable bs412LimiterRows();
RowTable bs412TimeIntervalsRows();
RowTable bs412RuvEdazuRows();
RowTable bassClipperRows();
RowTable simpleClipperRows();
RowTable advancedClipperRows();
RowTable advancedClipperPreLimiterRows();
RowTable advancedClipperBassRows();
RowTable advancedClipperHighsRows();
RowTable advancedClipperCpuRows();
RowTable advancedClipperIntermodulationRows();
RowTable advancedClipperSoundRows();
RowTable advancedClipperZezararozeFmRows();
inline constexpr PageTable kBassHighsClippingPages[] = {
    bassRows,
    bassEqRows,
    bassEqLevelsRows,
    bassEqSoundRows,
    bassEqSilenceRows,
    bassEqBandsRows,
    immersiveBassRows,
    trueBassRows,
    subBassBoostRows,
    basstardizerRows,
    bassExciterRows,
    zivodivaRididRows,
    highsExciterRows,
    brillianceRows,
    limitingClippingRows,
    bs412LimiterRows,
    bs412TimeIntervalsRows,
    bs412RuvEdazuRows,
    bassClipperRows,
    simpleClipperRows,
    advancedClipperRows,
    advancedClipperPreLimiterRows,
    advancedClipperBassRows,
    advancedClipperHighsRows,
    advancedClipperCpuRows,
    advancedClipperIntermodulationRows,
    advancedClipperSoundRows,
    advancedClipperZezararozeFmRows,
};
// The markers buildParSet itself creates.
RowTable processingEndRows();
RowTable signalEndRows();

// ---- builders, in the order buildParSet calls them ----
void buildOverviewPage(PageBuild& build);
void buildGlobalPages(PageBuild& build);  // calls buildSkinPage and buildCpuPage
void buildSkinPage(PageBuild& build);
void buildCpuPage(PageBuild& build);
void buildIoPages(PageBuild& build);
void buildRepairPages(PageBuild& build);
void buildProcessingPages(PageBuild& build);
void buildBassHighsClippingPages(PageBuild& build);
void buildSignalPages(PageBuild& build);
void buildButtonsPage(PageBuild& build);

// The conditions of a tree: the model's standalone flag, the edition
// markers, and whether the codec output can exist (codec allowed, FM/MPX
// available, SSE2).
TreeConditions treeConditions(const Model* model, const PageSources& sources);

// Builds the tree into an empty ParSet: its own state, the run-time option
// lists, buildParSet, the reset command list, the default band frequencies
// and every parameter's view flags. The sources must outlive the tree.
void initParSet(ParSet& parSet, const PageSources& sources);
void buildParSet(ParSet& parSet, const PageSources& sources);

// The run-time option lists (called by initParSet).
void buildCpuPresetList(ParSet& parSet);
void buildCpuMaskList(ParSet& parSet);
void buildNetworkInterfaceList(ParSet& parSet, const PageSources& sources);
void buildLanguageList(ParSet& parSet, const PageSources& sources);
void buildResetCommandList(ParSet& parSet);

}  // namespace velorin
