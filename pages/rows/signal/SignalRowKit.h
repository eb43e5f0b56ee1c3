// What several broadcasting pages share: the view mask of the signal pages,
// the loop sizes and the meter arguments.
#pragma once

#include "chain/ProcessorSettings.h"
#include "dsp/DisplayHistory.h"
#include "pages/AudioPageRules.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "params/PEnum.h"

namespace velorin::signal_rows {

// A field of the band-limit record the chain reads (the bandpass block's
// first filter): the FM transmitter's low-pass is its second low-pass.
template <auto Member>
auto* bandLimitAt(const RowContext& c)
{
    return c.sources.settings != nullptr ? &(c.sources.settings->bandpass.filter[0].*Member) : nullptr;
}
template <auto Member>
constexpr Binding bandpassField()
{
    return field<bandLimitAt<Member>>();
}
constexpr uint64_t kMaskSignal = 0x1000000010ull;
// The 75 µs world (North America) has its own AF list and programme types.
inline bool seventyFiveMicroseconds(const RowContext& c) { return valueOf(c, PARAM_FM_PreemphasisTime) == 1.0; }
// AF method B flags: label, key and caption of code c (87.5 + c / 10 MHz).
inline const char* afCaption(const RowContext& c)
{
    return c.parSet.formatString("%.1f", alternativeFrequencyMhz(c.index));
}

}  // namespace velorin::signal_rows
