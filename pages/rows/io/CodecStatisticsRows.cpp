// The "Statistics" page of the codec output.
#include "pages/PageBuilders.h"
#include "pages/rows/io/IoRowKit.h"

namespace velorin {

namespace {

using namespace io_rows;

template <bool Average>
const char* bitRateText(const RowContext& c)
{
    double average = -1.0;
    double total = -1.0;
    if (c.sources.codec == nullptr || !c.sources.codec->bitRates(&average, &total))
        return "Waiting for sufficient data";
    const double rate = Average ? average : total;
    return c.parSet.formatString("%d kbit/s", static_cast<int>(std::lround(rate * 0.001)));
}

constexpr ParameterRow kRows[] = {

    when(codecOutputOnly, page(ID_SUBLEVEL_CRVX_STATS, kMask20, 2, nullptr, "Statistics")),
    when(codecOutputOnly, heading(ID_OPEN_CRVX_STATIC, kMask20, "Corvex statistics")),
    when(codecOutputOnly, withFlags(kNoSettingsEntry | kNotEditable,
                                    codecText(NOSAVEPARAM_CRVX_STATS_AVG_BITRATE, nullptr, "", "Average bitrate", 33,
                                              computedText(bitRateText<true>)))),
    when(codecOutputOnly, withFlags(kNoSettingsEntry | kNotEditable,
                                    codecText(NOSAVEPARAM_CRVX_STATS_TTL_BITRATE, nullptr, "",
                                              "Total bitrate (excl. RIST)", 33, computedText(bitRateText<false>)))),
    when(codecOutputOnly, button(NOSAVEPARAM_CRVX_STATS_RESET, kMask20, "RESET MEASUREMENTS", resetCodecMeasurements,
                                 ActionContext::CodecOutput)),
};

}  // namespace

RowTable codecStatisticsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
