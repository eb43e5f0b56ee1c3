// The "AF" page of the RDS data: alternative frequencies.
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

void alternativeFrequencyList(const RowContext& c)
{
    if (auto* list = dynamic_cast<PEnum*>(c.parameter))
        list->setOptionList(
            seventyFiveMicroseconds(c) ? &rdsAfFrequency10kHzOptions : &rdsAfFrequencyOptions);
}

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_RDS_AF, .viewMask = kMaskSignal, .caption = "AF",
     .args = {.groupName = "RDS data - Alternative Frequencies (AF)"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_AF_AB, .viewMask = kMaskSignal,
     .caption = "Alternative Frequencies (AF)"},
    {.cls = RowClass::Enum, .id = PARAM_FM_RDS_AFAB, .viewMask = kMaskSignal, .caption = "AF method",
     .label = "AF method", .key = "FmRdAFAB", .args = {.scale = 8, .list = &rdsAfMethodOptions}},
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_AF_A_FREQS, .viewMask = kMaskSignal,
     .caption = "AF method A shared frequencies"},
    loopRow(25),
    {.cls = RowClass::Enum, .id = PARAM_FM_RDS_AltFreq1, .idStep = 1, .viewMask = kMaskSignal,
     .caption = {"RDS Alt Freq %d", Numbering::IndexPlus1},
     .label = {"RDS Alternative frequency %d", Numbering::IndexPlus1}, .key = {"FmRAF%d", Numbering::IndexPlus1},
     .args = {.scale = 512, .list = &rdsAfFrequencyOptions},
     .bound = constant(-1),  // no frequency
     .active = firstAlternativeFrequencyActive, .saveMode = 3, .after = alternativeFrequencyList},
    loopEnd(),
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_AF_B_MYFREQ, .viewMask = kMaskSignal,
     .caption = "AF method B tuning frequency"},
    {.cls = RowClass::Enum, .id = PARAM_FM_RDS_AFB_TUNINGFREQ, .viewMask = kMaskSignal,
     .caption = "Tuning frequency", .label = "RDS AF method B tuning frequency", .key = "FmRAFBT",
     .args = {.scale = 512, .list = &rdsAfTuningFrequencyOptions}, .bound = constant(-1), .saveMode = 3},
};

}  // namespace

RowTable rdsAlternativeFrequenciesRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
