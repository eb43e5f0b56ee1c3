// The static option lists of the enumerated settings. Each list is a global
// StaticOptionList over a constant table of its options (OptionTables.cpp),
// whole before the program starts; only the options' display texts change
// (translation), and they are empty until the first. An option's value is
// what a setting holds, its key what settings texts store, its text what the
// user sees.
#pragma once

#include "params/OptionList.h"

namespace velorin {

// Codec.
extern StaticOptionList crvxBitrateV1Options;
extern StaticOptionList crvxBitrateV2Options;
extern StaticOptionList crvxPlusBitrateOptions;
extern StaticOptionList crvxVbrMaxBitrateOptions;
extern StaticOptionList crvxVbrNoiseThresholdOptions;
extern StaticOptionList crvxVersionOptions;
extern StaticOptionList crvxRistModeOptions;
extern StaticOptionList gpsDeviceOptions;
extern StaticOptionList gpsBaudrateOptions;
extern StaticOptionList crvxPortOptions;

// RDS and processing threads.
extern StaticOptionList cpuThreadOptions;
extern StaticOptionList rdsAfMethodOptions;
extern StaticOptionList rdsPinDayOptions;
extern StaticOptionList rdsPinHourOptions;
extern StaticOptionList rdsPinMinuteOptions;
extern StaticOptionList rdsAfFrequencyOptions;
extern StaticOptionList rdsAfTuningFrequencyOptions;

// RDS and UECP.
extern StaticOptionList rdsAfFrequency10kHzOptions;
extern StaticOptionList rdsPtyOptions;
extern StaticOptionList rbdsPtyOptions;
extern StaticOptionList rdsTextEncodingOptions;
extern StaticOptionList uecpPsnOptions;
extern StaticOptionList uecpModeOptions;
extern StaticOptionList uecpTransportOptions;

// FM and output.
extern StaticOptionList preemphasisTimeOptions;
extern StaticOptionList mpxOversamplingOptions;
extern StaticOptionList compositeSsbTypeOptions;
extern StaticOptionList rds2LogoTypeOptions;
extern StaticOptionList amAsymmetryDirectionOptions;
extern StaticOptionList watchcatOutputTargetOptions;

// System and restoration.
extern StaticOptionList latencyBlockSizeOptions;
extern StaticOptionList heavyProcessingLimitOptions;
extern StaticOptionList cpuPreferenceOptions;
extern StaticOptionList webResetCommandOptions;
extern StaticOptionList dehummerPlaceOptions;
extern StaticOptionList declipIfOptions;
extern StaticOptionList dequantizerBlockSizeOptions;
extern StaticOptionList topEndGenerationOptions;

// Compressors and AGC.
extern StaticOptionList detectionTypeOptions;
extern StaticOptionList digitalDetectionTypeOptions;
extern StaticOptionList compressorTypeOptions;
extern StaticOptionList compressorTypeAdaptiveOptions;
extern StaticOptionList multiband2TypeOptions;
extern StaticOptionList agcTypeOptions;
extern StaticOptionList bandCountOptions;
extern StaticOptionList agcBandCountOptions;
extern StaticOptionList agc2BandCountOptions;
extern StaticOptionList agcBlockSizeOptions;
extern StaticOptionList adaptivePeakModeOptions;
extern StaticOptionList windowShapeOptions;
extern StaticOptionList releaseTypeOptions;
extern StaticOptionList softLinkingOptions;
extern StaticOptionList limitTypeOptions;

// Filters, equalizers, phase and reverb.
extern StaticOptionList highpassLinearityOptions;
extern StaticOptionList highpassOrderOptions;
extern StaticOptionList phaseRotatorPlaceOptions;
extern StaticOptionList equalizerPlaceOptions;
extern StaticOptionList parametricEqOptions;
extern StaticOptionList reverbTypeOptions;

// Bass, highs and clippers.
extern StaticOptionList bassEqPlaceOptions;
extern StaticOptionList bassEqModeOptions;
extern StaticOptionList bassEqBandCountOptions;
extern StaticOptionList immersiveBassPlaceOptions;
extern StaticOptionList multibandPlaceOptions;
extern StaticOptionList highsExciterPlaceOptions;
extern StaticOptionList highsExciterOversamplingOptions;
extern StaticOptionList basstardizerPlaceOptions;
extern StaticOptionList bassExciterQualityOptions;
extern StaticOptionList bs412PlaceOptions;
extern StaticOptionList bassClipperPlaceOptions;
extern StaticOptionList bassClipperShapeOptions;
extern StaticOptionList harmonicsRemovalOptions;
extern StaticOptionList legacyLoudnessModeOptions;
extern StaticOptionList preLimiterBandsOptions;
extern StaticOptionList highsGapProtectionMethodOptions;

// Sets the process locale to "en_US.UTF8" (unchecked) and runs
// initSectionNames. Runs once; later calls do nothing.
void initOptionLists();

// The static lists by name, in the order of this header.
struct NamedOptionList {
    const char* name;
    const StaticOptionList* list;
};
int staticOptionListCount();
NamedOptionList staticOptionList(int index);

}  // namespace velorin
