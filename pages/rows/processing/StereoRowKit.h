// What several stereo pages share: the stereo processor records and the
// meters.
#pragma once

#include <cstdio>

#include "pages/PageBuilders.h"
#include "pages/rows/processing/CompressorRowKit.h"

namespace velorin::stereo_rows {

using namespace compressor_rows;

using PS = ProcessorSettings;

// The stereo image and boost switches: the second stereo processor record.
template <auto Member>
auto* stereoImageAt(const RowContext& c)
{
    using Result = decltype(&(c.sources.settings->stereo[1].*Member));
    return c.sources.settings != nullptr ? &(c.sources.settings->stereo[1].*Member) : static_cast<Result>(nullptr);
}
template <auto Member>
constexpr Binding stereoImage()
{
    return field<&stereoImageAt<Member>>();
}

constexpr uint32_t kFollows = kActiveFollowsVisibility;

// The single meters of the stereo measurements, each on its meter history
// entry.
constexpr MeterArgs meter(int32_t colour, int16_t entry)
{
    return atEntry({.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 1, .byteB = 1,
                    .colour = colour, .intValue = -1, .byteC = 0},
                   entry);
}
constexpr ParameterRow meterRow(int32_t id, int32_t colour, int16_t entry, uint32_t flags)
{
    return {.cls = RowClass::DisplayOne, .id = id, .viewMask = kMask8, .caption = "",
            .args = {.meter = meter(colour, entry)}, .flags = flags};
}
constexpr ParameterRow goniometer(int32_t id, GraphSource rings, uint32_t flags = 0)
{
    return {.cls = RowClass::Gonio, .id = id, .viewMask = kMask8, .args = {.graph = rings}, .flags = flags};
}

}  // namespace velorin::stereo_rows
