// The top "I/O" page with its output overrides.
#include "pages/PageBuilders.h"
#include "pages/rows/io/IoRowKit.h"

namespace velorin {

namespace {

using namespace io_rows;

constexpr ParameterRow kRows[] = {

    page(ID_SUBLEVEL_IO, kMask20, 0, "I/O", "I/O"),
    sectionRow(SettingsSection::SoundcardInput),
    heading(ID_OPEN_SC_MANAGEMENT, kMask20, "Miscellaneous"),
    {.cls = RowClass::Bool, .id = NOSAVEPARAM__watchcat_overrule_winampoutput, .viewMask = kMask20,
     .caption = "", .key = "", .bound = configurationField<&ConfigurationSettings::outputOverride>(),
     .flags = kNoSettingsEntry},
    {.cls = RowClass::Enum, .id = NOSAVEPARAM__watchcat_overrule_winampoutput_target, .viewMask = kMask20,
     .caption = "", .key = "", .args = {.scale = 10, .list = &watchcatOutputTargetOptions},
     .bound = configurationField<&ConfigurationSettings::outputOverrideSource>(), .flags = kNoSettingsEntry},
};

}  // namespace

RowTable ioRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
