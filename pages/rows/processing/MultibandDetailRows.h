// The per-band detail rows that Multiband Compressors 1 and 2 share: the
// bindings of the per-band records, the rows both compressors make alike
// (one generator, the compressor given by its traits: ids, keys and settings
// block) and the pages they have alike. Their rules are in
// MultibandDetailRules.h, the two compressors' traits in MultibandTraits.h;
// the rows of the other pages of both compressors can take their rules from
// here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "dynamics/MultibandFieldRows.h"
#include "pages/BlockFieldRow.h"
#include "pages/rows/processing/MultibandDetailRules.h"
#include "pages/rows/processing/MultibandTraits.h"

namespace velorin {

// The fields of one row of a band loop (see bandRow).
struct BandRowFields {
    RowClass cls = RowClass::Hr;
    int32_t id = ID_NONE;
    RowText caption;
    const char* label = nullptr;
    const char* key = nullptr;
    RowArgs args;
    Binding bound;
    int32_t firstIndex = 0;        // the first band the row stands for
    int32_t endIndex = INT32_MAX;  // one past the last
    RowRule active = nullptr;
    RowAction after = nullptr;
    StoreRule store = nullptr;
};

// A row of a band loop: the id is the family member of the band, the
// settings name and key carry the band number (index + 1). A row without a
// settings name or key (a display) leaves it unset.
constexpr ParameterRow bandRow(const BandRowFields& f)
{
    ParameterRow row{.cls = f.cls, .id = f.id, .idStep = 1, .viewMask = kMask8, .caption = f.caption,
                     .args = f.args, .bound = f.bound, .firstIndex = f.firstIndex, .endIndex = f.endIndex,
                     .active = f.active, .after = f.after, .store = f.store};
    if (f.label != nullptr) row.label = {f.label, Numbering::IndexPlus1};
    if (f.key != nullptr) row.key = {f.key, Numbering::IndexPlus1};
    return row;
}

namespace multiband_detail {

// ---- bindings of the per-band records ----

template <auto Block, auto Member>
auto* agcBandField(const RowContext& c)
{
    using Result = decltype(&(std::declval<AgcEngineSettings&>().*Member));
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return Result{};
    AgcEngineSettings* band = (c.sources.settings->*Block).bandAgc[c.index].get();
    return band != nullptr ? &(band->*Member) : Result{};
}
template <auto Block, auto Member>
auto* engineBandField(const RowContext& c)
{
    using Result = decltype(&(std::declval<AgcEngineSubSettings&>().*Member));
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return Result{};
    AgcEngineSubSettings* band = (c.sources.settings->*Block).bandEngine[c.index].get();
    return band != nullptr ? &(band->*Member) : Result{};
}
template <auto Block, auto Member>
auto* compressorBandField(const RowContext& c)
{
    using Result = decltype(&(std::declval<CompressorTypeSettings&>().*Member));
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return Result{};
    CompressorTypeSettings* band = (c.sources.settings->*Block).bandCompressor[c.index].get();
    return band != nullptr ? &(band->*Member) : Result{};
}
// A located field that reads `first` where the band has no record.
constexpr Binding withFirst(Binding binding, double first)
{
    return withFirstValue(binding, first);
}
template <auto Block, auto Member>
constexpr Binding agcBand(double first)
{
    return withFirst(field<&agcBandField<Block, Member>>(), first);
}
template <auto Block, auto Member>
constexpr Binding engineBand(double first)
{
    return withFirst(field<&engineBandField<Block, Member>>(), first);
}
template <auto Block, auto Member>
constexpr Binding compressorBand(double first)
{
    return withFirst(field<&compressorBandField<Block, Member>>(), first);
}

// ---- rows bound through the containers' field tables ----

// The row of `Member` of the container block at `Block`: its key and range
// from the member's row in the container's table `Rows`
// (dynamics/MultibandFieldRows.h); a key or a range of the row's own stops
// the compile.
template <auto Block, const auto& Rows, auto Member>
consteval ParameterRow containerField(ParameterRow row)
{
    return featureField<Block, Rows, Member>(row);
}

// The container tables of Multiband 1 and 2.
template <auto Block>
struct ContainerFields;
template <>
struct ContainerFields<&ProcessorSettings::multiband1> {
    static constexpr const auto& rows = kMultiband1Fields;
};
template <>
struct ContainerFields<&ProcessorSettings::multiband2> {
    static constexpr const auto& rows = kMultiband2Fields;
};

// A loop row of `Member` of the container block at `Block` that stands for
// the field in its first pass alone: the range from the member's row in the
// container's table; the row keeps its key, numbered per pass, which must
// give the table row's key in that pass.
template <auto Block, auto Member>
consteval ParameterRow containerPass(ParameterRow row)
{
    constexpr auto field = block_field_row::rowIn<ContainerFields<Block>::rows, Member>();
    if (!block_field_row::keyOfPass(row.key, row.firstIndex, field.key))
        block_field_row::thePassDoesNotCarryItsControlsKey();
    const RowText key = row.key;
    row.key = RowText();
    row = block_field_row::fromRow(row, field, true);
    row.key = key;
    row.bound = settingsField<Block, Member>();
    return row;
}

// ---- band loop rows of the container's band arrays ----

namespace band_elements {

// Not constexpr: reaching it stops the compile (a band loop row that makes
// a pass of a band its array's rows leave out).
inline void theTableHasNoRowOfThePassesBand()
{}

// Pass i takes the row of element i of `Member` in `Rows` (a pass before
// `First`, never made, stands on the first made pass's row).
template <const auto& Rows, auto Member, int First, size_t... Pass>
consteval ParameterRow elementPasses(ParameterRow row, std::index_sequence<Pass...>)
{
    return block_field_row::passesFromTableRows<
        block_field_row::RowsPath<Rows, Member, static_cast<int>(Pass) < First ? First : static_cast<int>(Pass)>...>(
        row);
}
// Pass i takes the row of cell (i, Column) of the matrix `Member`.
template <const auto& Rows, auto Member, int Column, size_t... Pass>
consteval ParameterRow cellPasses(ParameterRow row, std::index_sequence<Pass...>)
{
    return block_field_row::passesFromTableRows<
        block_field_row::RowsPath<Rows, Member, static_cast<int>(Pass), Column>...>(row);
}

// The passes the row makes lie within bands First .. End - 1.
template <int First, int End>
consteval ParameterRow withinBands(ParameterRow row)
{
    // (The loop makes no pass past its last band.)
    const int32_t end = row.endIndex < kMultibandMaxBands ? row.endIndex : kMultibandMaxBands;
    if (row.firstIndex < First || end > End) theTableHasNoRowOfThePassesBand();
    return row;
}

}  // namespace band_elements

// A band loop row of the array `Member` of the container block at `Block`:
// pass i takes the key and the range of band i's element row in the
// container's table (dynamics/MultibandFieldRows.h) and is bound to the
// band's element; the rows stand for bands First .. End - 1, and a row that
// makes a pass of another band, or names a key, a range or a binding of its
// own, stops the compile.
template <auto Block, auto Member, int First = 0, int End = kMultibandMaxBands>
consteval ParameterRow bandElement(ParameterRow row)
{
    if (!std::holds_alternative<UnboundValue>(row.bound)) block_field_row::thePageRowRepeatsItsTableRow();
    row = band_elements::withinBands<First, End>(row);
    row = band_elements::elementPasses<ContainerFields<Block>::rows, Member, First>(
        row, std::make_index_sequence<End>());
    row.bound = settingsArray<Block, Member>();
    return row;
}

// The same for a band loop row whose fields the walkers' rules locate: the
// keys and the range alone (the row keeps its own binding).
template <auto Block, auto Member>
consteval ParameterRow bandElementKeyed(ParameterRow row)
{
    return band_elements::elementPasses<ContainerFields<Block>::rows, Member, 0>(
        row, std::make_index_sequence<kMultibandMaxBands>());
}

// A band loop row of column `Column` of the band coupling matrix of the
// container block at `Block`, whose cells the walkers' rules locate: pass i
// takes the key and the range of cell (i, Column)'s row.
template <auto Block, int Column>
consteval ParameterRow couplingCellKeyed(ParameterRow row)
{
    return band_elements::cellPasses<ContainerFields<Block>::rows, &MultibandSettings::couplingMatrix, Column>(
        row, std::make_index_sequence<kMultibandMaxBands>());
}

// ---- band loop rows of the bands' records' controls ----

// The tables of the controls of the bands' records of the container at
// `Block` (dynamics/MultibandFieldRows.h): its band engine records' and
// (Multiband 1's) band type records'.
template <auto Block>
struct BandRecordControls;
template <>
struct BandRecordControls<&ProcessorSettings::multiband1> {
    static constexpr const auto& engine = kMultiband1BandEngineControls;
    static constexpr const auto& kernel = kMultiband1BandKernelControls;
};
template <>
struct BandRecordControls<&ProcessorSettings::multiband2> {
    static constexpr const auto& engine = kMultiband2BandEngineControls;
};

// A band loop row of `Member` of each band's record: its key, numbered per
// band, and its range from the member's row in the controls' table `Rows`;
// the row keeps its binding (a key or a range of its own stops the
// compile).
template <const auto& Rows, auto Member>
consteval ParameterRow bandControl(ParameterRow row)
{
    constexpr auto field = block_field_row::rowIn<Rows, Member>();
    if (row.key.text != nullptr || row.key.computed != nullptr) block_field_row::thePageRowRepeatsItsTableRow();
    row = block_field_row::fromRow(row, field, false);
    row.key = RowText(field.key, Numbering::IndexPlus1);
    return row;
}
// The same for `Member` of the band engine record of the container at
// `Block`, and of its band type record.
template <auto Block, auto Member>
consteval ParameterRow engineControl(ParameterRow row)
{
    return bandControl<BandRecordControls<Block>::engine, Member>(row);
}
template <auto Block, auto Member>
consteval ParameterRow kernelControl(ParameterRow row)
{
    return bandControl<BandRecordControls<Block>::kernel, Member>(row);
}

// The band table of each band's detector record of the container at
// `Block`, and a band row of `Member` of that record.
template <auto Block>
struct BandDetectorRows;
template <>
struct BandDetectorRows<&ProcessorSettings::multiband1> {
    static constexpr const auto& rows = kMultiband1BandDetectorRows;
};
template <>
struct BandDetectorRows<&ProcessorSettings::multiband2> {
    static constexpr const auto& rows = kMultiband2BandDetectorRows;
};
template <auto Block, auto Member>
consteval ParameterRow detectorControl(ParameterRow row)
{
    return bandControl<BandDetectorRows<Block>::rows, Member>(row);
}

// ---- rows ----

constexpr ParameterRow onlyPasses(int32_t first, int32_t end, ParameterRow row)
{
    row.firstIndex = first;
    row.endIndex = end;
    return row;
}

constexpr ParameterRow subPage(int32_t id, const char* caption, RowRule active = nullptr)
{
    return withActive(active, page(id, kMask8, 3, nullptr, caption));
}

constexpr RowArgs kCheckStartingOff = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0};
constexpr RowArgs kInputGate = {.decimals = 1, .minimum = 0, .maximum = 32768, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3};
constexpr RowArgs kGateSpeed = {.decimals = 1, .minimum = 1, .maximum = 20, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"};
constexpr RowArgs kDensity = {.decimals = 1, .scale = 1024, .curve = 2.5, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kStopThreshold = {.decimals = 1, .minimum = 0, .maximum = 131072, .scale = 16, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 1.25};
constexpr RowArgs kLimitType = {.scale = 16, .list = &limitTypeOptions};
constexpr RowArgs limitTimeArgs(double curve)
{
    return {.decimals = 1, .minimum = 0.1, .maximum = 50, .scale = 1000, .curve = curve, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
}
constexpr RowArgs clipArgs(int32_t decimals, const char* format)
{
    return {.decimals = decimals, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = format, .highLabel = "off", .highLabelValue = 2050000};
}
constexpr RowArgs kRmsSize = {.minimum = 0, .maximum = 40, .scale = 500, .format = "%d ms"};
constexpr RowArgs kPeakMode = {.decimals = 1, .minimum = 1, .maximum = 50, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f", .lowLabel = "off", .lowLabelAt = 1};
constexpr RowArgs kLookahead = {.decimals = 1, .minimum = 0, .maximum = 5, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f ms"};
constexpr RowArgs kReleaseDistance = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%.1f dB (%.1f %%)"};
constexpr RowArgs kReleaseCompensation = {.decimals = 2, .minimum = 0, .maximum = 3, .scale = 10, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kAttackSlowdown = {.decimals = 1, .minimum = 0, .maximum = 48, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kWindow = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 20, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kChannelLinking = {.decimals = 1, .minimum = 0, .maximum = 32, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32};
constexpr RowArgs kConstantSum = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%", .highLabel = "max", .lowLabel = "off", .lowLabelAt = 0, .highLabelValue = 1};
constexpr RowArgs kLowpass = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 65536, .curve = 2, .displayScale = kShownAsIs, .format = "%.0f"};
constexpr RowArgs kChannelSeparation = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%", .highLabel = "max", .highLabelValue = 1};
constexpr RowArgs kDetectionType = {.scale = 20, .list = &detectionTypeOptions};
constexpr RowArgs kDropThreshold = {.decimals = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kDropSpeedup = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f %%"};
constexpr MeterArgs kSpeedupMeter = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .colour = 31};
constexpr RowArgs kFrequency = {.decimals = -1, .scale = 44100, .curve = -3, .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs kSlope = {.decimals = 0, .scale = 256, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f dB/oct"};
constexpr RowArgs kFlatTop = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"};
constexpr RowArgs kBalanceThreshold = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"};
constexpr RowArgs kBalanceCurve = {.decimals = 1, .scale = 10, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f"};
constexpr RowArgs kCoupling = {.decimals = 1, .scale = 10, .curve = 1, .displayScale = kShownInPercent, .format = "%.1f%%"};

// The input gate freeze, "Auto gate speed" and "Gate speed" of a band.
template <class M>
consteval ParameterRow gateFreezeRow(RowAction after)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::gateFreeze>(
        bandRow({.cls = RowClass::FloatDb, .id = M::gateFreeze, .caption = "Input gate freeze",
                 .label = "Release Gate Stop band %d", .args = rangeFromTableRow(kInputGate),
                 .bound = agcBand<M::block, &AgcEngineSettings::gateFreeze>(0.0), .active = inUse<M>,
                 .after = after}));
}
template <class M>
consteval ParameterRow autoGateSpeedRow()
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::gateSpeedFollowsRms>(
        bandRow({.cls = RowClass::Bool, .id = M::autoGateSpeed, .caption = "Auto gate speed",
                 .label = "Release Gate Speed follow RMS band %d", .args = kCheckStartingOff,
                 .bound = agcBand<M::block, &AgcEngineSettings::gateSpeedFollowsRms>(1),
                 .active = gateSpeedActive<M>}));
}
template <class M>
consteval ParameterRow gateSpeedRow()
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::gateSpeed>(
        bandRow({.cls = RowClass::Float, .id = M::gateSpeed, .caption = "Gate speed",
                 .label = "Release Gate Speed band %d", .args = rangeFromTableRow(kGateSpeed),
                 .bound = agcBand<M::block, &AgcEngineSettings::gateSpeed>(4.0),
                 .active = gateSpeedActive<M>}));
}
template <class M>
consteval ParameterRow densityRow(int32_t firstId)
{
    return bandElement<M::block, &MultibandSettings::bandDensity>(
        bandRow({.cls = RowClass::FloatDb, .id = firstId, .caption = "Density", .label = "Density drive band %d",
                 .args = kDensity, .active = inUse<M>, .after = levelDisplayFactor<M>}));
}
template <class M>
consteval ParameterRow stopThresholdRow(int32_t firstId)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::thresholdStop>(
        bandRow({.cls = RowClass::FloatDb, .id = firstId, .caption = "Relative stop threshold",
                 .label = "Relative stop threshold level band %d", .args = rangeFromTableRow(kStopThreshold),
                 .bound = agcBand<M::block, &AgcEngineSettings::thresholdStop>(1.25), .active = inUse<M>,
                 .after = stopThresholdByType<M>}));
}
template <class M>
consteval ParameterRow limitTimeRow(double curve)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::limitTimeMs>(
        bandRow({.cls = RowClass::Float, .id = M::limitSpeed, .caption = "Limit time",
                 .label = "Limit speed band %d", .args = rangeFromTableRow(limitTimeArgs(curve)),
                 .bound = agcBand<M::block, &AgcEngineSettings::limitTimeMs>(4.0),
                 .active = limitTimeActive<M>}));
}
template <class M>
consteval ParameterRow limitTypeRow(const char* caption)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::limitType>(
        bandRow({.cls = RowClass::Enum, .id = M::limitType, .caption = caption,
                 .label = "Legacy limiter %d", .args = kLimitType,
                 .bound = agcBand<M::block, &AgcEngineSettings::limitType>(1), .active = inUse<M>}));
}
template <class M>
consteval ParameterRow clipRow(int32_t firstId, const char* caption, int32_t decimals, const char* format)
{
    return bandElement<M::block, &MultibandSettings::bandClipLevel>(
        bandRow({.cls = RowClass::FloatDb, .id = firstId, .caption = caption, .label = "Clip level band %d",
                 .args = clipArgs(decimals, format), .active = inUse<M>}));
}
template <class M>
consteval ParameterRow softClipRow(int32_t firstId)
{
    return bandElement<M::block, &MultibandSettings::bandSoftClip>(
        bandRow({.cls = RowClass::Bool, .id = firstId, .caption = "Soft clipping",
                 .label = "Soft clipping band %d", .args = kCheckStartingOff, .active = inUse<M>}));
}
template <class M>
consteval ParameterRow feedbackSquaredRow(int32_t firstId)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::feedbackSquared>(
        bandRow({.cls = RowClass::Bool, .id = firstId, .caption = "Feedback²",
                 .label = "Feedback^2 band %d", .args = kCheckStartingOff,
                 .bound = agcBand<M::block, &AgcEngineSettings::feedbackSquared>(0),
                 .active = inUseAnalog<M>}));
}
template <class M>
consteval ParameterRow rmsSizeRow(int32_t firstId)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::rmsSizeMs>(
        bandRow({.cls = RowClass::Int, .id = firstId, .caption = "RMS size",
                 .label = "RMS size (ms) band %d", .args = rangeFromTableRow(kRmsSize),
                 .bound = agcBand<M::block, &AgcEngineSettings::rmsSizeMs>(0), .active = inUse<M>}));
}
template <class M>
consteval ParameterRow peakModeRow()
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::peakMode>(
        bandRow({.cls = RowClass::Float, .id = M::peakMode, .caption = "Peak mode",
                 .label = "Peak mode band %d", .args = rangeFromTableRow(kPeakMode),
                 .bound = agcBand<M::block, &AgcEngineSettings::peakMode>(1.0),
                 .active = peakModeActive<M>}));
}
template <class M>
consteval ParameterRow bs1770Row(int32_t firstId)
{
    return detectorControl<M::block, &AgcEngineSubSettings::bs1770Bass>(
        bandRow({.cls = RowClass::Bool, .id = firstId, .caption = "ITU-BS.1770", .label = "ITU-BS.1770 band %d",
                 .args = kCheck,
                 .bound = engineBand<M::block, &AgcEngineSubSettings::bs1770Bass>(0), .active = inUse<M>}));
}
template <class M>
consteval ParameterRow lookaheadRow(int32_t firstId)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::lookaheadMs>(
        bandRow({.cls = RowClass::Float, .id = firstId, .caption = "Lookahead",
                 .label = "Lookahead (ms) band %d", .args = rangeFromTableRow(kLookahead),
                 .bound = agcBand<M::block, &AgcEngineSettings::lookaheadMs>(0.0), .active = inUse<M>}));
}
template <class M>
consteval ParameterRow releaseDistanceRow(int32_t firstId, RowRule active)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::relativeReleaseDistance>(
        bandRow({.cls = RowClass::FloatDb, .id = firstId, .caption = "Relative release distance",
                 .label = "Symmetry: Relative release distance band %d",
                 .args = rangeFromTableRow(kReleaseDistance),
                 .bound = agcBand<M::block, &AgcEngineSettings::relativeReleaseDistance>(0.125),
                 .active = active}));
}
template <class M>
consteval ParameterRow releaseCompensationRow()
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::releaseCompensation>(
        bandRow({.cls = RowClass::Float, .id = M::releaseCompensation,
                 .caption = "Big release acceleration", .label = "RMS^2 release compensation band %d",
                 .args = rangeFromTableRow(kReleaseCompensation),
                 .bound = agcBand<M::block, &AgcEngineSettings::releaseCompensation>(1.0),
                 .active = rmsValuesActive<M>}));
}
template <class M>
consteval ParameterRow attackSlowdownRow()
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::attackSlowdownAbove>(
        bandRow({.cls = RowClass::Float, .id = M::attackSlowdown,
                 .caption = "Sudden attack slowdown threshold",
                 .label = "RMS^2 attack slowdown above band %d", .args = rangeFromTableRow(kAttackSlowdown),
                 .bound = agcBand<M::block, &AgcEngineSettings::attackSlowdownAbove>(12.0),
                 .active = rmsValuesActive<M>}));
}
template <class M>
consteval ParameterRow windowRow(int32_t firstId)
{
    return detectorControl<M::block, &AgcEngineSubSettings::window>(
        bandRow({.cls = RowClass::Float, .id = firstId, .caption = "Window", .label = "Window band %d",
                 .args = rangeFromTableRow(kWindow),
                 .bound = engineBand<M::block, &AgcEngineSubSettings::window>(0.0), .active = inUse<M>}));
}
template <class M>
consteval ParameterRow channelLinkingRow(int32_t firstId)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::channelLinking>(
        bandRow({.cls = RowClass::Float, .id = firstId, .caption = "Channel linking",
                 .label = "Channel linking band %d", .args = rangeFromTableRow(kChannelLinking),
                 .bound = agcBand<M::block, &AgcEngineSettings::channelLinking>(32.0),
                 .active = inUse<M>}));
}
template <class M>
consteval ParameterRow constantSumRow(int32_t firstId)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::constantSum>(
        bandRow({.cls = RowClass::Float, .id = firstId, .caption = "Constant sum",
                 .label = "Keep sum of channels constant band %d", .args = rangeFromTableRow(kConstantSum),
                 .bound = agcBand<M::block, &AgcEngineSettings::constantSum>(0.0), .active = inUse<M>}));
}
template <class M>
consteval ParameterRow lowpassRow(int32_t firstId)
{
    return multiband_detail::engineControl<M::block, &AgcEngineSettings::lowpassBelowHz>(
        bandRow({.cls = RowClass::Float, .id = firstId, .caption = "Lowpass below",
                 .label = "Lowpass Filter frequency band %d", .args = rangeFromTableRow(kLowpass),
                 .bound = agcBand<M::block, &AgcEngineSettings::lowpassBelowHz>(200.0),
                 .active = inUse<M>}));
}

// ---- pages both compressors have alike ----

// Level drops: per band the Sudden Drop Protection switch, its two
// thresholds, the relative speedup and the speedup meter.
template <class M>
constexpr auto levelDropsRows()
{
    return std::array{
        subPage(M::levelDropsPage, "Level drops", notDigital<M>),
        withActive(notDigital<M>, heading(M::levelDropsHeading, kMask8, "Level drops")),
        withActive(notDigital<M>, heading(M::levelDropsMore, kMask8, "Sudden Drop Protection settings")),
        loopRow(kMultibandMaxBands),
        engineControl<M::block, &AgcEngineSettings::suddenDropOn>(
            bandRow({.cls = RowClass::Bool, .id = M::suddenDropSwitch, .caption = "Sudden Drop Protection",
                     .label = "Sudden Drop Protection - band %d", .args = kCheck, .bound = constant(0),
                     .active = inUse<M>})),
        engineControl<M::block, &AgcEngineSettings::suddenDropThreshold>(
            bandRow({.cls = RowClass::FloatDb, .id = M::dropThreshold, .caption = "Start speedup below",
                     .label = "Sudden Drop Protection - Threshold - band %d",
                     .args = rangeFromTableRow(kDropThreshold), .bound = constant(kMultibandSuddenDropStartRow.defaultValue),
                     .active = dropThresholdActive<M>})),
        engineControl<M::block, &AgcEngineSettings::suddenDropThresholdEnd>(
            bandRow({.cls = RowClass::FloatDb, .id = M::dropThresholdEnd, .caption = "Maximum speedup below",
                     .label = "Sudden Drop Protection - Threshold end - band %d",
                     .args = rangeFromTableRow(kDropThreshold), .bound = constant(kMultibandSuddenDropFullRow.defaultValue),
                     .active = dropThresholdActive<M>})),
        engineControl<M::block, &AgcEngineSettings::suddenDropRelativeSpeedup>(
            bandRow({.cls = RowClass::Float, .id = M::dropSpeedup, .caption = "Relative speedup (of Max Speed)",
                     .label = "Sudden Drop Protection - Relative Speedup - band %d",
                     .args = rangeFromTableRow(kDropSpeedup), .bound = constant(kMultibandSuddenDropSpeedupRow.defaultValue),
                     .active = dropSpeedupActive<M>})),
        ParameterRow{.cls = RowClass::DisplayTwo, .id = M::dropMeter, .idStep = 1, .viewMask = kMask8,
                     .caption = "Speedup action", .args = {.meter = kSpeedupMeter},
                     .active = dropThresholdActive<M>, .flags = kFollowBypass},
        loopEnd(),
        stepRow(greyBandControls<M>),
    };
}

// Bands: the band frequencies (lower edges) with their texts, the slopes between
// neighbouring bands (none left of band 1, none right of band 9), flat tops
// and the band graph.
template <class M>
consteval auto bandsRows()
{
    return std::array{
        subPage(M::bandsPage, "Bands"),
        heading(M::bandsHeadings[0], kMask8, "Bands"),
        heading(M::bandsHeadings[1], kMask8, "Bands"),
        heading(M::bandsHeadings[2], kMask8, "Band frequencies"),
        heading(M::bandsHeadings[3], kMask8, "Left slope"),
        heading(M::bandsHeadings[4], kMask8, "Right slope"),
        loopRow(kMultibandMaxBands),
        bandElement<M::block, &MultibandSettings::lowerEdge>(
            bandRow({.cls = RowClass::Float, .id = M::frequency, .caption = "Frequency",
                     .label = "Center frequency band %d", .args = kFrequency, .active = belowCount<M>})),
        ParameterRow{.cls = RowClass::DisplayText, .id = M::frequencyText, .idStep = 1, .viewMask = kMask8,
                     .caption = "%s", .args = {.maxLength = 31},
                     .bound = computedText(frequencyLabel<M::frequency>), .active = belowCount<M>},
        bandElement<M::block, &MultibandSettings::leftSlope, 1, kMultibandMaxBands>(
            onlyPasses(1, kMultibandMaxBands,
                       bandRow({.cls = RowClass::Float, .id = M::leftSlope,
                                .caption = {"Slope from %d", Numbering::Index}, .label = "Steepness left band %d",
                                .args = kSlope, .active = belowCount<M>}))),
        bandElement<M::block, &MultibandSettings::rightSlope, 0, kMultibandMaxBands - 1>(
            onlyPasses(0, kMultibandMaxBands - 1,
                       bandRow({.cls = RowClass::Float, .id = M::rightSlope,
                                .caption = {"Slope to %d", Numbering::IndexPlus2},
                                .label = "Steepness right band %d", .args = kSlope, .active = belowLastBand<M>}))),
        bandElement<M::block, &MultibandSettings::flatTop>(
            bandRow({.cls = RowClass::Float, .id = M::flatTop, .caption = "Flat tops",
                     .label = "Flat band tops value band %d", .args = kFlatTop, .active = flatTopInUse<M>})),
        loopEnd(),
        heading(M::graphHeading, kMask8, "Graph"),
        ParameterRow{.cls = RowClass::MbBands, .id = M::graph, .viewMask = kMask8, .caption = "",
                     .args = {.graph = M::graphSource}, .active = severalBands<M>, .flags = kFollowBypass},
    };
}

// Spectral Balance: the page's switch (made in the first pass) and its
// smooth start (in the second) between the bands' three sliders.
template <class M>
consteval auto spectralBalanceRows()
{
    return std::array{
        subPage(M::balancePage, "Spectral Balance", notDigital<M>),
        heading(M::balanceHeadings[0], kMask8, "Spectral Balance Compensation"),
        heading(M::balanceHeadings[1], kMask8, "Spectral Balance Compensation"),
        loopRow(kMultibandMaxBands),
        containerPass<M::block, &MultibandSettings::balanceOn>(onlyPasses(
            0, 1,
            ParameterRow{.cls = RowClass::Bool, .id = M::balanceOn, .viewMask = kMask8,
                         .caption = "Spectral Balance Compensation", .label = "Spectral Balance Compensation on",
                         .key = {M::keys.balanceOn, Numbering::IndexPlus1}, .args = kCheck,
                         .active = inUse<M>})),
        containerPass<M::block, &MultibandSettings::balanceSmoothStart>(onlyPasses(
            1, 2,
            ParameterRow{.cls = RowClass::Bool, .id = M::balanceSmoothStart, .viewMask = kMask8,
                         .caption = "Smooth slope from 100%",
                         .label = "Spectral Balance Compensation  - Start from 100%",
                         .key = {M::keys.balanceSmoothStart, Numbering::IndexPlus1}, .args = kCheck,
                         .active = inUse<M>})),
        bandElement<M::block, &MultibandSettings::balanceThreshold>(
            bandRow({.cls = RowClass::Float, .id = M::balanceThreshold, .caption = "Threshold",
                     .label = "Band %d SBC threshold", .args = kBalanceThreshold, .active = inUse<M>})),
        bandElement<M::block, &MultibandSettings::balanceSlope>(
            bandRow({.cls = RowClass::Float, .id = M::balanceSlope, .caption = "Slope",
                     .label = "Band %d SBC slope", .args = kBalanceCurve, .active = inUse<M>})),
        bandElement<M::block, &MultibandSettings::balancePower>(
            bandRow({.cls = RowClass::Float, .id = M::balancePower, .caption = "Power",
                     .label = "Band %d SBC power", .args = kBalanceCurve, .active = inUse<M>})),
        loopEnd(),
    };
}

// Band coupling: before the matrix the block's flag of new automatic
// coupling values is cleared; then per matrix row (a band) its nine sliders,
// "Auto" and "Norm". The matrix ids run in rows of ten.
constexpr const char* kCouplingLabels[kMultibandMaxBands] = {
    "Band %d coupling to band 1", "Band %d coupling to band 2", "Band %d coupling to band 3",
    "Band %d coupling to band 4", "Band %d coupling to band 5", "Band %d coupling to band 6",
    "Band %d coupling to band 7", "Band %d coupling to band 8", "Band %d coupling to band 9",
};
constexpr int32_t kCouplingRowStep = 10;

template <class M, int Column>
consteval ParameterRow couplingRow()
{
    ParameterRow row = couplingCellKeyed<M::block, Column>(
        bandRow({.cls = RowClass::Float, .id = M::coupling + Column, .caption = "Coupl",
                 .label = kCouplingLabels[Column], .args = kCoupling, .bound = constant(0.0),
                 .active = couplingInUse<M, Column>}));
    row.idStep = kCouplingRowStep;
    return row;
}

template <class M>
consteval auto bandCouplingRows()
{
    return std::array{
        subPage(M::couplingPage, "Band coupling"),
        heading(M::couplingHeading, kMask8, "Band coupling matrix"),
        loopRow(kMultibandMaxBands),
        couplingRow<M, 0>(),
        couplingRow<M, 1>(),
        couplingRow<M, 2>(),
        couplingRow<M, 3>(),
        couplingRow<M, 4>(),
        couplingRow<M, 5>(),
        couplingRow<M, 6>(),
        couplingRow<M, 7>(),
        couplingRow<M, 8>(),
        bandElementKeyed<M::block, &MultibandSettings::couplingAuto>(
            bandRow({.cls = RowClass::Bool, .id = M::couplingAuto, .caption = "Auto",
                     .label = "Band %d coupling automatic", .args = kCheck, .bound = constant(0),
                     .active = belowCount<M>})),
        bandElementKeyed<M::block, &MultibandSettings::couplingNormalize>(
            bandRow({.cls = RowClass::Bool, .id = M::couplingNorm, .caption = "Norm",
                     .label = "Band %d coupling normalize", .args = kCheck, .bound = constant(0),
                     .active = belowCount<M>})),
        loopEnd(),
    };
}

// One table from page pieces, in order.
template <size_t... N>
constexpr auto joinRows(const std::array<ParameterRow, N>&... parts)
{
    std::array<ParameterRow, (N + ...)> all{};
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += N), ...);
    return all;
}

}  // namespace multiband_detail

}  // namespace velorin
