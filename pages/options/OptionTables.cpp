// The static option lists as constant data: one table of (value, key, text)
// rows per list, or a rule for the lists that follow a number pattern, run
// by the compiler. Each list's items are a constant table over its rows; the
// display texts (the translations) live in one buffer per list, sized for
// its texts. Quirks are kept as they are: keys that are not the value, texts
// that are not the key, lists not in value order, and the spelling of some
// keys and texts.
#include "pages/options/OptionTables.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "pages/options/OptionLists.h"
#include "pages/options/OptionRowTables.h"

namespace velorin {

namespace {

using namespace optionrows;

// ---- rules ----

// An option a rule makes (keys are at most 5 characters, texts at most 18
// bytes).
struct RuleRow {
    int32_t value = 0;
    char key[8] = {};
    char text[20] = {};
};

constexpr void putText(char* out, const char* text)
{
    for (;; ++out, ++text) {
        *out = *text;
        if (*text == 0) return;
    }
}

// The decimal digits of a number of 0 or more.
constexpr char* putNumber(char* out, int number)
{
    char digits[12] = {};
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (n > 0) *out++ = digits[--n];
    *out = 0;
    return out;
}

constexpr RuleRow decimal(int32_t value, int32_t shown)
{
    RuleRow out;
    out.value = value;
    putNumber(out.key, value);
    putNumber(out.text, shown);
    return out;
}

// Value First + position; key and text its decimal digits.
template <int First>
constexpr RuleRow counted(int position)
{
    return decimal(First + position, First + position);
}

// Alternative frequencies: the value is the position minus 1. FM 87.6 to
// 107.9 MHz carry their RDS code; long and medium wave (9 kHz raster in the
// key) carry 204 plus their LF/MF code. With TenKhzText the medium-wave texts
// show the 10 kHz raster 530 to 1720 kHz.
template <bool TenKhzText>
constexpr RuleRow alternativeFrequency(int position)
{
    RuleRow out;
    const int32_t value = position - 1;
    out.value = value;
    if (value < 0) {
        putText(out.key, "0");
        putText(out.text, "--.-");
        return out;
    }
    if (value == 0) {
        putText(out.key, "87.5");
        putText(out.text, "87.5 (unsupported)");
        return out;
    }
    if (value <= 204) {
        const int tenths = 875 + value;
        char* end = putNumber(out.key, tenths / 10);
        *end++ = '.';
        putNumber(end, tenths % 10);
        putText(out.text, out.key);
        return out;
    }
    const bool longWave = value <= 219;
    const int kHz = longWave ? 153 + 9 * (value - 205) : 531 + 9 * (value - 220);
    putNumber(out.key, kHz);
    const int shown = (TenKhzText && !longWave) ? 530 + 10 * (value - 220) : kHz;
    putNumber(out.text, shown);
    return out;
}

// Position 0 is "off" (-1); positions 1 to 255 are their own number.
constexpr RuleRow programmeServiceNumber(int position)
{
    if (position == 0) {
        RuleRow out;
        out.value = -1;
        putText(out.key, "OFF");
        putText(out.text, "-");
        return out;
    }
    return decimal(position, position);
}

// Value and key count one band more than the text shows.
constexpr RuleRow bassEqBandCount(int position)
{
    return decimal(position + 2, position + 1);
}

// Value = log2(band count) + 1; key the band count, text "<count> bands".
constexpr RuleRow preLimiterBands(int position)
{
    RuleRow out;
    out.value = position + 4;
    const int bands = 1 << (out.value - 1);
    putNumber(out.key, bands);
    putText(putNumber(out.text, bands), " bands");
    return out;
}

template <size_t N>
constexpr std::array<RuleRow, N> ruleRows(RuleRow (*make)(int position))
{
    std::array<RuleRow, N> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = make(static_cast<int>(i));
    return rows;
}

constexpr auto kCpuThreadRows = ruleRows<7>(counted<1>);
constexpr auto kRdsPinDayRows = ruleRows<31>(counted<1>);
constexpr auto kRdsPinHourRows = ruleRows<24>(counted<0>);
constexpr auto kRdsPinMinuteRows = ruleRows<60>(counted<0>);
constexpr auto kRdsAfFrequencyRows = ruleRows<341>(alternativeFrequency<false>);
constexpr auto kRdsAfTuningFrequencyRows = ruleRows<206>(alternativeFrequency<false>);
constexpr auto kRdsAfFrequency10kHzRows = ruleRows<341>(alternativeFrequency<true>);
constexpr auto kUecpPsnRows = ruleRows<256>(programmeServiceNumber);
constexpr auto kBandCountRows = ruleRows<9>(counted<1>);
constexpr auto kAgcBandCountRows = ruleRows<3>(counted<1>);
constexpr auto kAgc2BandCountRows = ruleRows<4>(counted<1>);
constexpr auto kBassEqBandCountRows = ruleRows<8>(bassEqBandCount);
constexpr auto kPreLimiterBandsRows = ruleRows<9>(preLimiterBands);

// ---- items ----

constexpr size_t textLength(const char* text)
{
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The display buffer of a list: capacity + 1 bytes per option, one after the
// other.
template <class Rows>
constexpr size_t displayOffset(const Rows& rows, size_t position)
{
    size_t offset = 0;
    for (size_t i = 0; i < position; ++i) offset += optionDisplayCapacity(textLength(rows[i].text)) + 1;
    return offset;
}

template <class Rows>
constexpr size_t displaySize(const Rows& rows)
{
    return displayOffset(rows, std::size(rows));
}

template <class Rows, size_t... I>
constexpr std::array<StaticOptionItem, sizeof...(I)> itemsOf(const Rows& rows, char* display,
                                                             std::index_sequence<I...>)
{
    return {StaticOptionItem(rows[I].value, rows[I].key, rows[I].text, display + displayOffset(rows, I),
                             static_cast<uint16_t>(optionDisplayCapacity(textLength(rows[I].text))))...};
}

template <size_t N>
constexpr auto itemsOf(const OptionRow (&rows)[N], char* display)
{
    return itemsOf(rows, display, std::make_index_sequence<N>{});
}

template <size_t N>
constexpr auto itemsOf(const std::array<RuleRow, N>& rows, char* display)
{
    return itemsOf(rows, display, std::make_index_sequence<N>{});
}

}  // namespace

// One list: its display buffer, its constant items and the list object over
// them.
#define VELORIN_TABLE_LIST(list, rows)                         \
    namespace {                                                \
    char list##Display[displaySize(rows)];                     \
    constexpr auto list##Items = itemsOf(rows, list##Display); \
    }                                                          \
    constinit StaticOptionList list{list##Items.data(), static_cast<int>(list##Items.size())};

VELORIN_TABLE_LIST(crvxBitrateV1Options, kCrvxBitrateV1)
VELORIN_TABLE_LIST(crvxBitrateV2Options, kCrvxBitrateV2)
VELORIN_TABLE_LIST(crvxPlusBitrateOptions, kCrvxPlusBitrate)
VELORIN_TABLE_LIST(crvxVbrMaxBitrateOptions, kCrvxVbrMaxBitrate)
VELORIN_TABLE_LIST(crvxVbrNoiseThresholdOptions, kCrvxVbrNoiseThreshold)
VELORIN_TABLE_LIST(crvxVersionOptions, kCrvxVersion)
VELORIN_TABLE_LIST(crvxRistModeOptions, kCrvxRistMode)
VELORIN_TABLE_LIST(gpsDeviceOptions, kGpsDevice)
VELORIN_TABLE_LIST(gpsBaudrateOptions, kGpsBaudrate)
VELORIN_TABLE_LIST(crvxPortOptions, kCrvxPort)

VELORIN_TABLE_LIST(cpuThreadOptions, kCpuThreadRows)
VELORIN_TABLE_LIST(rdsAfMethodOptions, kRdsAfMethod)
VELORIN_TABLE_LIST(rdsPinDayOptions, kRdsPinDayRows)
VELORIN_TABLE_LIST(rdsPinHourOptions, kRdsPinHourRows)
VELORIN_TABLE_LIST(rdsPinMinuteOptions, kRdsPinMinuteRows)
VELORIN_TABLE_LIST(rdsAfFrequencyOptions, kRdsAfFrequencyRows)
// The first 206 alternative frequencies: off, 87.5 and the FM band.
VELORIN_TABLE_LIST(rdsAfTuningFrequencyOptions, kRdsAfTuningFrequencyRows)

VELORIN_TABLE_LIST(rdsAfFrequency10kHzOptions, kRdsAfFrequency10kHzRows)
VELORIN_TABLE_LIST(rdsPtyOptions, kRdsPty)
VELORIN_TABLE_LIST(rbdsPtyOptions, kRbdsPty)
VELORIN_TABLE_LIST(rdsTextEncodingOptions, kRdsTextEncoding)
VELORIN_TABLE_LIST(uecpPsnOptions, kUecpPsnRows)
VELORIN_TABLE_LIST(uecpModeOptions, kUecpMode)
VELORIN_TABLE_LIST(uecpTransportOptions, kUecpTransport)

VELORIN_TABLE_LIST(preemphasisTimeOptions, kPreemphasisTime)
VELORIN_TABLE_LIST(mpxOversamplingOptions, kMpxOversampling)
VELORIN_TABLE_LIST(compositeSsbTypeOptions, kCompositeSsbType)
VELORIN_TABLE_LIST(rds2LogoTypeOptions, kRds2LogoType)
VELORIN_TABLE_LIST(amAsymmetryDirectionOptions, kAmAsymmetryDirection)
VELORIN_TABLE_LIST(watchcatOutputTargetOptions, kWatchcatOutputTarget)

VELORIN_TABLE_LIST(latencyBlockSizeOptions, kLatencyBlockSize)
VELORIN_TABLE_LIST(heavyProcessingLimitOptions, kHeavyProcessingLimit)
VELORIN_TABLE_LIST(cpuPreferenceOptions, kCpuPreference)
VELORIN_TABLE_LIST(webResetCommandOptions, kWebResetCommand)
VELORIN_TABLE_LIST(dehummerPlaceOptions, kDehummerPlace)
VELORIN_TABLE_LIST(declipIfOptions, kDeclipIf)
VELORIN_TABLE_LIST(dequantizerBlockSizeOptions, kDequantizerBlockSize)
VELORIN_TABLE_LIST(topEndGenerationOptions, kTopEndGeneration)

VELORIN_TABLE_LIST(detectionTypeOptions, kDetectionType)
VELORIN_TABLE_LIST(digitalDetectionTypeOptions, kDigitalDetectionType)
VELORIN_TABLE_LIST(compressorTypeOptions, kCompressorType)
VELORIN_TABLE_LIST(compressorTypeAdaptiveOptions, kCompressorTypeAdaptive)
VELORIN_TABLE_LIST(multiband2TypeOptions, kMultiband2Type)
VELORIN_TABLE_LIST(agcTypeOptions, kAgcType)
VELORIN_TABLE_LIST(bandCountOptions, kBandCountRows)
VELORIN_TABLE_LIST(agcBandCountOptions, kAgcBandCountRows)
VELORIN_TABLE_LIST(agc2BandCountOptions, kAgc2BandCountRows)
VELORIN_TABLE_LIST(agcBlockSizeOptions, kAgcBlockSize)
VELORIN_TABLE_LIST(adaptivePeakModeOptions, kAdaptivePeakMode)
VELORIN_TABLE_LIST(windowShapeOptions, kWindowShape)
VELORIN_TABLE_LIST(releaseTypeOptions, kReleaseType)
VELORIN_TABLE_LIST(softLinkingOptions, kSoftLinking)
VELORIN_TABLE_LIST(limitTypeOptions, kLimitType)

VELORIN_TABLE_LIST(highpassLinearityOptions, kHighpassLinearity)
VELORIN_TABLE_LIST(highpassOrderOptions, kHighpassOrder)
VELORIN_TABLE_LIST(phaseRotatorPlaceOptions, kPhaseRotatorPlace)
VELORIN_TABLE_LIST(equalizerPlaceOptions, kEqualizerPlace)
VELORIN_TABLE_LIST(parametricEqOptions, kParametricEq)
VELORIN_TABLE_LIST(reverbTypeOptions, kReverbType)

VELORIN_TABLE_LIST(bassEqPlaceOptions, kBassEqPlace)
VELORIN_TABLE_LIST(bassEqModeOptions, kBassEqMode)
VELORIN_TABLE_LIST(bassEqBandCountOptions, kBassEqBandCountRows)
VELORIN_TABLE_LIST(immersiveBassPlaceOptions, kImmersiveBassPlace)
VELORIN_TABLE_LIST(multibandPlaceOptions, kMultibandPlace)
// A list object of its own with the options of multibandPlaceOptions.
VELORIN_TABLE_LIST(highsExciterPlaceOptions, kMultibandPlace)
VELORIN_TABLE_LIST(highsExciterOversamplingOptions, kHighsExciterOversampling)
VELORIN_TABLE_LIST(basstardizerPlaceOptions, kBasstardizerPlace)
VELORIN_TABLE_LIST(bassExciterQualityOptions, kBassExciterQuality)
VELORIN_TABLE_LIST(bs412PlaceOptions, kBs412Place)
VELORIN_TABLE_LIST(bassClipperPlaceOptions, kBassClipperPlace)
VELORIN_TABLE_LIST(bassClipperShapeOptions, kBassClipperShape)
VELORIN_TABLE_LIST(harmonicsRemovalOptions, kHarmonicsRemoval)
VELORIN_TABLE_LIST(legacyLoudnessModeOptions, kLegacyLoudnessMode)
VELORIN_TABLE_LIST(preLimiterBandsOptions, kPreLimiterBandsRows)
VELORIN_TABLE_LIST(highsGapProtectionMethodOptions, kHighsGapProtectionMethod)

#undef VELORIN_TABLE_LIST

namespace {

constexpr NamedOptionList named(const char* name, const StaticOptionList& list)
{
    return {name, &list};
}

}  // namespace

#define VELORIN_NAMED(list) named(#list, list)

constinit const NamedOptionList kStaticOptionLists[] = {
    VELORIN_NAMED(crvxBitrateV1Options),
    VELORIN_NAMED(crvxBitrateV2Options),
    VELORIN_NAMED(crvxPlusBitrateOptions),
    VELORIN_NAMED(crvxVbrMaxBitrateOptions),
    VELORIN_NAMED(crvxVbrNoiseThresholdOptions),
    VELORIN_NAMED(crvxVersionOptions),
    VELORIN_NAMED(crvxRistModeOptions),
    VELORIN_NAMED(gpsDeviceOptions),
    VELORIN_NAMED(gpsBaudrateOptions),
    VELORIN_NAMED(crvxPortOptions),
    VELORIN_NAMED(cpuThreadOptions),
    VELORIN_NAMED(rdsAfMethodOptions),
    VELORIN_NAMED(rdsPinDayOptions),
    VELORIN_NAMED(rdsPinHourOptions),
    VELORIN_NAMED(rdsPinMinuteOptions),
    VELORIN_NAMED(rdsAfFrequencyOptions),
    VELORIN_NAMED(rdsAfTuningFrequencyOptions),
    VELORIN_NAMED(rdsAfFrequency10kHzOptions),
    VELORIN_NAMED(rdsPtyOptions),
    VELORIN_NAMED(rbdsPtyOptions),
    VELORIN_NAMED(rdsTextEncodingOptions),
    VELORIN_NAMED(uecpPsnOptions),
    VELORIN_NAMED(uecpModeOptions),
    VELORIN_NAMED(uecpTransportOptions),
    VELORIN_NAMED(preemphasisTimeOptions),
    VELORIN_NAMED(mpxOversamplingOptions),
    VELORIN_NAMED(compositeSsbTypeOptions),
    VELORIN_NAMED(rds2LogoTypeOptions),
    VELORIN_NAMED(amAsymmetryDirectionOptions),
    VELORIN_NAMED(watchcatOutputTargetOptions),
    VELORIN_NAMED(latencyBlockSizeOptions),
    VELORIN_NAMED(heavyProcessingLimitOptions),
    VELORIN_NAMED(cpuPreferenceOptions),
    VELORIN_NAMED(webResetCommandOptions),
    VELORIN_NAMED(dehummerPlaceOptions),
    VELORIN_NAMED(declipIfOptions),
    VELORIN_NAMED(dequantizerBlockSizeOptions),
    VELORIN_NAMED(topEndGenerationOptions),
    VELORIN_NAMED(detectionTypeOptions),
    VELORIN_NAMED(digitalDetectionTypeOptions),
    VELORIN_NAMED(compressorTypeOptions),
    VELORIN_NAMED(compressorTypeAdaptiveOptions),
    VELORIN_NAMED(multiband2TypeOptions),
    VELORIN_NAMED(agcTypeOptions),
    VELORIN_NAMED(bandCountOptions),
    VELORIN_NAMED(agcBandCountOptions),
    VELORIN_NAMED(agc2BandCountOptions),
    VELORIN_NAMED(agcBlockSizeOptions),
    VELORIN_NAMED(adaptivePeakModeOptions),
    VELORIN_NAMED(windowShapeOptions),
    VELORIN_NAMED(releaseTypeOptions),
    VELORIN_NAMED(softLinkingOptions),
    VELORIN_NAMED(limitTypeOptions),
    VELORIN_NAMED(highpassLinearityOptions),
    VELORIN_NAMED(highpassOrderOptions),
    VELORIN_NAMED(phaseRotatorPlaceOptions),
    VELORIN_NAMED(equalizerPlaceOptions),
    VELORIN_NAMED(parametricEqOptions),
    VELORIN_NAMED(reverbTypeOptions),
    VELORIN_NAMED(bassEqPlaceOptions),
    VELORIN_NAMED(bassEqModeOptions),
    VELORIN_NAMED(bassEqBandCountOptions),
    VELORIN_NAMED(immersiveBassPlaceOptions),
    VELORIN_NAMED(multibandPlaceOptions),
    VELORIN_NAMED(highsExciterPlaceOptions),
    VELORIN_NAMED(highsExciterOversamplingOptions),
    VELORIN_NAMED(basstardizerPlaceOptions),
    VELORIN_NAMED(bassExciterQualityOptions),
    VELORIN_NAMED(bs412PlaceOptions),
    VELORIN_NAMED(bassClipperPlaceOptions),
    VELORIN_NAMED(bassClipperShapeOptions),
    VELORIN_NAMED(harmonicsRemovalOptions),
    VELORIN_NAMED(legacyLoudnessModeOptions),
    VELORIN_NAMED(preLimiterBandsOptions),
    VELORIN_NAMED(highsGapProtectionMethodOptions),
};

#undef VELORIN_NAMED

const int kStaticOptionListCount = static_cast<int>(std::size(kStaticOptionLists));

}  // namespace velorin
